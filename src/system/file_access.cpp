/*
 * Wraps POSIX file calls so that callers see FileError values, stamps and optionals instead of
 * errno. Reading and digesting open a file once and take type, stamp and bytes from that one
 * descriptor, so a rename in between cannot mix two files. Replacing a file runs in a fixed order:
 * a temporary file beside the target, a flush, then a rename over the target. FolderLock holds an
 * flock for as long as its descriptor stays open, and moving the object hands the lock on.
 */
#include "system/file_system.h"

#include "system/digest.h"
#include "system/file_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>

namespace platform {
namespace {

// Takes errno as the failed call left it, so callers must pass it on before another call can
// change it. Numbers without a case of their own end as Other.
FileError ErrorOf(int number)
{
    // clang-format off
    switch (number) {
    case 0: return FileError::None;
    case ENOENT: return FileError::NotFound;
    case ENOTDIR: return FileError::NotAFolder;
    case EACCES:
    case EPERM:
    case EROFS: return FileError::NoPermission;
    case ENOSPC:
    case EDQUOT: return FileError::NoSpace;
    case EFBIG: return FileError::TooLarge;
    case EEXIST: return FileError::Exists;
    default: return FileError::Other;
    }
    // clang-format on
}

std::int64_t NanosecondsOf(const struct timespec& time)
{
    // Widened before the multiplication so that the product is formed in 64 bits: 2 s and 5 ns
    // give 2,000,000,005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// A symbolic link can come out as Other only when the status was taken with lstat; stat has
// already followed it.
PathStamp StampOf(const struct stat& status)
{
    PathStamp stamp;
    if (S_ISREG(status.st_mode))
        stamp.kind = PathKind::File;
    else if (S_ISDIR(status.st_mode))
        stamp.kind = PathKind::Folder;
    else
        stamp.kind = PathKind::Other;
    stamp.size = status.st_size;
    stamp.modifiedNanoseconds = NanosecondsOf(status.st_mtim);
    stamp.links = static_cast<std::int64_t>(status.st_nlink);
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    return stamp;
}

// One write may take only part of the bytes: of 10 bytes the first call may store 4, and the next
// then starts at offset 4 and asks for 6. On false, error holds the errno value; on true it is
// left untouched.
bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes, int& error)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        // A write that takes nothing sets no errno and could repeat forever, so it ends the loop
        // as a full disk.
        if (count == 0) {
            error = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

// Describes the path itself: lstat does not follow a link in the last place, unlike StampOfFile. A
// failed lookup gives a default stamp, whatever the reason.
PathStamp StampOfPath(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    return StampOf(status);
}

PathStamp StampOfFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return StampOf(status);
}

FileError CheckWritableFolder(const std::string& path)
{
    if (path.empty())
        return FileError::NotFound;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOTDIR ? FileError::NotAFolder : ErrorOf(errno);
    if (!S_ISDIR(status.st_mode))
        return FileError::NotAFolder;
    // Making or removing entries in a folder needs both write and search permission. The answer
    // holds only for this moment, so later writes can still fail.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return ErrorOf(errno);
    return FileError::None;
}

std::optional<FileContent> ReadFileWhole(const std::string& path, std::int64_t maxBytes, FileError* error)
{
    auto fail = [error](FileError why) -> std::optional<FileContent> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A negative limit counts as 0, which lets only an empty file through.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(maxBytes, 0));
    // Non-blocking so that a FIFO or a device named by mistake cannot hang the open; it is refused
    // right after, and on a regular file the flag changes nothing.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsOpen())
        return fail(ErrorOf(errno));
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        return fail(ErrorOf(errno));
    if (!S_ISREG(status.st_mode) || status.st_size < 0)
        return fail(FileError::Other);
    if (static_cast<std::uint64_t>(status.st_size) > limit)
        return fail(FileError::TooLarge);
    FileContent content;
    // Taken before the first byte is read, so if the file grows meanwhile, content.size can differ
    // from the size in the stamp.
    content.stamp = StampOf(status);
    // The stated size is the first guess; the loop reads until the end of the file and grows the
    // buffer as needed. The spare byte lets the end show up without growing the buffer when the size
    // was right.
    std::size_t capacity = static_cast<std::size_t>(status.st_size) + 1;
    content.data.reset(new (std::nothrow) std::uint8_t[capacity]);
    if (!content.data)
        return fail(FileError::TooLarge);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer does not yet mean the end of the file, so it grows before the next read; a
        // read of 0 bytes into a full buffer would look like the end.
        if (filled == capacity) {
            if (filled > limit)
                return fail(FileError::TooLarge);
            // Doubles up to one byte past the limit, and that extra byte is what proves a file too
            // long. With a limit of 100 and a stated size of 10, the capacity goes 11, 22, 44, 88,
            // 101; 101 bytes filled then fail as TooLarge. Comparing with half the limit first
            // keeps the doubling from overflowing.
            const std::size_t grown = std::min(capacity > limit / 2 ? limit + 1 : capacity * 2, limit + 1);
            std::unique_ptr<std::uint8_t[]> larger(new (std::nothrow) std::uint8_t[grown]);
            if (!larger)
                return fail(FileError::TooLarge);
            std::memcpy(larger.get(), content.data.get(), filled);
            content.data = std::move(larger);
            capacity = grown;
        }
        const ssize_t count = ::read(file.Get(), content.data.get() + filled, capacity - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(ErrorOf(errno));
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    content.size = filled;
    if (error)
        *error = FileError::None;
    return content;
}

// Refuses a link in the last place of the path, and anything but a regular file. The stamp is
// stored before the reading starts, so it may be set even when the result is empty. Throws,
// through Sha256, when the digest library cannot be used.
std::optional<std::string> DigestOfFile(const std::string& path, PathStamp* stamp)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!file.IsOpen())
        return std::nullopt;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (stamp)
        *stamp = StampOf(status);
    Sha256 digest;
    // Pieces of 1 MiB keep the memory use the same for a file of any size.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kChunk]);
    if (!buffer)
        return std::nullopt;
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer.get(), kChunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        digest.Add({buffer.get(), static_cast<std::size_t>(count)});
    }
    return digest.FinishHex();
}

