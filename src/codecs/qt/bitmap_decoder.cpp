#include "codecs/qt/bitmap_decoder.h"

#include "codecs/area_shrinker.h"
#include "codecs/bitmap_decoder.h"
#include "codecs/qt/pixel_image.h"

#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

namespace platform {
namespace {

// Bitmaps and icons through Qt's own readers, named explicitly so that no other format is ever
// guessed from the content. The header's size is checked before the pixels are allocated.
//
// Qt's bitmap reader leaves every pixel that a file does not describe (the gaps that run-length
// deltas and early line ends skip, the rows of data cut short) as the allocation left it, that is,
// showing what the heap held before. It keeps an image of the right size and format that it is
// handed, so for bitmaps it is handed one of zeros; when it took another format than it announced,
// the picture is read once more into zeros of that format, and fails if that does not hold either.
QImage DecodeWithQtReader(QIODevice& source, const char* format, bool intoZeros, QSize* fullSize)
{
    const qint64 start = source.pos();
    QImage::Format pixelFormat = QImage::Format_Invalid;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!source.seek(start))
            return {};
        QImageReader reader(&source, format);
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
        // A bitmap stored top down announces a negative height.
        const QSize announced = reader.size();
        const QSize size(announced.width(), std::abs(announced.height()));
        if (size.isValid()) {
            const std::int64_t pixels = std::int64_t{size.width()} * size.height();
            if (pixels > kMaxJpegPixels || pixels * 4 > kMaxBitmapBytes)
                return {};
        }
        QImage image;
        const uchar* zeros = nullptr;
        if (intoZeros) {
            if (attempt == 0)
                pixelFormat = reader.imageFormat();
            if (!size.isValid() || pixelFormat == QImage::Format_Invalid)
                return {};
            // Qt refuses a picture past its allocation limit when it allocates it itself; one that
            // it is handed keeps to the same limit.
            const qsizetype limit = qsizetype{QImageReader::allocationLimit()} << 20;
            image = QImage(size, pixelFormat);
            if (image.isNull() || (limit > 0 && image.sizeInBytes() > limit))
                return {};
            image.fill(0);
            zeros = image.constBits();
        }
        if (!reader.read(&image) || image.isNull())
            return {};
        if (!intoZeros || image.constBits() == zeros) {
            *fullSize = image.size();
            return image.convertToFormat(QImage::Format_RGB32);
        }
        pixelFormat = image.format();
    }
    return {};
}

std::uint32_t LittleEndianAt(const QByteArray& bytes, qsizetype at, int length)
{
    return platform::LittleEndianAt(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                    static_cast<std::size_t>(at), length);
}

// Qt's bitmap reader also decodes a bitmap whose uncompressed rows stop short of the height; such a
// file is cut short and fails here. The rows start at the pixel offset, or right behind the colour
// table when the offset points before it or past the end, as the reader has it. Run-length data
// has no length to check.
bool BitmapRowsArePresent(QIODevice& source)
{
    const QByteArray header = source.peek(54);
    if (header.size() < 26)
        return true;  // too short for any header: the reader fails it
    const std::int64_t size = source.size();
    const std::uint32_t headerSize = LittleEndianAt(header, 14, 4);
    std::int64_t width = 0, height = 0, bits = 0, compression = 0, colours = 0, entryBytes = 4, maskBytes = 0;
    if (headerSize == 12) {
        width = LittleEndianAt(header, 18, 2);
        height = LittleEndianAt(header, 20, 2);
        bits = LittleEndianAt(header, 24, 2);
        entryBytes = 3;
    } else {
        if (header.size() < 54)
            return true;
        width = static_cast<std::int32_t>(LittleEndianAt(header, 18, 4));
        height = static_cast<std::int32_t>(LittleEndianAt(header, 22, 4));
        bits = LittleEndianAt(header, 28, 2);
        compression = LittleEndianAt(header, 30, 4);
        colours = LittleEndianAt(header, 46, 4);
        if (headerSize == 40 && compression == 3)
            maskBytes = 12;
        if (headerSize == 40 && compression == 6)
            maskBytes = 16;
    }
    constexpr std::int64_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return true;
    if (bits <= 8 && colours == 0)
        colours = std::int64_t{1} << bits;
    if (bits > 8)
        colours = 0;
    const std::int64_t tablesEnd = 14 + std::int64_t{headerSize} + maskBytes + colours * entryBytes;
    const std::int64_t offset = LittleEndianAt(header, 10, 4);
    const std::int64_t rowsStart = offset > tablesEnd && offset <= size ? offset : tablesEnd;
    if (width <= 0 || bits <= 0 || bits > 32)
        return true;  // the reader refuses these itself
    // At most 2^37 bytes a row and 2^31 rows: compared by division, as their product may not fit.
    const std::int64_t rowBytes = (width * bits + 31) / 32 * 4;
    const std::int64_t rows = height < 0 ? -height : height;
    const std::int64_t available = size - rowsStart;
    return available >= 0 && (rows == 0 || rowBytes <= available / rows);
}

