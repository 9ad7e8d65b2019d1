// Operating-system file services: reading a whole file, the size of a path, and a directory search
// with a wildcard pattern. Paths are byte strings handed to the system unchanged; on Linux the
// separator is "/". Everything here may be called from the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// What ReadWholeFile found: the content; no readable regular file (missing, not openable, a folder,
// a device, a read error); or a regular file larger than 64 MiB, far beyond any settings file the
// program reads, whose content is not read.
enum class FileRead { Read, NotReadable, TooLarge };

struct WholeFile {
    FileRead outcome = FileRead::NotReadable;
    std::string content;  // empty unless the outcome is Read
};

WholeFile ReadWholeFile(const std::string& path);

// The size in bytes as a signed 32-bit number: the low 32 bits of the real size. -1 when the path
// is empty or names nothing, -2 when it names a folder (the root included). One trailing separator
// of the path is ignored.
std::int32_t FileSize(const std::string& path);

// The order of names in a listing: letters compared without regard to case, then, for names that
// are equal so, byte by byte ("a.jpg" before "B.jpg", "A.jpg" before "a.jpg").
bool ListsBefore(std::string_view a, std::string_view b);

// Whether a name matches a wildcard pattern as a DirectorySearch matches it (see there).
bool MatchesWildcard(std::string_view name, std::string_view pattern);

enum class EntryKind { None = 0, File = 1, Folder = 2 };

// A search for the entries of one folder whose names match a wildcard pattern ("*.jpg"): "*" any
// run of characters, "?" one character, letters compared without regard to case. The folder and the
// pattern are joined with one separator unless the folder already ends with one. Entries come sorted
// by name as a folder window lists them (see ListsBefore); "." and ".." are never listed. Start reads
// the whole listing, so entries made or removed afterwards do not change the search. A search object
// reads each folder once: further Starts on the same folder (for other patterns) match against the
// listing the first one read.
class DirectorySearch {
public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Starts a new search (closing any earlier one); true when at least one entry matches, false
    // also when the folder cannot be read.
    bool Start(const std::string& folder, const std::string& pattern);
    // Steps to the next matching entry: File, Folder, or None when there are no more (the search is
    // then closed). The first call after Start yields the first match. A link counts as what it
    // points to, a link that points nowhere as a file.
    EntryKind Next();
    // The name alone (no folder) of the entry the last Next stepped to; empty before the first
    // Next and once Next has returned None.
    const std::string& EntryName() const;
    // The size of that entry as FileSize tells it for the folder's path joined with the name, looked
    // up by the name inside the folder the search opened; -1 when there is no entry.
    std::int32_t EntrySize() const;
    // How many entries the last Start matched; 0 once Next has returned None.
    std::size_t MatchCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
