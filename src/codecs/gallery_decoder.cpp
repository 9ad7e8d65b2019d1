/*
 * Turns a picture's bytes into opaque sRGB pixels, or only reads its header.
 * DecodePictureForGallery picks a decoder by the first bytes; each decoder fills a result whose
 * empty pixels mean failure, and the caller then tells a stop from a bad picture. JPEG and PNG
 * pixels pass through ConvertColours with the profile found in the same bytes, and a transparent
 * PNG is laid over the background after that. ReadPictureHeader works on its own, straight from
 * the bytes, and decodes nothing.
 */
#include "codecs/gallery_decoder.h"

#include "codecs/colour_profile.h"

#include "codecs/jpeg_decoder.h"
#include "codecs/qt/bitmap_decoder.h"
#include "codecs/qt/pixel_image.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// The pixels, decoded as the picture stores its colours, in sRGB through the picture's own profile.
void ConvertColours(PixelBuffer& pixels, PixelColours colours, std::span<const std::uint8_t> icc)
{
    // RGB without a profile already counts as sRGB and is left alone. CMYK has to go through even
    // without one, because its words hold ink until they are converted. The returned bool is not
    // needed: the pixels are used whether or not the profile was.
    if (colours != PixelColours::Rgb || !icc.empty())
        ConvertToSrgb(pixels, colours, icc);
}

GalleryDecodeResult DecodeJpegPicture(std::span<const std::uint8_t> bytes, const MinimumDecodeSize& minimumSize,
                                      const std::stop_token& stop)
{
    GalleryDecodeResult result;
    result.format = PictureFormat::Jpeg;
    JpegPixelsOptions options;
    // Keeps the ink values, since a CMYK profile can only be applied to those; the decoder's cmyk
    // flags then choose the conversion below.
    options.keepCmyk = true;
    if (minimumSize) {
        options.minimumOutput = [&minimumSize](PictureSize full) {
            const DecodeSize wanted = minimumSize({full.width, full.height});
            return PictureSize{wanted.width, wanted.height};
        };
    }
    JpegPixelsResult decoded;
    // Reading in chunks through a source serves only to notice a stop, so a token that can never
    // be stopped takes the direct path over the whole span.
    if (stop.stop_possible()) {
        MemorySource source(bytes, stop);
        decoded = DecodeJpegPixels(source, options);
    } else {
        decoded = DecodeJpegPixels(bytes, options);
    }
    result.fullWidth = decoded.fullSize.width;
    result.fullHeight = decoded.fullSize.height;
    result.pixels = std::move(decoded.pixels);
    if (result.pixels.IsEmpty()) {
        result.failure = "the JPEG data cannot be decoded";
        return result;
    }
    const PixelColours colours = !decoded.cmyk          ? (decoded.grey ? PixelColours::Grey : PixelColours::Rgb)
                                 : decoded.cmykInverted ? PixelColours::InvertedCmyk
                                                        : PixelColours::Cmyk;
    ConvertColours(result.pixels, colours, IccProfileOfJpeg(bytes));
    return result;
}

GalleryDecodeResult DecodeBitmapPicture(std::span<const std::uint8_t> bytes, const std::stop_token& stop,
                                        std::uint32_t background)
{
    GalleryDecodeResult result;
    result.format = PictureFormat::Bitmap;
    MemorySource source(bytes, stop);
    SourceDevice device(source);
    QSize fullSize;
    BitmapDecodeOptions options;
    options.background = background;
    result.pixels = PixelsOfImage(DecodeBitmap(device, &fullSize, options));
    result.fullWidth = fullSize.width();
    result.fullHeight = fullSize.height();
    if (result.pixels.IsEmpty())
        result.failure = "the bitmap cannot be decoded";
    else {
        // A bitmap is decoded whole, so on success the size of the pixels is the full size.
        result.fullWidth = result.pixels.width;
        result.fullHeight = result.pixels.height;
    }
    return result;
}

