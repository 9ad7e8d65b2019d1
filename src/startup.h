// The program's main sequence: the start-up steps in their fixed order, the event loop, the end.
#pragma once

#include "app/program.h"

#include <functional>
#include <string_view>

namespace app {

// Called with each step's name just before the step runs (tests watch the order with it).
using StartupObserver = std::function<void(std::string_view step)>;

// Runs the start-up steps from the single-instance guard on, the event loop included, on a program
// whose state and toolkits exist. Ends by throwing ProgramEnded (through EndProgram).
[[noreturn]] void RunStartup(Program& program, const StartupObserver& beforeEachStep = {});

// The same steps up to the event loop, which is not entered (tests drive the loop themselves).
void RunStartupUntilLoop(Program& program, const StartupObserver& beforeEachStep = {});

// The whole program: creates the state and the platform layers, runs the start-up and the loop,
// releases everything. Always returns 0.
int RunProgram(const char* programName);

}  // namespace app
