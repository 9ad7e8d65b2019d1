/*
 * Gives a date in the EXIF form for a file: the first well-formed date taken in its EXIF blocks,
 * otherwise its modification time in local time. The file is read piece by piece through its
 * descriptor rather than loaded whole. An EXIF block that is damaged or has no usable date leads
 * to the fallback, and the result is empty only when the file cannot be opened or examined or its
 * time cannot be converted.
 */
#include "codecs/picture_date.h"

#include "codecs/exif.h"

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

constexpr std::uint16_t kDateTakenTag = 0x9003;
// "YYYY:MM:DD HH:MM:SS" and its terminating zero.
constexpr std::size_t kDateLength = 19;
// The headers looked at before the picture data: a JPEG keeps its EXIF block in one of the first.
constexpr int kMostSegments = 32;

// Checks the shape, not the ranges: "2021:99:99 99:99:99" passes, while "2021-05-01 10:00:00"
// fails at index 4.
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
    const ExifReader reader(tiff);
    const std::optional<std::uint32_t> exif = reader.PointerIn(reader.FirstIfd(), ExifReader::kExifIfdTag);
    if (!exif)
        return std::nullopt;
    const auto date = reader.Find(*exif, kDateTakenTag);
    std::uint32_t offset = 0;
    // A TIFF value of more than four bytes is stored elsewhere and its field holds the offset.
    // Requiring 19 characters ensures that the field is such an offset and not the text itself.
    if (!date || date->type != ExifReader::kAsciiType || date->count < kDateLength ||
        !reader.Read32(date->valueField, offset))
        return std::nullopt;
    const std::span<const std::uint8_t> bytes = reader.Bytes(offset, kDateLength);
    if (bytes.empty())
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes.data()), kDateLength);
    if (!WellFormedDate(text))
        return std::nullopt;
    return text;
}

// Fills the whole range or fails: pread may return fewer bytes than asked, so it is repeated from
// where it stopped, and the end of the file counts as failure.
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

// Walks the marker segments of a JPEG file, reading only their headers and the EXIF blocks; the
// first block with a date gives it.
std::optional<std::string> DateInJpegFile(int file)
{
    // One buffer serves all reads, so a span from read holds only until the next call.
    // DateFromExif returns a string of its own, which outlives it.
    std::vector<std::uint8_t> buffer;
    const auto read = [file, &buffer](std::size_t offset, std::size_t length) -> std::span<const std::uint8_t> {
        buffer.resize(length);
        if (!ReadAt(file, static_cast<off_t>(offset), buffer.data(), length))
            return {};
        return buffer;
    };
    std::optional<std::string> date;
    WalkJpegSegments(
        read,
        [&](std::uint8_t marker, std::size_t offset, std::size_t length) {
            if (marker != kJpegExifSegment)
                return true;
            const std::span<const std::uint8_t> payload = read(offset, length);
            if (payload.size() != length)
                return false;
            if (const auto tiff = ExifTiffOf(payload))
                date = DateFromExif(*tiff);
            // Ends the walk at the first usable date; a block without one lets it go on.
            return !date;
        },
        kMostSegments);
    return date;
}

}  // namespace

std::string PictureDateTaken(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat can tell
    // what the path is.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        return {};
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        return {};
    // Only a regular file is searched for EXIF; a directory, for example, goes straight to its
    // modification time.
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
