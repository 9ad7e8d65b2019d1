// The program's file services. Paths are byte strings handed to the system unchanged; on Linux the
// separator is "/".
//
// Names and listings: joining a folder and a name, the size of a path, the order of names in a
// listing, and a directory search with a wildcard pattern. A DirectorySearch object is for one
// thread at a time (the main thread's lists use it); the functions may be called from any thread.
//
// Reading and writing: checks of a target folder, reading a file whole, digests, writing a file
// under a temporary name in its folder (flushed to the disk) and renaming it into place, removing the
// program's own files, folder locks. Nothing here follows a link where it creates or replaces a
// file: temporary files are created exclusively, and a rename replaces a link itself, never what it
// points to. Thread-safe: workers may call any of these at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folder and the name with one separator between them: none added where the folder is empty or
// already ends with one.
std::string JoinPath(const std::string& folder, const std::string& name);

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

// The names in a folder ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

enum class FileError { None, NotFound, NotAFolder, NoPermission, NoSpace, TooLarge, Exists, Other };

enum class PathKind { None, File, Folder, Other };  // Other: a link, device, socket or pipe

struct PathStamp {
    PathKind kind = PathKind::None;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;  // since the epoch
    std::int64_t links = 0;                // hard links to it
    std::uint64_t device = 0;              // which file it is: device and inode
    std::uint64_t inode = 0;

    // The same file, unchanged as far as the system tells (contents may still differ where a
    // program kept size and time; that only a digest shows).
    bool SameAs(const PathStamp& other) const
    {
        return kind == other.kind && size == other.size && modifiedNanoseconds == other.modifiedNanoseconds &&
               links == other.links && device == other.device && inode == other.inode;
    }
};

// What is at the path itself (a link is Other, whatever it points to).
PathStamp StampOfPath(const std::string& path);
// What the path leads to, following links (for the pictures the user chose).
PathStamp StampOfFile(const std::string& path);

// None when the path is a folder that this process may create and remove files in; otherwise why not.
// A link to a folder counts as the folder: it is the user's own choice of target.
FileError CheckWritableFolder(const std::string& path);

struct FileContent {
    // Not a vector: a picture file of megabytes is read straight into memory that nothing clears first.
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    PathStamp stamp;  // of the opened file, so it matches the bytes

    std::span<const std::uint8_t> Bytes() const { return {data.get(), size}; }
};

// The whole content of a regular file of at most maxBytes bytes (following links, as opening a
// picture the user chose does), read to its end: the size the system states is only a first guess
// (a file of /proc states none, a file may grow while it is read). error says why when there is no
// content: TooLarge also when memory for it cannot be had; Other for what is no regular file (a
// folder, a device, a pipe, which is not waited for).
std::optional<FileContent> ReadFileWhole(const std::string& path, std::int64_t maxBytes, FileError* error = nullptr);

// The SHA-256 (64 hexadecimal digits) of a regular file's content, read without following a link;
// nothing when the path is no regular file or cannot be read. stamp is of the opened file.
std::optional<std::string> DigestOfFile(const std::string& path, PathStamp* stamp = nullptr);

// All temporary files begin with this; a folder's leftovers of an interrupted run can be told by it.
inline constexpr const char* kTemporaryPrefix = ".bildkranz-tmp-";

struct TemporaryFile {
    FileError error = FileError::None;
    std::string path;  // set when error is None
};

// Writes the bytes to a new file in the folder under a fresh temporary name and closes it; readable
// by everyone, writable by the owner. On any failure nothing is left behind. The content reaches the
// disk only with FlushFile (or the system's own write-back), so that many files can be written
// quickly and flushed together before they are renamed into place.
TemporaryFile WriteTemporaryFile(const std::string& folder, std::span<const std::uint8_t> bytes);
// Flushes a file's content to the disk (fsync).
FileError FlushFile(const std::string& path);

// rename(2): replaces the target (a file or a link) atomically.
FileError RenamePath(const std::string& from, const std::string& to);
// The same where nothing is at the target; Exists, and nothing renamed, where something is (also
// something that appeared a moment ago).
FileError RenameWithoutReplacing(const std::string& from, const std::string& to);
FileError RemoveFile(const std::string& path);
// Creates the folder (mode 0755 before the umask); an existing folder is fine.
FileError MakeFolder(const std::string& path);
// rmdir(2): removes the folder only when it is empty.
FileError RemoveEmptyFolder(const std::string& path);
// Flushes a folder's entries (the renames into it) to the disk.
FileError SyncFolder(const std::string& path);
// Writes under a temporary name, flushes it and renames it into place.
FileError WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// An exclusive lock (flock) on a folder itself, held while the object lives and dropped by the system
// when the process ends, however it ends. Nothing is written into the folder for it. Two locks on
// one folder exclude each other also within one process.
class FolderLock {
public:
    // Unavailable: the folder's file system keeps no locks; nothing is held.
    enum class Outcome { Held, Busy, Stopped, Failed, Unavailable };

    // Tries once, or with wait until the lock is had or stop is requested.
    static FolderLock Acquire(const std::string& folder, bool wait, const std::stop_token& stop);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    Outcome Status() const { return outcome_; }
    FileError Error() const { return error_; }  // for Failed

private:
    FolderLock(int descriptor, Outcome outcome, FileError error)
        : descriptor_(descriptor), outcome_(outcome), error_(error)
    {
    }
    int descriptor_ = -1;
    Outcome outcome_ = Outcome::Failed;
    FileError error_ = FileError::None;
};

}  // namespace platform
