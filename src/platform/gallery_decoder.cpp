/*
 * Turns the bytes of a JPEG, bitmap or PNG file into a buffer of 32-bit pixels.
 * DecodePictureForGallery chooses the decoder by the leading bytes, and each decoder hands its
 * QImage to AdoptImage, so the pixels are shared and not copied. JPEG and PNG pixels then go
 * through ConvertColours, while transparency ends up over the caller's background colour. A failed
 * decode leaves the pixel buffer empty and says why in the result. A stop request reaches the
 * decoders as a failing read of PictureBytesDevice, which only views the caller's bytes.
 */
#include "platform/gallery_decoder.h"

#include "platform/colour_profile.h"

#include "platform/qt/bitmap_decoder.h"
#include "platform/qt/jpeg_decoder.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// Hands a decoded RGB32 image (or ARGB32, not premultiplied, where asked) to a PixelBuffer without
// copying its pixels.
PixelBuffer AdoptImage(QImage image, QImage::Format format = QImage::Format_RGB32)
{
    PixelBuffer buffer;
    // A null image, the usual sign of a failed decode, becomes an empty buffer, which the callers
    // test with IsEmpty.
    if (image.isNull())
        return buffer;
    if (image.format() != format)
        image = image.convertToFormat(format);
    // The conversion allocates a new image and yields a null one when that fails.
    if (image.isNull())
        return buffer;
    // The QImage moves to the heap so that the buffer can own it: the pixel pointer stays valid as
    // long as a copy of the owner lives.
    auto holder = std::make_shared<QImage>(std::move(image));
    buffer.width = holder->width();
    buffer.height = holder->height();
    // The stride counts pixels, not bytes: 400 bytes per line give 100.
    buffer.stride = holder->bytesPerLine() / 4;
    // bits() detaches an image whose data is shared, so the pointer must come from the very QImage
    // that is kept.
    buffer.pixels = reinterpret_cast<std::uint32_t*>(holder->bits());
    buffer.owner = std::move(holder);
    return buffer;
}

