// File services for writing the gallery: checks of the target folder, reading a picture file whole,
// writing a file under a temporary name in its folder (flushed to the disk) and renaming it into
// place, removing the program's own files, and listing a folder. Paths are byte strings handed to the
// system unchanged. Nothing here follows a link where it creates or replaces a file: temporary files
// are created exclusively, and a rename replaces a link itself, never what it points to.
// Thread-safe: workers may call any of these at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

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
// picture the user chose does). error says why when there is no content.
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

// The names in a folder ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

}  // namespace platform