GalleryDecodeResult DecodePngPicture(std::span<const std::uint8_t> bytes, const std::stop_token& stop,
                                     std::uint32_t background)
{
    GalleryDecodeResult result;
    result.format = PictureFormat::Png;
    MemorySource source(bytes, stop);
    SourceDevice device(source);
    QImageReader reader(&device, "png");
    // Keeps the picture as stored, so that the size read from the header and that of the decoded
    // image agree in the check below.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // Tested before read() allocates the image. The product is taken in 64 bits because 60000 x
    // 60000, 3.6 billion, does not fit an int.
    if (!size.isValid() || size.isEmpty() || static_cast<std::int64_t>(size.width()) * size.height() > kMaxPngPixels) {
        result.failure = "the PNG is empty or too large";
        return result;
    }
    result.fullWidth = size.width();
    result.fullHeight = size.height();
    QImage image = reader.read();
    if (image.isNull() || image.size() != size) {
        result.failure = "the PNG cannot be decoded";
        return result;
    }
    // Both questions are asked before the image is moved away.
    const bool transparent = image.hasAlphaChannel();
    const bool grey = image.isGrayscale();
    result.pixels = PixelsOfImage(std::move(image), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.pixels.IsEmpty()) {
        result.failure = "the PNG cannot be decoded";
        return result;
    }
    // The colours first (the alpha bytes stay as they are), then laid over the background.
    ConvertColours(result.pixels, grey ? PixelColours::Grey : PixelColours::Rgb, IccProfileOfPng(bytes));
    // Blending last keeps the background colour out of the profile's conversion.
    if (transparent)
        LayOver(result.pixels, background);
    return result;
}

// The caller must have checked that at + count lies within the bytes; nothing is tested here. A
// count above 4 would push the first bytes out of the value.
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Needs four bytes at the offset. They are joined unsigned and cast at the end, so a top-down
// bitmap's height comes out negative.
std::int32_t LittleEndian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    const std::uint32_t value = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    return static_cast<std::int32_t>(value);
}

// The frame header of a JPEG: the segments before it are skipped by their lengths.
void ReadJpegHeader(std::span<const std::uint8_t> bytes, PictureHeader& header)
{
    // Starts after the FF D8 by which the format was recognised. The header's fields are set only
    // once a frame has passed every check, so each earlier return leaves them at their defaults.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xff)
            return;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xff) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            return;  // the end or a scan before any frame
        const std::size_t length = BigEndian(bytes, at + 2, 2);
        // The length counts its own two bytes: below 2 it would be invalid, and the next marker
        // lies at at + 2 + length. The second test makes the whole segment readable for the code
        // below.
        if (length < 2 || at + 2 + length > bytes.size())
            return;
        // C4, C8 and CC lie in the range of the frame markers but start no frame.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame) {
            at += 2 + length;
            continue;
        }
        const std::size_t segment = at + 4;
        const std::size_t count = length >= 8 ? bytes[segment + 5] : 0;
        // Eight bytes (length, precision, height, width, component count) precede three per
        // component, so three components need a length of 17. This equality keeps the loops below
        // inside the segment.
        if (count < 1 || count > 4 || length != 8 + 3 * count)
            return;
        const int height = static_cast<int>(BigEndian(bytes, segment + 1, 2));
        const int width = static_cast<int>(BigEndian(bytes, segment + 3, 2));
        int maxH = 1, maxV = 1;
        for (std::size_t i = 0; i < count; ++i) {
            // One byte holds both sampling factors, horizontal in the high four bits: 0x21 is 2
            // across and 1 down.
            maxH = std::max(maxH, bytes[segment + 7 + 3 * i] >> 4);
            maxV = std::max(maxV, bytes[segment + 7 + 3 * i] & 15);
        }
        std::int64_t blocks = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // A factor of 0 is raised to 1, as across divides by it.
            const int h = std::max(bytes[segment + 7 + 3 * i] >> 4, 1);
            const int v = std::max(bytes[segment + 7 + 3 * i] & 15, 1);
            // As libjpeg sizes its coefficient arrays: blocks of the component, rounded up to whole MCUs.
            const auto across = [](std::int64_t side, int sampling, int most) {
                // For a side of 100 and a largest factor of 2, a component with factor 2 has (200
                // + 15) / 16 = 13 blocks, rounded up to 14; one with factor 1 has 115 / 16 = 7. A
                // 100 x 100 picture with 0x22, 0x11, 0x11 thus has 196 + 49 + 49 = 294 blocks.
                const std::int64_t inBlocks = (side * sampling + std::int64_t{most} * 8 - 1) / (std::int64_t{most} * 8);
                return (inBlocks + sampling - 1) / sampling * sampling;
            };
            blocks += across(width, h, maxH) * across(height, v, maxV);
        }
        header.width = width;
        header.height = height;
        header.progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        // 64 coefficients of two bytes each per block: 294 blocks take 37632 bytes.
        header.coefficientBytes = blocks * 64 * 2;
        header.components = static_cast<int>(count);
        header.mcuWidth = 8 * maxH;
        header.mcuHeight = 8 * maxV;
        return;
    }
}

}  // namespace

