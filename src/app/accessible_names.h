// What assistive technology (a screen reader) is told of the window's gadgets: a name for each, in
// the language shown, from what its caption, its picture or its label says, and the option marks
// as radio buttons with their checked state. Run when the window is built and after each language
// switch; the marks' checked state also follows each choice of the design controls.
#pragma once

#include "app/program.h"

namespace app {

void NameGadgetsForAssistiveTechnology(Program& program);

}  // namespace app
