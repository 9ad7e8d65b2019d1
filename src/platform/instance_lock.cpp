#include "platform/instance_lock.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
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

// /tmp/bildkranz-<uid>, made when missing. It is opened without following a link, and only what was
// opened is checked, so a link or a folder that someone else made in its place is refused.
FileDescriptor OpenFallbackFolder()
{
    const std::string path = "/tmp/bildkranz-" + std::to_string(::geteuid());
    const bool created = ::mkdir(path.c_str(), 0700) == 0;
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen())
        return folder;
    // The umask may have taken bits off a folder made just now; one found existing keeps its mode
    // and must already be 0700.
    struct stat status {};
    if (created && ::fstat(folder.Get(), &status) == 0 && status.st_uid == ::geteuid())
        ::fchmod(folder.Get(), 0700);
    if (!IsPrivateFolder(folder.Get(), FolderMode::ExactlyOwnerOnly))
        return FileDescriptor(-1);
    return folder;
}

FileDescriptor OpenRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        FileDescriptor folder(::open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.IsOpen() && IsPrivateFolder(folder.Get(), FolderMode::NotWritableByOthers))
            return folder;
    }
    return OpenFallbackFolder();
}

}  // namespace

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
    const FileDescriptor folder = OpenRuntimeFolder();
    return LockIn(folder.Get(), name);
}

std::optional<InstanceLock> InstanceLock::Acquire(const std::string& name, const std::string& folder)
{
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.IsOpen() || !IsPrivateFolder(opened.Get(), FolderMode::NotWritableByOthers))
        return InstanceLock(-1);
    return LockIn(opened.Get(), name);
}

std::optional<InstanceLock> InstanceLock::LockIn(int folder, const std::string& name)
{
    if (folder < 0)
        return InstanceLock(-1);
    FileDescriptor file(::openat(folder, LockFileName(name).c_str(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid())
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

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

}  // namespace platform