// A picture's bytes in memory, read as a device. Under a stop token every read fails once a stop
// is asked for, so that the decoder reading it gives up at its next read.
class PictureBytesDevice : public QIODevice {
public:
    PictureBytesDevice(std::span<const std::uint8_t> bytes, std::stop_token stop)
        : bytes_(bytes), stop_(std::move(stop))
    {
        // Unbuffered: the bytes are in memory already, and every read of the decoder meets the check.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(bytes_.size()); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (stop_.stop_requested())
            return -1;
        // QIODevice advances the position itself by the count returned here. With 10 bytes,
        // position 8 and maxSize 4 the count is 2; at the end it is 0.
        const qint64 at = pos();
        if (at < 0 || at > size() || maxSize < 0)
            return -1;
        const qint64 count = std::min(maxSize, size() - at);
        std::memcpy(data, bytes_.data() + at, static_cast<std::size_t>(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::span<const std::uint8_t> bytes_;
    std::stop_token stop_;
};

// The pixels, decoded as the picture stores its colours, in sRGB through the picture's own profile.
void ConvertColours(PixelBuffer& pixels, PixelColours colours, std::span<const std::uint8_t> icc)
{
    // RGB without a profile is taken to be sRGB already and left alone. Grey and CMYK pixels are
    // converted even when the profile is empty.
    if (colours != PixelColours::Rgb || !icc.empty())
        ConvertToSrgb(pixels, colours, icc);
}

GalleryDecodeResult DecodeJpegPicture(std::span<const std::uint8_t> bytes, const MinimumDecodeSize& minimumSize,
                                      const std::stop_token& stop)
{
    GalleryDecodeResult result;
    result.format = PictureFormat::Jpeg;
    JpegDecodeOptions options;
    // The ink values are kept because the conversion to sRGB below needs them together with the
    // picture's profile.
    options.keepCmyk = true;
    if (minimumSize) {
        // The callback holds a reference to minimumSize, so the options must not outlive this
        // call.
        options.minimumOutput = [&minimumSize](QSize full) {
            const DecodeSize wanted = minimumSize({full.width(), full.height()});
            return QSize(wanted.width, wanted.height);
        };
    }
    JpegDecodeResult decoded;
    // The device is only needed where a stop can come; otherwise the decoder gets the bytes
    // directly.
    if (stop.stop_possible()) {
        PictureBytesDevice device(bytes, stop);
        decoded = DecodeJpeg(device, options);
    } else {
        decoded = DecodeJpeg(bytes, options);
    }
    // The full size is set before the check for failure, since the pixels may be fewer than the
    // file holds when a minimum size was given.
    result.fullWidth = decoded.fullSize.width();
    result.fullHeight = decoded.fullSize.height();
    result.pixels = AdoptImage(std::move(decoded.image));
    if (result.pixels.IsEmpty()) {
        result.failure = "the JPEG data cannot be decoded";
        return result;
    }
    // CMYK is decided first; the grey flag counts only for a picture that is not CMYK.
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
    PictureBytesDevice device(bytes, stop);
    QSize fullSize;
    BitmapDecodeOptions options;
    options.background = background;
    result.pixels = AdoptImage(DecodeBitmap(device, &fullSize, options));
    // On failure the size that the decoder reported stays in the result; on success the size of
    // the pixels replaces it.
    result.fullWidth = fullSize.width();
    result.fullHeight = fullSize.height();
    if (result.pixels.IsEmpty())
        result.failure = "the bitmap cannot be decoded";
    else {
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
    PictureBytesDevice device(bytes, stop);
    QImageReader reader(&device, "png");
    // Without an orientation applied, the decoded image must have the size announced beforehand,
    // which the check after read() relies on.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The size is checked before the pixels are decoded. The product is formed in 64 bits because
    // 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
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
    // Both questions must be asked before the image is moved away below.
    const bool transparent = image.hasAlphaChannel();
    const bool grey = image.isGrayscale();
    // ARGB32 keeps the colours unmultiplied by alpha, as the colour conversion and the mixing in
    // LayOver expect.
    result.pixels = AdoptImage(std::move(image), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.pixels.IsEmpty()) {
        result.failure = "the PNG cannot be decoded";
        return result;
    }
    // The colours first (the alpha bytes stay as they are), then laid over the background.
    ConvertColours(result.pixels, grey ? PixelColours::Grey : PixelColours::Rgb, IccProfileOfPng(bytes));
    if (transparent)
        LayOver(result.pixels, background);
    return result;
}

}  // namespace

// Mixes each pixel that is not opaque with the background in proportion to its alpha, in place.
// The alpha of the background itself is not used.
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
            // Adding 127 rounds to the nearest value: 200 over 101 at alpha 128 gives 38427 + 127
            // = 38554, and 38554 / 255 is 151, where plain division gives 150. Alpha 0 yields
            // exactly the background.
            const auto mix = [alpha](int over, int under) {
                return (over * alpha + under * (255 - alpha) + 127) / 255;
            };
            row[x] = MakePixel(mix(RedOfPixel(pixel), underRed), mix(GreenOfPixel(pixel), underGreen),
                               mix(BlueOfPixel(pixel), underBlue));
        }
    }
}

// Judges by the leading bytes alone, so a match does not mean that the rest can be decoded. Each
// length check comes before the bytes are read, and empty input gives Unknown.
PictureFormat FormatOfPicture(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8)
        return PictureFormat::Jpeg;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return PictureFormat::Bitmap;
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (bytes.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
        return PictureFormat::Png;
    return PictureFormat::Unknown;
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
    case PictureFormat::Unknown:
        result.failure = "not a JPEG, bitmap or PNG file";
        return result;
    }
    // A stop counts only when no pixels came out: a picture finished before the request took
    // effect is still returned. The decoder's own failure text is replaced, so a stop does not
    // look like a damaged file.
    if (result.pixels.IsEmpty() && stop.stop_requested()) {
        result.stopped = true;
        result.failure = "the decode was stopped";
    }
    return result;
}

}  // namespace platform
