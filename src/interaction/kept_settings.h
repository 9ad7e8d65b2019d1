// The settings that "Einstellungen merken" keeps, as one table: each row a key in the settings file,
// how its value is read from the window and how a value read from the file is shown on it. A new
// setting is one more row. The functions of a row run on the GUI thread.
#pragma once

#include "app/program.h"

#include <optional>
#include <span>
#include <string>

namespace interaction {

struct KeptSetting {
    const char* key;  // "group/name" in the settings file; a name alone is under [General]
    std::string (*read)(const app::Program&);
    // Shows a value read from the file; false when it is refused (out of range, unknown), and then
    // the window keeps its own value.
    bool (*show)(app::Program&, const std::string&);
};

// The rows, in the order they are shown at start-up.
std::span<const KeptSetting> KeptSettings();

// The spins of the tab: the text follows the arrows, and the gallery takes the value.
void TakeWorkers(app::Program& program);
void TakePictureQuality(app::Program& program);
void TakeThumbnailQuality(app::Program& program);

// The whole of text as a decimal number from least to most; nothing for anything else.
std::optional<int> NumberIn(const std::string& text, int least, int most);

}  // namespace interaction
