/*
 * Compares the leading bytes with fixed signatures, each test checking the length it needs first,
 * so that short or empty input ends as Unknown.
 */
#include "codecs/picture_format.h"

#include <algorithm>
#include <iterator>

namespace platform {

PictureFormat FormatOfPicture(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8)
        return PictureFormat::Jpeg;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return PictureFormat::Bitmap;
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    // std::equal reads eight bytes from the span, so the length must be tested before it.
    if (bytes.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
        return PictureFormat::Png;
    if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0)
        return PictureFormat::Icon;
    return PictureFormat::Unknown;
}

}  // namespace platform
