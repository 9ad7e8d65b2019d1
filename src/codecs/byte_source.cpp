/*
 * Both sources follow one contract: Read copies from the current position and advances it, Seek
 * moves it, and the position lives in the object, not in the descriptor. A stop request is tested
 * once at the start of each Read, so a read already under way runs to its end. PeekBytes works on
 * either source by reading ahead and then seeking back.
 */
#include "codecs/byte_source.h"

#include "codecs/picture_format.h"
#include "system/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string PeekBytes(ByteSource& source, std::size_t count)
{
    const std::int64_t start = source.Position();
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    // A source may hand over less than was asked, so Read is repeated until the count is met or it
    // returns 0 or -1.
    while (filled < count) {
        const std::int64_t read = source.Read(reinterpret_cast<std::uint8_t*>(bytes.data()) + filled,
                                              static_cast<std::int64_t>(count - filled));
        if (read <= 0)
            break;
        filled += static_cast<std::size_t>(read);
    }
    bytes.resize(filled);
    if (!source.Seek(start))
        return {};
    return bytes;
}

std::int64_t MemorySource::Read(std::uint8_t* into, std::int64_t count)
{
    if (stop_.stop_requested() || count < 0)
        return -1;
    const std::int64_t taken = std::min(count, Size() - position_);
    if (taken > 0)  // empty bytes may have no address at all
        std::memcpy(into, bytes_.data() + position_, static_cast<std::size_t>(taken));
    position_ += taken;
    return taken;
}

bool MemorySource::Seek(std::int64_t position)
{
    // Size() itself is a valid position, the end; refusing more keeps Size() - position_ in Read
    // from going negative.
    if (position < 0 || position > Size())
        return false;
    position_ = position;
    return true;
}

FileSource::~FileSource() { ::close(descriptor_); }

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::stop_token stop)
{
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!descriptor.IsOpen())
        return nullptr;
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        status.st_size > kMaxPictureFileBytes)
        return nullptr;
    // The constructor is private, so make_unique cannot be used; from here the new object closes
    // the descriptor.
    return std::unique_ptr<FileSource>(new FileSource(descriptor.Release(), status.st_size, std::move(stop)));
}

std::int64_t FileSource::Read(std::uint8_t* into, std::int64_t count)
{
    if (stop_.stop_requested() || count < 0)
        return -1;
    std::int64_t filled = 0;
    while (filled < count) {
        // The offset is passed explicitly, and position_ moves only after the loop, so a failed
        // read leaves it where it was.
        const ssize_t read =
            ::pread(descriptor_, into + filled, static_cast<std::size_t>(count - filled), position_ + filled);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return -1;
        if (read == 0)
            break;
        filled += read;
    }
    position_ += filled;
    return filled;
}

bool FileSource::Seek(std::int64_t position)
{
    if (position < 0)
        return false;
    position_ = position;
    return true;
}

}  // namespace platform
