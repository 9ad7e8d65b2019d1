/*
 * Finds the orientation by walking the JPEG's segments up to the first EXIF block and looking the
 * tag up in that block's first IFD. A failure at any step yields 1.
 */
#include "codecs/exif_orientation.h"

#include "codecs/exif.h"

namespace platform {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;

int OrientationFromExif(std::span<const std::uint8_t> tiff)
{
    const ExifReader reader(tiff);
    const std::optional<ExifReader::Entry> entry = reader.Find(reader.FirstIfd(), kOrientationTag);
    std::uint16_t value = 0;
    // Find gives none for a reader that is not valid, so that case needs no test here. A SHORT
    // fills the first two bytes of the value field, where Read16 takes it.
    if (!entry || entry->type != ExifReader::kShortType || entry->count != 1 ||
        !reader.Read16(entry->valueField, value))
        return 1;
    return value >= 1 && value <= 8 ? value : 1;
}

}  // namespace

int ReadExifOrientation(std::span<const std::uint8_t> jpeg)
{
    int orientation = 1;
    const auto read = [jpeg](std::size_t offset, std::size_t length) { return BytesWithin(jpeg, offset, length); };
    // The first EXIF block decides.
    WalkJpegSegments(read, [&](std::uint8_t marker, std::size_t offset, std::size_t length) {
        if (marker != kJpegExifSegment)
            return true;
        const std::span<const std::uint8_t> payload = read(offset, length);
        if (payload.size() != length)
            return false;  // the segment runs past the data
        const std::optional<std::span<const std::uint8_t>> tiff = ExifTiffOf(payload);
        // An APP1 segment with another payload does not end the walk.
        if (!tiff)
            return true;
        orientation = OrientationFromExif(*tiff);
        return false;
    });
    return orientation;
}

}  // namespace platform
