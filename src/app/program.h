// Program: the state record and the toolkits, travelling together by reference through every
// procedure of the program, so that several independent programs can exist side by side in tests.
#pragma once

#include "app/app_state.h"
#include "app/preference_file.h"
#include "platform/colouring_kit.h"
#include "platform/gadget_toolkit.h"
#include "platform/image_toolkit.h"

#include <string>

// Gadgets, images and fonts are named by number throughout the program's layers.
namespace app {
using platform::FontId;
using platform::GadgetId;
using platform::ImageId;
}  // namespace app
namespace window {
using platform::FontId;
using platform::GadgetId;
using platform::ImageId;
}  // namespace window
namespace interaction {
using platform::FontId;
using platform::GadgetId;
using platform::ImageId;
}  // namespace interaction

namespace app {

inline constexpr const char* kInstanceName = "Bildkranz2005 v.0";

struct Program {
    Program(platform::GadgetToolkit& gadgetToolkit, platform::ImageToolkit& imageToolkit,
            platform::ColouringKit& colouringKit)
        : gadgets(gadgetToolkit), images(imageToolkit), colouring(colouringKit)
    {
    }

    AppState state;
    platform::GadgetToolkit& gadgets;
    platform::ImageToolkit& images;
    platform::ColouringKit& colouring;
    PreferenceFile preferences;
    std::string instanceName = kInstanceName;
};

// Thrown by EndProgram; the program's entry catches it, every object is released on the way out,
// and the process ends with exit code 0.
struct ProgramEnded {};

// Stops the credits thread if it still runs, closes the settings file and ends the program.
[[noreturn]] void EndProgram(Program& program);

}  // namespace app
