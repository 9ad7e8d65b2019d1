/*
 * The leading bytes of a source choose a JPEG or bitmap decoder, and one shared last step brings
 * the decoded pixels to the size the rule gives. Both helpers pass the rule on to their decoder,
 * so a picture may arrive already reduced; DecodePicture then asks the rule again and shrinks only
 * what still differs. A result starts as Failed, so a path that sets nothing reports failure.
 */
#include "codecs/picture_file.h"

#include "codecs/area_shrinker.h"
#include "codecs/bitmap_decoder.h"
#include "codecs/jpeg_decoder.h"
#include "codecs/jpeg_limits.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

PictureDecode DecodeJpegFile(ByteSource& source, const SizeRule& rule)
{
    JpegPixelsOptions options;
    if (rule) {
        // For a wanted 100 x 75 this asks for at least 200 x 150. The lambda holds the rule by
        // reference, which the caller keeps alive throughout this call.
        options.minimumOutput = [&rule](PictureSize full) {
            const PictureSize wanted = rule(full);
            return PictureSize{wanted.width * 2, wanted.height * 2};
        };
        options.memoryLimit = kMaxReducedDecodeBytes;
        // A picture shown shrunk does not wait for the refinements of a progressive file.
        options.firstPassesEnough = true;
        options.shrinkTo = rule;
    }
    JpegPixelsResult decoded = DecodeJpegPixels(source, options);
    PictureDecode result;
    result.format = PictureFormat::Jpeg;
    if (decoded.pixels.IsEmpty())
        return result;
    result.pixels = std::move(decoded.pixels);
    result.fullSize = decoded.fullSize;
    result.reading = PictureReading::Decoded;
    return result;
}

PictureDecode DecodeBitmapFile(ByteSource& source, const SizeRule& rule)
{
    BitmapPixelsOptions options;
    if (rule) {
        options.outputSize = rule;
        options.memoryLimit = kMaxReducedDecodeBytes;
    }
    // Noted before the decoder reads anything, so that a bitmap of another kind can be rewound for
    // the next reader.
    const std::int64_t start = source.Position();
    BitmapPixelsResult decoded = DecodeBitmapPixels(source, options);
    PictureDecode result;
    result.format = PictureFormat::Bitmap;
    switch (decoded.reading) {
    case BitmapReading::Decoded:
        result.pixels = std::move(decoded.pixels);
        result.fullSize = decoded.fullSize;
        result.reading = PictureReading::Decoded;
        break;
    case BitmapReading::Failed:
        break;
    case BitmapReading::OtherKind:
        // If the rewind fails the reading stays Failed, since OtherKind promises a source back at
        // its start.
        if (source.Seek(start))
            result.reading = PictureReading::OtherKind;
        break;
    }
    return result;
}

}  // namespace

PictureSize FitInside(PictureSize full, PictureSize box)
{
    if (full.width <= box.width && full.height <= box.height)
        return full;
    // The tighter side decides: 4000 x 3000 in 1000 x 500 scales by 1/6 to 667 x 500. A thin 5000
    // x 2 in 100 x 100 would round to height 0, hence the minimum of one.
    const double scale =
        std::min(static_cast<double>(box.width) / full.width, static_cast<double>(box.height) / full.height);
    return {std::max(1, static_cast<int>(std::lround(full.width * scale))),
            std::max(1, static_cast<int>(std::lround(full.height * scale)))};
}

PictureDecode DecodePicture(ByteSource& source, const SizeRule& rule)
{
    const std::string start = PeekBytes(source, 4);
    const PictureFormat format =
        FormatOfPicture(std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size()));
    PictureDecode result;
    result.format = format;
    switch (format) {
    case PictureFormat::Jpeg:
        result = DecodeJpegFile(source, rule);
        break;
    case PictureFormat::Bitmap:
        result = DecodeBitmapFile(source, rule);
        break;
    case PictureFormat::Icon:
        result.reading = PictureReading::OtherKind;
        return result;
    case PictureFormat::Png:
    case PictureFormat::Unknown:
        return result;
    }
    if (result.reading != PictureReading::Decoded || !rule)
        return result;
    // Based on the full size, not the decoded one, so the rule must answer alike each time it is
    // asked.
    const PictureSize wanted = rule(result.fullSize);
    if (wanted.width <= 0 || wanted.height <= 0) {
        result.pixels = {};
        result.reading = PictureReading::Failed;
        return result;
    }
    // Pixels already at the wanted size skip the second pass.
    if (result.pixels.Size() != wanted && FitsShrink(result.pixels.Size(), wanted)) {
        result.pixels = ShrinkByAreas(result.pixels, wanted);
        // Keeps Decoded from going out with empty pixels.
        if (result.pixels.IsEmpty())
            result.reading = PictureReading::Failed;
    }
    return result;
}

PictureDecode DecodePictureFile(const std::string& path, const SizeRule& rule, std::stop_token stop)
{
    const std::unique_ptr<FileSource> file = FileSource::Open(path, std::move(stop));
    if (!file)
        return {};
    return DecodePicture(*file, rule);
}

}  // namespace platform
