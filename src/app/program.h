// Program: the state record and the toolkits, travelling together by reference through every
// procedure of the program, so that several independent programs can exist side by side in tests.
// The toolkits are only named here: a file that calls one includes its header.
#pragma once

#include "app/app_state.h"
#include "app/preference_file.h"
#include "toolkit/types.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ColouringKit;
class GadgetToolkit;
class ImageToolkit;
class PictureWorker;
}  // namespace platform

namespace app {

inline constexpr const char* kInstanceName = "Bildkranz2005 v.0";

// Posted by the preview's picture worker when the picture of the newest preview is ready.
inline constexpr int kPreviewReadyEvent = platform::kFirstProgramEvent + 1;

struct Program {
    Program(platform::GadgetToolkit& gadgetToolkit, platform::ImageToolkit& imageToolkit,
            platform::ColouringKit& colouringKit);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    AppState state;
    platform::GadgetToolkit& gadgets;
    platform::ImageToolkit& images;
    platform::ColouringKit& colouring;
    PreferenceFile preferences;
    std::string instanceName = kInstanceName;
    // Where the single-instance guard lies; empty: the places of this user (tests keep theirs aside).
    std::optional<platform::InstanceLock::Places> instancePlaces;
    // The settings file; empty: the user's own (platform::UsersSettingsFilePath).
    std::string settingsFile;
    // Decodes the previews off the GUI thread; stopped by EndProgram, or at the latest with the
    // program, before the toolkits go.
    std::unique_ptr<platform::PictureWorker> previewWorker;
};

// Thrown by EndProgram; the program's entry catches it, every object is released on the way out,
// and the process ends with exit code 0.
struct ProgramEnded {};

// Stops the credits thread and the preview's worker if they still run, closes the settings file and
// ends the program.
[[noreturn]] void EndProgram(Program& program);

}  // namespace app
