#include "codecs/exif_orientation.h"

#include <cstddef>
#include <cstring>

namespace platform {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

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

private:
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_;
};

int OrientationFromExif(std::span<const std::uint8_t> tiff)
{
    if (tiff.size() < 8)
        return 1;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    const TiffReader reader(tiff, bigEndian);
    std::uint16_t magic = 0;
    std::uint32_t ifdOffset = 0;
    if (!reader.Read16(2, magic) || magic != 42 || !reader.Read32(4, ifdOffset))
        return 1;
    std::uint16_t entryCount = 0;
    if (!reader.Read16(ifdOffset, entryCount))
        return 1;
    for (std::uint32_t entry = 0; entry < entryCount; ++entry) {
        const std::size_t at = std::size_t{ifdOffset} + 2 + std::size_t{entry} * 12;
        std::uint16_t tag = 0, type = 0, value = 0;
        std::uint32_t count = 0;
        if (!reader.Read16(at, tag) || !reader.Read16(at + 2, type) || !reader.Read32(at + 4, count))
            return 1;
        if (tag != kOrientationTag)
            continue;
        if (type != kShortType || count != 1 || !reader.Read16(at + 8, value))
            return 1;
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

}  // namespace

int ReadExifOrientation(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8)
        return 1;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xff)
            return 1;
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)  // start of scan, end of picture: no more headers
            return 1;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (length < 2 || jpeg.size() - (at + 2) < length)
            return 1;
        const std::span<const std::uint8_t> payload = jpeg.subspan(at + 4, length - 2);
        static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xe1 && payload.size() >= sizeof kExifHeader &&
            std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) == 0)
            return OrientationFromExif(payload.subspan(sizeof kExifHeader));
        at += 2 + length;
    }
    return 1;
}

}  // namespace platform