// What Qt's reader allocates for the picture: its own image (one byte a pixel for run-length and
// other palette pictures, four for the rest) and the RGB32 copy.
std::int64_t QtReaderBytes(QIODevice& source)
{
    const QByteArray header = source.peek(30);
    if (header.size() < 26)
        return 0;
    std::int64_t width = 0, height = 0, bits = 32;
    if (LittleEndianAt(header, 14, 4) == 12) {
        width = LittleEndianAt(header, 18, 2);
        height = LittleEndianAt(header, 20, 2);
        bits = LittleEndianAt(header, 24, 2);
    } else {
        width = static_cast<std::int32_t>(LittleEndianAt(header, 18, 4));
        height = static_cast<std::int32_t>(LittleEndianAt(header, 22, 4));
        if (header.size() >= 30)
            bits = LittleEndianAt(header, 28, 2);
    }
    // Both sides are below 2^31, so the pixel count fits; the bytes are saturated at the largest limit.
    const std::int64_t pixels = std::abs(width) * std::abs(height);
    const std::int64_t perPixel = bits <= 8 ? 5 : 8;
    return pixels > kMaxBitmapBytes ? kMaxBitmapBytes * perPixel : pixels * perPixel;
}

QImage DecodeBitmapOrThrow(QIODevice& source, QSize* fullSize, const BitmapDecodeOptions& options)
{
    BitmapPixelsOptions own;
    if (options.outputSize) {
        own.outputSize = [&wanted = options.outputSize](PictureSize full) { return FromQSize(wanted(ToQSize(full))); };
    }
    own.memoryLimit = options.memoryLimit;
    own.background = options.background;
    const qint64 start = source.pos();
    DeviceSource bytes(source);
    BitmapPixelsResult decoded = DecodeBitmapPixels(bytes, own);
    switch (decoded.reading) {
    case BitmapReading::Failed:
        return {};
    case BitmapReading::Decoded:
        *fullSize = ToQSize(decoded.fullSize);
        return ImageOfPixels(std::move(decoded.pixels));
    case BitmapReading::OtherKind:
        break;
    }
    if (!source.seek(start))
        return {};
    // A bounded decode counts Qt's picture and its RGB32 copy; a full-size one keeps the size limits.
    const bool bounded = options.memoryLimit < kMaxBitmapBytes;
    if ((bounded && QtReaderBytes(source) > options.memoryLimit) || !BitmapRowsArePresent(source))
        return {};
    QSize full;
    QImage image = DecodeWithQtReader(source, "bmp", true, &full);
    if (image.isNull())
        return {};
    *fullSize = full;
    // The same shrink as the streamed one, so that every bitmap shrinks alike.
    const QSize wanted = options.outputSize ? options.outputSize(full) : full;
    if (wanted != full && FitsShrink(FromQSize(full), FromQSize(wanted)))
        return ShrinkByAreas(image, wanted);
    return image;
}

}  // namespace

QImage DecodeBitmap(QIODevice& source, QSize* fullSize) { return DecodeBitmap(source, fullSize, {}); }

QImage DecodeBitmap(QIODevice& source, QSize* fullSize, const BitmapDecodeOptions& options)
{
    // Every allocation failure fails the picture, whatever allocates.
    try {
        return DecodeBitmapOrThrow(source, fullSize, options);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

QImage ShrinkByAreas(const QImage& picture, QSize size)
{
    if (picture.format() != QImage::Format_RGB32 || picture.isNull())
        return {};
    // The picture's own pixels, read in place (the buffer does not own them).
    PixelBuffer pixels;
    pixels.width = picture.width();
    pixels.height = picture.height();
    pixels.stride = picture.bytesPerLine() / 4;
    pixels.pixels = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(picture.constBits()));
    return ImageOfPixels(platform::ShrinkByAreas(pixels, FromQSize(size)));
}

QImage DecodeIcon(QIODevice& source, QSize* fullSize) { return DecodeWithQtReader(source, "ico", false, fullSize); }

}  // namespace platform
