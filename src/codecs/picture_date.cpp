#include "codecs/picture_date.h"

#include "system/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

namespace platform {
namespace {

constexpr std::uint16_t kExifPointerTag = 0x8769;
constexpr std::uint16_t kDateTakenTag = 0x9003;
constexpr std::uint16_t kAsciiType = 2;
constexpr std::uint16_t kLongType = 4;
// "YYYY:MM:DD HH:MM:SS" and its terminating zero.
constexpr std::size_t kDateLength = 19;
constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
// The headers looked at before the picture data: a JPEG keeps its EXIF block in one of the first.
constexpr int kMostSegments = 32;

class TiffReader {
public:
    TiffReader(std::span<const std::uint8_t> tiff, bool bigEndian) : tiff_(tiff), bigEndian_(bigEndian) {}

    bool Read16(std::size_t offset, std::uint16_t& value) const
    {
        if (offset > tiff_.size() || tiff_.size() - offset < 2)
            return false;
        const std::uint8_t* bytes = tiff_.data() + offset;
        value = bigEndian_ ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                           : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
        return true;
    }

    bool Read32(std::size_t offset, std::uint32_t& value) const
    {
        std::uint16_t first = 0, second = 0;
        if (!Read16(offset, first) || !Read16(offset + 2, second))
            return false;
        value = bigEndian_ ? (std::uint32_t{first} << 16 | second) : (std::uint32_t{second} << 16 | first);
        return true;
    }

    // The entry of a tag in the directory at `directory`: its type, count and the offset of its value
    // field.
    struct Entry {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::size_t valueField = 0;
    };
    std::optional<Entry> Find(std::uint32_t directory, std::uint16_t wanted) const
    {
        std::uint16_t entries = 0;
        if (!Read16(directory, entries))
            return std::nullopt;
        for (std::uint32_t entry = 0; entry < entries; ++entry) {
            const std::size_t at = std::size_t{directory} + 2 + std::size_t{entry} * 12;
            std::uint16_t tag = 0, type = 0;
            std::uint32_t count = 0;
            if (!Read16(at, tag) || !Read16(at + 2, type) || !Read32(at + 4, count))
                return std::nullopt;
            if (tag == wanted)
                return Entry{type, count, at + 8};
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> Bytes() const { return tiff_; }

private:
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_;
};

bool WellFormedDate(const std::string& text)
{
    static constexpr char kShape[] = "dddd:dd:dd dd:dd:dd";
    if (text.size() != kDateLength)
        return false;
    for (std::size_t at = 0; at < kDateLength; ++at) {
        const bool digit = text[at] >= '0' && text[at] <= '9';
        if (kShape[at] == 'd' ? !digit : text[at] != kShape[at])
            return false;
    }
    // Cameras without a clock write zeros.
    return text.compare(0, 4, "0000") != 0;
}

std::optional<std::string> DateFromExif(std::span<const std::uint8_t> tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return std::nullopt;
    const TiffReader reader(tiff, bigEndian);
    std::uint16_t magic = 0;
    std::uint32_t first = 0;
    if (!reader.Read16(2, magic) || magic != 42 || !reader.Read32(4, first))
        return std::nullopt;
    const auto pointer = reader.Find(first, kExifPointerTag);
    std::uint32_t exifDirectory = 0;
    if (!pointer || pointer->type != kLongType || pointer->count != 1 ||
        !reader.Read32(pointer->valueField, exifDirectory))
        return std::nullopt;
    const auto date = reader.Find(exifDirectory, kDateTakenTag);
    std::uint32_t offset = 0;
    if (!date || date->type != kAsciiType || date->count < kDateLength || !reader.Read32(date->valueField, offset))
        return std::nullopt;
    if (offset > tiff.size() || tiff.size() - offset < kDateLength)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(tiff.data() + offset), kDateLength);
    if (!WellFormedDate(text))
        return std::nullopt;
    return text;
}

bool ReadAt(int file, off_t offset, std::uint8_t* into, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(file, into + filled, size - filled, offset + static_cast<off_t>(filled));
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// Walks the marker segments of a JPEG file, reading only their headers and the EXIF blocks.
std::optional<std::string> DateInJpegFile(int file)
{
    std::uint8_t start[2] = {};
    if (!ReadAt(file, 0, start, 2) || start[0] != 0xff || start[1] != 0xd8)
        return std::nullopt;
    off_t at = 2;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        std::uint8_t head[4] = {};
        if (!ReadAt(file, at, head, 4) || head[0] != 0xff)
            return std::nullopt;
        const std::uint8_t marker = head[1];
        if (marker == 0xda || marker == 0xd9)
            return std::nullopt;
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t{head[2]} << 8 | head[3];
        if (length < 2)
            return std::nullopt;
        if (marker == 0xe1) {
            std::vector<std::uint8_t> payload(length - 2);
            if (!ReadAt(file, at + 4, payload.data(), payload.size()))
                return std::nullopt;
            if (payload.size() >= sizeof kExifHeader &&
                std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) == 0) {
                if (auto date = DateFromExif(std::span(payload).subspan(sizeof kExifHeader)))
                    return date;
            }
        }
        at += 2 + static_cast<off_t>(length);
    }
    return std::nullopt;
}

}  // namespace

std::string PictureDateTaken(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        return {};
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        return {};
    if (S_ISREG(status.st_mode)) {
        if (auto date = DateInJpegFile(file.Get()))
            return *date;
    }
    std::tm local{};
    const std::time_t modified = status.st_mtim.tv_sec;
    if (!::localtime_r(&modified, &local))
        return {};
    char text[32] = {};
    if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) == 0)
        return {};
    return text;
}

}  // namespace platform
