#include "system/instance_lock.h"

#include "system/file_descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

enum class FolderMode { NotWritableByOthers, ExactlyOwnerOnly };

// Whether an opened folder is one where no other user can place or swap the lock file: a folder of
// this user that no one else may write to.
bool IsPrivateFolder(int folder, FolderMode required)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    if (required == FolderMode::ExactlyOwnerOnly)
        return (status.st_mode & 07777) == 0700;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool SameFolder(int first, int second)
{
    struct stat one {};
    struct stat other {};
    return ::fstat(first, &one) == 0 && ::fstat(second, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

FileDescriptor OpenAbsoluteFolder(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return FileDescriptor(-1);
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The subfolder `name` of an opened folder, made with mode 0700 when missing, opened without
// following a link, and kept only when it passes `required`. The umask may have taken bits off a
// folder made just now; one found existing keeps its mode.
FileDescriptor OpenPrivateSubfolder(int parent, const char* name, FolderMode required)
{
    const bool created = ::mkdirat(parent, name, 0700) == 0;
    FileDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen())
        return folder;
    struct stat status {};
    if (created && ::fstat(folder.Get(), &status) == 0 && status.st_uid == ::geteuid())
        ::fchmod(folder.Get(), 0700);
    if (!IsPrivateFolder(folder.Get(), required))
        return FileDescriptor(-1);
    return folder;
}

FileDescriptor OpenRuntimeFolder(const std::string& runtime)
{
    FileDescriptor folder = OpenAbsoluteFolder(runtime);
    if (!folder.IsOpen() || !IsPrivateFolder(folder.Get(), FolderMode::NotWritableByOthers))
        return FileDescriptor(-1);
    return folder;
}

// <home>/.cache/bildkranz. The home folder itself must be this user's and writable by no one else,
// so nobody else can have made or can swap anything below it.
FileDescriptor OpenHomeFolder(const std::string& home)
{
    const FileDescriptor folder = OpenAbsoluteFolder(home);
    if (!folder.IsOpen() || !IsPrivateFolder(folder.Get(), FolderMode::NotWritableByOthers))
        return FileDescriptor(-1);
    const FileDescriptor cache = OpenPrivateSubfolder(folder.Get(), ".cache", FolderMode::NotWritableByOthers);
    if (!cache.IsOpen())
        return FileDescriptor(-1);
    return OpenPrivateSubfolder(cache.Get(), "bildkranz", FolderMode::NotWritableByOthers);
}

// <temporary>/bildkranz-<uid>, used only while it is a real folder of this user with mode 0700.
// Anyone may make that name first in a shared folder; then it is refused.
FileDescriptor OpenTemporaryFolder(const std::string& temporary)
{
    const FileDescriptor shared = OpenAbsoluteFolder(temporary);
    if (!shared.IsOpen())
        return FileDescriptor(-1);
    const std::string name = "bildkranz-" + std::to_string(::geteuid());
    return OpenPrivateSubfolder(shared.Get(), name.c_str(), FolderMode::ExactlyOwnerOnly);
}

std::string HomeFromPasswordDatabase()
{
    const long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

}  // namespace

InstanceLock::Places InstanceLock::Places::OfThisUser()
{
    Places places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        places.runtimeFolder = runtime;
    places.homeFolder = HomeFromPasswordDatabase();
    places.temporaryFolder = "/tmp";
    return places;
}

std::string InstanceLock::LockFileName(const std::string& name)
{
    std::string fileName = name;
    for (char& byte : fileName) {
        const auto code = static_cast<unsigned char>(byte);
        if (code == '/' || code < 0x20 || code > 0x7E)
            byte = '_';
    }
    return fileName + ".lock";
}

std::optional<InstanceLock> InstanceLock::Acquire(const std::string& name)
{
    return Acquire(name, Places::OfThisUser());
}

std::optional<InstanceLock> InstanceLock::Acquire(const std::string& name, const Places& places)
{
    // The home's place comes from the user database and the user's files alone, so every copy of
    // this user meets it, with or without a runtime folder. The runtime folder, when there is one,
    // is locked as well; the shared temporary folder is opened (and its folder made) only when
    // there is neither.
    const FileDescriptor home = OpenHomeFolder(places.homeFolder);
    const FileDescriptor runtime = OpenRuntimeFolder(places.runtimeFolder);
    const FileDescriptor temporary =
        home.IsOpen() || runtime.IsOpen() ? FileDescriptor(-1) : OpenTemporaryFolder(places.temporaryFolder);
    const int own = home.IsOpen() ? home.Get() : temporary.Get();
    // A runtime folder that is the user's own place itself holds one lock, not two: a second lock
    // on the same file would meet the first.
    const bool runtimeIsOwn = own >= 0 && runtime.IsOpen() && SameFolder(own, runtime.Get());
    InstanceLock guard(-1);
    const int folders[] = {own, runtimeIsOwn ? -1 : runtime.Get()};
    for (std::size_t place = 0; place < 2; ++place) {
        std::optional<InstanceLock> lock = LockIn(folders[place], name);
        if (!lock)
            return std::nullopt;
        guard.descriptors_[place] = std::exchange(lock->descriptors_[0], -1);
    }
    return guard;
}

std::optional<InstanceLock> InstanceLock::Acquire(const std::string& name, const std::string& folder)
{
    return LockIn(OpenRuntimeFolder(folder).Get(), name);
}

std::optional<InstanceLock> InstanceLock::LockIn(int folder, const std::string& name)
{
    if (folder < 0)
        return InstanceLock(-1);
    // Not blocking: a FIFO in the lock file's place must not hold up the start.
    FileDescriptor file(
        ::openat(folder, LockFileName(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return InstanceLock(-1);
    int result = 0;
    do {
        result = ::flock(file.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return InstanceLock(file.Release());
    if (errno == EWOULDBLOCK)
        return std::nullopt;
    return InstanceLock(-1);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : descriptors_(std::exchange(other.descriptors_, {-1, -1})) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        for (const int descriptor : descriptors_) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
        descriptors_ = std::exchange(other.descriptors_, {-1, -1});
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    for (const int descriptor : descriptors_) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

}  // namespace platform