TemporaryFile WriteTemporaryFile(const std::string& folder, std::span<const std::uint8_t> bytes)
{
    TemporaryFile result;
    std::string name = JoinPath(folder, std::string(kTemporaryPrefix) + "XXXXXX");
    // mkostemp replaces the six X in name with characters that make it unused, and creates the
    // file in the same step.
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        result.error = ErrorOf(errno);
        return result;
    }
    FileDescriptor file(descriptor);
    int error = 0;
    bool done = WriteAll(file.Get(), bytes, error);
    // mkostemp creates the file for its owner alone; fchmod makes it readable to others and,
    // unlike a mode given to open, is not cut down by the umask.
    if (done && ::fchmod(file.Get(), 0644) != 0) {
        error = errno;
        done = false;
    }
    // Closed by hand because close can still report a failed write, which the destructor would
    // drop. Release comes first so that the descriptor is not closed twice.
    if (done && ::close(file.Release()) != 0) {
        error = errno;
        done = false;
    }
    if (!done) {
        ::unlink(name.c_str());
        result.error = ErrorOf(error);
        return result;
    }
    result.path = std::move(name);
    return result;
}

// fsync covers the file's data whichever descriptor wrote it, so opening by path for reading is
// enough after WriteTemporaryFile has closed its own.
FileError FlushFile(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.IsOpen())
        return ErrorOf(errno);
    return ::fsync(file.Get()) == 0 ? FileError::None : ErrorOf(errno);
}

// Replaces an existing file at the target in one step; RenameWithoutReplacing is the one that
// refuses.
FileError RenamePath(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? FileError::None : ErrorOf(errno);
}

