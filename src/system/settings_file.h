// The program's own settings file, kept only when the user asks for it: a file of Qt's INI format
// (QSettings) of flat "group/key" = value pairs, with keys outside any group under [General].
// Values are byte strings: valid UTF-8 is written as text, any other bytes (a path or a title in
// Windows-1252) as QSettings' @ByteArray(...), so that every value reads back byte for byte.
//
// The reader refuses what it should not trust and reads nothing of it: a file that is not a regular
// file, that belongs to another user, that is empty, larger than kMostSettingsBytes, unreadable,
// that holds NUL bytes, that QSettings finds malformed, or that changed while it was read. The
// writer writes a temporary file beside the file (mode 0600) and renames it over the file, in a
// folder it makes with mode 0700 when it is missing. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace platform {

inline constexpr std::int64_t kMostSettingsBytes = std::int64_t{1} << 20;

using SettingsValues = std::map<std::string, std::string>;

enum class SettingsRead {
    Read,
    Absent,        // no such file
    NotAFile,      // a folder, a device, a pipe
    ForeignOwned,  // the file belongs to another user
    Empty,
    TooLarge,    // over kMostSettingsBytes
    Unreadable,  // no permission, or a read error
    Damaged,     // NUL bytes, malformed for QSettings, or changed during the read
};

struct SettingsFileContents {
    SettingsRead outcome = SettingsRead::Absent;
    SettingsValues values;  // empty unless the outcome is Read
};

// $XDG_CONFIG_HOME/bildkranz/bildkranz.conf, or <home>/.config/bildkranz/bildkranz.conf when that is
// unset or not an absolute path; empty when no home folder is known either.
std::string UsersSettingsFilePath();

SettingsFileContents ReadSettingsFile(const std::string& path);
// Replaces the file with exactly `values`; false when it could not be written (the old file then
// stays as it was and no temporary file is left).
bool WriteSettingsFile(const std::string& path, const SettingsValues& values);
// Removes the file, and its folder when that is left empty; true when no file is left.
bool RemoveSettingsFile(const std::string& path);

}  // namespace platform
