// The program's own reader of uncompressed bitmaps (1, 4, 8, 16, 24 and 32 bits, colour tables and
// bit fields), read row by row from the source, and shrunk while they stream when asked. The size
// limits are checked from the header before any pixel is allocated, every row must be in the file,
// and palette entries the file lacks come out black. Every other kind of bitmap (run-length data,
// other headers) it leaves to the caller (BitmapReading::OtherKind; codecs/qt/bitmap_decoder.h reads
// those with Qt's readers). No Qt. Thread-safe: nothing is kept between calls.
#pragma once

#include "codecs/byte_source.h"
#include "codecs/jpeg_limits.h"
#include "codecs/pixel_buffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

struct BitmapPixelsOptions {
    // Given the full size, the size wanted. A bitmap that is to shrink in both directions (or keep a
    // side) is shrunk by area-averaging while its rows stream in, and comes out at exactly that size;
    // any other comes out at full size.
    std::function<PictureSize(PictureSize fullSize)> outputSize;
    // What the decode may allocate; a picture that would need more fails.
    std::int64_t memoryLimit = kMaxBitmapBytes;
    // A bitmap with an alpha mask (16 or 32 bits with bit fields in a header of version 4 or 5) is
    // laid over this colour (0xffRRGGBB); without one its alpha is ignored.
    std::optional<std::uint32_t> background;
};

enum class BitmapReading {
    Decoded,
    Failed,     // damaged, cut short, beyond the limits
    OtherKind,  // not an uncompressed bitmap of a kind this reader takes; nothing was decided
};

struct BitmapPixelsResult {
    PixelBuffer pixels;    // with Decoded
    PictureSize fullSize;  // with Decoded
    BitmapReading reading = BitmapReading::Failed;
};

// Reads from the source's current position, which is where the file starts.
BitmapPixelsResult DecodeBitmapPixels(ByteSource& source, const BitmapPixelsOptions& options = {});

// The little-endian number of `length` bytes at `at` of a header; the bytes must be there.
inline std::uint32_t LittleEndianAt(std::string_view bytes, std::size_t at, int length)
{
    std::uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

}  // namespace platform