PictureHeader ReadPictureHeader(std::span<const std::uint8_t> bytes)
{
    PictureHeader header;
    header.format = FormatOfPicture(bytes);
    switch (header.format) {
    case PictureFormat::Jpeg:
        ReadJpegHeader(bytes, header);
        break;
    case PictureFormat::Bitmap:
        // The core header has 16-bit sides, every later one 32-bit sides (a negative height is top-down).
        if (bytes.size() >= 26 && LittleEndian32(bytes, 14) == 12) {
            header.width = bytes[18] | bytes[19] << 8;
            header.height = bytes[20] | bytes[21] << 8;
        } else if (bytes.size() >= 26) {
            const std::int64_t width = LittleEndian32(bytes, 18);
            // Widened before abs, since the lowest 32-bit value has no positive counterpart in 32
            // bits.
            const std::int64_t height = std::abs(std::int64_t{LittleEndian32(bytes, 22)});
            if (width > 0 && width <= 1'000'000 && height <= 1'000'000) {
                header.width = static_cast<int>(width);
                header.height = static_cast<int>(height);
            }
        }
        break;
    case PictureFormat::Png:
        // The sides follow the 8-byte signature and the first chunk's length and type. They are
        // compared while unsigned, so that a huge one is refused instead of turning negative in
        // the cast.
        if (bytes.size() >= 24 && BigEndian(bytes, 16, 4) <= 1'000'000 && BigEndian(bytes, 20, 4) <= 1'000'000) {
            header.width = static_cast<int>(BigEndian(bytes, 16, 4));
            header.height = static_cast<int>(BigEndian(bytes, 20, 4));
        }
        break;
    case PictureFormat::Icon:
    case PictureFormat::Unknown:
        break;
    }
    // One unusable side clears both, so a caller need test only one.
    if (header.width <= 0 || header.height <= 0)
        header.width = header.height = 0;
    return header;
}

// Mixes each channel by the pixel's alpha, rounding to nearest through the 127. Alpha 128 with 200
// over 255 gives (25600 + 32385 + 127) / 255 = 227; alpha 0 gives exactly the background. The
// background's own alpha is ignored.
void LayOver(PixelBuffer& pixels, std::uint32_t background)
{
    const int underRed = RedOfPixel(background), underGreen = GreenOfPixel(background),
              underBlue = BlueOfPixel(background);
    for (int y = 0; y < pixels.height; ++y) {
        std::uint32_t* row = pixels.Row(y);
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t pixel = row[x];
            const int alpha = static_cast<int>(pixel >> 24);
            if (alpha == 255)
                continue;
            const auto mix = [alpha](int over, int under) {
                return (over * alpha + under * (255 - alpha) + 127) / 255;
            };
            row[x] = MakePixel(mix(RedOfPixel(pixel), underRed), mix(GreenOfPixel(pixel), underGreen),
                               mix(BlueOfPixel(pixel), underBlue));
        }
    }
}

GalleryDecodeResult DecodePictureForGallery(std::span<const std::uint8_t> bytes, const MinimumDecodeSize& minimumSize,
                                            std::stop_token stop, std::uint32_t background)
{
    GalleryDecodeResult result;
    switch (FormatOfPicture(bytes)) {
    case PictureFormat::Jpeg:
        result = DecodeJpegPicture(bytes, minimumSize, stop);
        break;
    case PictureFormat::Bitmap:
        result = DecodeBitmapPicture(bytes, stop, background);
        break;
    case PictureFormat::Png:
        result = DecodePngPicture(bytes, stop, background);
        break;
    case PictureFormat::Icon:
    case PictureFormat::Unknown:
        result.failure = "not a JPEG, bitmap or PNG file";
        return result;
    }
    // Pixels that were finished before the stop are kept and not reported as stopped.
    if (result.pixels.IsEmpty() && stop.stop_requested()) {
        result.stopped = true;
        result.failure = "the decode was stopped";
    }
    return result;
}

}  // namespace platform
