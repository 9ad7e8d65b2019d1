// What the desktop offers the gallery and upload buttons: the user's home folder (for "~" in a typed
// path), whether two paths are one folder, a local page or a web address opened in the desktop's
// browser, and the double-click interval. Paths are byte strings handed to the system unchanged. Main thread only.
#pragma once

#include <string>

namespace platform {

// $HOME when it is an absolute path, else the home folder of the user's entry in the password
// database; empty when neither gives one.
std::string HomeFolder();

// True when both paths name existing folders and they are the same folder (links followed, so two
// spellings of one folder are the same).
bool IsSameFolder(const std::string& first, const std::string& second);

// Hands the local file to the desktop, which opens it in the browser the user chose (on Linux
// xdg-open decides); false when no program could be started for it.
bool OpenInBrowser(const std::string& path);

// Hands an http:// or https:// address to the desktop's browser; false for any other address (so
// that no other program the desktop keeps for a scheme is started) or when none could be started.
bool OpenWebAddress(const std::string& address);

// The longest time in milliseconds between the two presses of a double-click, as the desktop sets it.
int DoubleClickInterval();

}  // namespace platform
