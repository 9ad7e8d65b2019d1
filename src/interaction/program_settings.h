// The tab "Programm-Einstellungen": "Einstellungen merken" keeps the window's settings in the
// settings file (system/settings_file.h) and reads them back at the next start, "Bildliste merken"
// keeps the picture list with them, and three spins give the gallery its worker threads and the
// JPEG qualities of pictures and thumbnails.
//
// While "Einstellungen merken" is off the program writes no settings file; turning it off removes
// the file. While it is on, every gadget event starts a short wait, and when no further event came
// meanwhile the settings are written if they differ from what was written last; the end of the
// program writes what is still waiting.
//
// At start-up the settings are read after the window has been built, coloured and made ready as
// always, and only then shown on it: the skin and the start language stay as they are made, and a
// remembered English is switched to as the flag would. A file that cannot be trusted, and values
// out of their ranges, leave the window's own values and are named in the status line (141).
//
// The kept settings are one table (kept_settings.h): a key in the file, how it
// is read from the window and how it is shown on it. A new setting is one more row.
#pragma once

#include "app/program.h"
#include "interaction/kept_settings.h"
#include "system/settings_file.h"

#include <string>

namespace interaction {

// The start-up step after the window is ready: the tab's own values, then the settings file.
void RestoreProgramSettings(app::Program& program);

// After a gadget event: a change of a kept setting is written after a short wait.
void NoteSettingsChange(app::Program& program);
// Writes a change still waiting at once (at the end of the program).
void WriteWaitingSettings(app::Program& program);

void ToggleRememberSettings(app::Program& program);
void ToggleRememberList(app::Program& program);

// What the settings file holds for the window as it is now (the list only when it is kept).
platform::SettingsValues CurrentSettings(const app::Program& program);
std::string SettingsFileOf(const app::Program& program);

}  // namespace interaction
