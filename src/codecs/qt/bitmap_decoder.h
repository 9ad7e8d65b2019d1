// Bitmap and icon files. Uncompressed bitmaps (1, 4, 8, 16, 24 and 32 bits, colour tables and bit
// fields) are read by the program's own reader (codecs/bitmap_decoder.h), row by row from the source,
// and can be shrunk while they stream; every other kind goes through Qt's readers, with the checks
// those readers leave out.
// Either way the program's size limits are checked from the header before any pixel is allocated,
// rows must be present in the file, and pixels the file does not describe come out black instead of
// showing what the heap held. The format is always named, never guessed from the content.
// Thread-safe: nothing is kept between calls.
#pragma once

#include "codecs/jpeg_limits.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

struct BitmapDecodeOptions {
    // Given the full size, the size wanted. An uncompressed bitmap that is to shrink in both
    // directions (or keep a side) is shrunk by area-averaging while its rows stream in, and comes out
    // at exactly that size; any other comes out at full size.
    std::function<QSize(QSize fullSize)> outputSize;
    // What the decode may allocate; a picture that would need more fails.
    std::int64_t memoryLimit = kMaxBitmapBytes;
    // A bitmap with an alpha mask (16 or 32 bits with bit fields in a header of version 4 or 5) is
    // laid over this colour (0xffRRGGBB); without one its alpha is ignored.
    std::optional<QRgb> background;
};

// The picture as RGB32, or a null image; fullSize receives its size on success.
QImage DecodeBitmap(QIODevice& source, QSize* fullSize);
QImage DecodeBitmap(QIODevice& source, QSize* fullSize, const BitmapDecodeOptions& options);
QImage DecodeIcon(QIODevice& source, QSize* fullSize);

// The area-averaging of the streamed shrink, applied to a whole RGB32 picture; size must not be
// larger than the picture's in either direction. A null image when it is.
QImage ShrinkByAreas(const QImage& picture, QSize size);

}  // namespace platform