FileError RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return FileError::None;
    // Only these two mean that the flag is not supported; anything else, such as EEXIST for a
    // taken name, is the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return ErrorOf(errno);
    // A file system without the flag: a hard link fails where the name is taken, as the flag would.
    if (::link(from.c_str(), to.c_str()) != 0)
        return ErrorOf(errno);
    ::unlink(from.c_str());
    return FileError::None;
}

FileError RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? FileError::None : ErrorOf(errno); }

FileError MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return FileError::None;
    // Saved because the lstat below may overwrite errno.
    const int error = errno;
    // An existing folder counts as success, but a link to a folder does not, since lstat looks at
    // the link itself.
    if (error == EEXIST) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return FileError::None;
        return FileError::NotAFolder;
    }
    return ErrorOf(error);
}

FileError RemoveEmptyFolder(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0 ? FileError::None : ErrorOf(errno);
}

// Flushes the folder's own entries, so that names created, renamed or removed in it reach the
// disk; FlushFile covers only a file's contents.
FileError SyncFolder(const std::string& path)
{
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return ErrorOf(errno);
    return ::fsync(folder.Get()) == 0 ? FileError::None : ErrorOf(errno);
}

FileError WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::size_t slash = path.rfind('/');
    // The temporary file has to be in the target's folder, as rename cannot cross file systems.
    // "a/b" gives "a", "/b" gives "/", and "b" gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    TemporaryFile temporary = WriteTemporaryFile(folder, bytes);
    if (temporary.error != FileError::None)
        return temporary.error;
    // Flushed before the rename, or a crash could leave the target's name on a file whose bytes
    // never reached the disk.
    FileError error = FlushFile(temporary.path);
    if (error == FileError::None)
        error = RenamePath(temporary.path, path);
    if (error != FileError::None)
        ::unlink(temporary.path.c_str());
    return error;
}

// Tries without blocking, so that a waiting caller can look at the stop request between tries. The
// request counts only while the lock is taken: a free lock is acquired even after a stop.
FolderLock FolderLock::Acquire(const std::string& folder, bool wait, const std::stop_token& stop)
{
    // O_CLOEXEC also keeps a program started later from inheriting the descriptor, which would
    // hold the lock beyond this object's life.
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.IsOpen())
        return FolderLock(-1, Outcome::Failed, errno == ENOTDIR ? FileError::NotAFolder : ErrorOf(errno));
    for (;;) {
        if (::flock(opened.Get(), LOCK_EX | LOCK_NB) == 0)
            return FolderLock(opened.Release(), Outcome::Held, FileError::None);
        if (errno == EINTR)
            continue;
        // A file system that keeps no locks (some network shares): no lock to be had is no sign
        // of another run, and the gallery can still be written, as before there was a lock.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)
            return FolderLock(opened.Release(), Outcome::Unavailable, FileError::None);
        // EWOULDBLOCK means that another open of the folder holds the lock; any other error left
        // at this point is final.
        if (errno != EWOULDBLOCK)
            return FolderLock(-1, Outcome::Failed, ErrorOf(errno));
        if (!wait)
            return FolderLock(-1, Outcome::Busy, FileError::None);
        if (stop.stop_requested())
            return FolderLock(-1, Outcome::Stopped, FileError::None);
        // The other run may hold it for minutes; a look 20 times a second answers a stop request
        // at once and costs nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The source is left with -1, so its destructor does not close the descriptor and drop the lock.
// Its outcome stays as it was.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), outcome_(other.outcome_), error_(other.error_)
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        // A lock already held here is let go before the other one is taken over; without the
        // self-check, assigning an object to itself would lose its lock.
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        outcome_ = other.outcome_;
        error_ = other.error_;
    }
    return *this;
}

FolderLock::~FolderLock()
{
    // Closing the descriptor is what releases the lock; there is no separate unlock.
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

}  // namespace platform
