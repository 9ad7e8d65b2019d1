#include "startup.h"

#include "app/language_switch.h"
#include "app/language_texts.h"
#include "app/skin.h"
#include "interaction/event_loop.h"
#include "interaction/program_settings.h"
#include "system/threads.h"
#include "toolkit/application.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/dialogs.h"
#include "toolkit/termination_signals.h"
#include "window/built_in_pictures.h"
#include "window/credits.h"
#include "window/label_images.h"
#include "window/window_builder.h"

#include <array>
#include <span>

namespace app {
namespace {

void GuardSingleInstance(Program& program)
{
    program.state.instanceLock = program.instancePlaces
                                     ? platform::InstanceLock::Acquire(program.instanceName, *program.instancePlaces)
                                     : platform::InstanceLock::Acquire(program.instanceName);
    if (!program.state.instanceLock)
        EndProgram(program);
}

void SetStartLanguage(Program& program)
{
    program.state.language = "german";
    UseToolkitTextsOfTheLanguage(program);
}

void ChooseLowerOption(Program& program)
{
    program.state.upperOptionSelected = 0;
    program.state.lowerOptionSelected = 1;
}

void CreateEmptyUiTexts(Program& program) { program.state.uiTexts = UiTexts{}; }

// The captions of both languages and fonts 82 to 84. The credits image and the label images are
// drawn from them on a thread of their own while the window is made (OpenMainWindow), and are in
// their slots before its first gadget is built.
void LoadTextsAndPictures(Program& program)
{
    LoadCaptionTexts(program);
    window::LoadFonts(program);
}

void StartCredits(Program& program) { program.state.creditsThread = window::StartCreditsScroller(program.gadgets, 0); }

void SetPlainFaceFlags(Program& program)
{
    program.state.picturesButtonPlain = 1;
    program.state.folderButtonPlain = 1;
}

[[noreturn]] void RunLoopAndEnd(Program& program)
{
    interaction::RunEventLoop(program);
    interaction::WriteWaitingSettings(program);
    platform::StopThread(program.state.creditsThread);
    EndProgram(program);
}

struct StartupStep {
    std::string_view name;
    void (*run)(Program&);
};

// The start-up after the state record and the platform layers exist, in its fixed order: every
// picture a gadget shows exists before the window is built, everything that colours a gadget runs
// after it.
constexpr std::array<StartupStep, 13> kStartupSteps = {{
    {"GuardSingleInstance", GuardSingleInstance},
    {"SetStartLanguage", SetStartLanguage},
    {"LoadSkinColours", LoadSkinColours},
    {"ChooseLowerOption", ChooseLowerOption},
    {"CreateEmptyUiTexts", CreateEmptyUiTexts},
    {"DecodeBuiltInPictures", window::DecodeBuiltInPictures},
    {"LoadTextsAndPictures", LoadTextsAndPictures},
    {"OpenMainWindow", window::OpenMainWindow},
    {"StartCredits", StartCredits},
    {"ApplySkinColours", ApplySkinColours},
    {"SetPlainFaceFlags", SetPlainFaceFlags},
    // The remembered settings, filled into the window once it stands as it always does.
    {"RestoreProgramSettings", interaction::RestoreProgramSettings},
    {"RunLoopAndEnd", RunLoopAndEnd},
}};

}  // namespace

void RunStartupUntilLoop(Program& program, const StartupObserver& beforeEachStep)
{
    for (const StartupStep& step : std::span(kStartupSteps).first(kStartupSteps.size() - 1)) {
        if (beforeEachStep)
            beforeEachStep(step.name);
        step.run(program);
    }
}

void RunStartup(Program& program, const StartupObserver& beforeEachStep)
{
    RunStartupUntilLoop(program, beforeEachStep);
    static_assert(kStartupSteps.back().run == RunLoopAndEnd);
    if (beforeEachStep)
        beforeEachStep(kStartupSteps.back().name);
    RunLoopAndEnd(program);
}

int RunProgram(const char* programName)
{
    try {
        platform::Application application(programName);
        const auto dialogs = platform::MakeToolkitDialogs();
        platform::GadgetToolkit gadgets(*dialogs);
        const platform::EndOnTerminationSignals endSignals(gadgets);
        platform::ImageToolkit images;
        platform::ColouringKit colouring(gadgets);
        Program program(gadgets, images, colouring);
        RunStartup(program);
    } catch (const ProgramEnded&) {
    }
    return 0;
}

}  // namespace app
