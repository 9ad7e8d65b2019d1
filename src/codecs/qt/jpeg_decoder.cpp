/*
 * Adapts the Qt-free decoder to Qt types: each DecodeJpeg overload ends in DecodeJpegPixels, with
 * the options translated on the way in by PixelsOptions and the result on the way out by
 * ImageResult.
 */
#include "codecs/qt/jpeg_decoder.h"

#include "codecs/qt/pixel_image.h"

namespace platform {
namespace {

JpegPixelsOptions PixelsOptions(const JpegDecodeOptions& options)
{
    JpegPixelsOptions pixels;
    // An empty function must stay empty: wrapped in the lambda it would look set and throw when
    // called.
    if (options.minimumOutput) {
        // Holds a reference into options, so the returned value must not outlive them. The callers
        // below use it up within one expression.
        pixels.minimumOutput = [&minimum = options.minimumOutput](PictureSize full) {
            return FromQSize(minimum(ToQSize(full)));
        };
    }
    pixels.memoryLimit = options.memoryLimit;
    pixels.ownDcDecoder = options.ownDcDecoder;
    pixels.firstPassesEnough = options.firstPassesEnough;
    pixels.keepCmyk = options.keepCmyk;
    return pixels;
}

JpegDecodeResult ImageResult(JpegPixelsResult decoded)
{
    JpegDecodeResult result;
    result.image = ImageOfPixels(std::move(decoded.pixels));
    // A size only once a header was read.
    result.fullSize = decoded.fullSize.width > 0 ? ToQSize(decoded.fullSize) : QSize();
    result.warningCount = decoded.warningCount;
    result.fromDcDecoder = decoded.fromDcDecoder;
    result.dcDataEnd = decoded.dcDataEnd;
    result.cmyk = decoded.cmyk;
    result.cmykInverted = decoded.cmykInverted;
    result.grey = decoded.grey;
    return result;
}

}  // namespace

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data, const MinimumOutputSize& minimumOutput)
{
    // The temporary options live until the whole call has returned, which that reference relies
    // on.
    return DecodeJpeg(data, JpegDecodeOptions{minimumOutput});
}

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data, const JpegDecodeOptions& options)
{
    return ImageResult(DecodeJpegPixels(data, PixelsOptions(options)));
}

JpegDecodeResult DecodeJpeg(QIODevice& source, const JpegDecodeOptions& options)
{
    DeviceSource bytes(source);
    return ImageResult(DecodeJpegPixels(bytes, PixelsOptions(options)));
}

}  // namespace platform
