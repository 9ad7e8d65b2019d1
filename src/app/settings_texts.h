// The status line of the tab "Programm-Einstellungen" in both languages, after what
// AppState::settingsStatus holds. The settings tab calls ShowSettingsStatus whenever the status
// changes, the language switch after every switch.
#pragma once

#include "app/program.h"

#include <string>

namespace app {

std::string SettingsStatusText(const SettingsStatus& status, bool english);
// Puts the status's text, and the same as its tooltip for a line too long to show whole.
void ShowSettingsStatus(Program& program);

}  // namespace app
