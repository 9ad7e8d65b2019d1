#include "gallery/picture_making.h"

#include "codecs/colour_profile.h"
#include "codecs/exif_orientation.h"
#include "codecs/gallery_decoder.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/jpeg_lossless_copy.h"
#include "codecs/picture_format.h"
#include "gallery/layout.h"
#include "gallery/pixels.h"

#include <algorithm>

namespace gallery {
namespace {

using platform::PixelBuffer;

constexpr int kOriginalQuality = 95;  // originals that cannot be copied losslessly

BoxSize Turned(BoxSize size, int orientation)
{
    return SwapsSides(orientation) ? BoxSize{size.height, size.width} : size;
}

// The larger version of a picture or thumbnail for a screen of twice the density, where the
// source has the pixels for it: at least half again the size of the plain one.
std::optional<BoxSize> DoubleSize(BoxSize plain, BoxSize available, BoxSize box)
{
    const BoxSize twice = FitInside(available, {2 * box.width, 2 * box.height});
    if (2 * twice.width < 3 * plain.width || 2 * twice.height < 3 * plain.height)
        return std::nullopt;
    return twice;
}

// The size to decode a picture of the given full size at so that it is at least `wanted` (or whole):
// of libjpeg-turbo's scales, those its vector code decodes fast (1/8, 1/4, 1/2, whole; the others
// are slower than a whole decode), the smallest that gives at least 95 % of wanted in both
// directions, so that a 4000-pixel photo for a 1024-pixel picture (and its 2048-pixel version) is
// decoded at half its size. Other formats decode whole whatever is asked.
platform::DecodeSize DecodeSizeFor(platform::DecodeSize full, BoxSize wanted)
{
    for (const int eighths : {1, 2, 4}) {
        const int width = (full.width * eighths + 7) / 8, height = (full.height * eighths + 7) / 8;
        if (20 * static_cast<std::int64_t>(width) >= 19 * static_cast<std::int64_t>(wanted.width) &&
            20 * static_cast<std::int64_t>(height) >= 19 * static_cast<std::int64_t>(wanted.height))
            return {width, height};
    }
    return full;
}

}  // namespace

std::string DigestNamed(const std::string& name, const std::string& digest)
{
    const std::size_t colon = digest.find(':');
    return name + "-" + digest.substr(colon == std::string::npos ? 0 : colon + 1, kNameDigestLength) + ".jpg";
}

std::vector<std::string> PageNamesOf(const std::vector<std::string>& paths)
{
    std::vector<std::string> wanted;
    wanted.reserve(paths.size());
    for (const std::string& path : paths)
        wanted.push_back(SafeName(StemOf(FileNameOf(path))));
    return UniqueNames(wanted, std::vector<std::string>(wanted.size()));
}

PictureFiles MakePictureFiles(std::span<const std::uint8_t> bytes, const GalleryDescription& description,
                              const std::stop_token& stop)
{
    PictureFiles made;
    const platform::PictureFormat format = platform::FormatOfPicture(bytes);
    if (format == platform::PictureFormat::Unknown) {
        made.leftOut = LeftOutReason::NotAPicture;
        return made;
    }
    const int orientation = format == platform::PictureFormat::Jpeg ? platform::ReadExifOrientation(bytes) : 1;
    const Rgb& colour = description.background;
    const std::uint32_t background = platform::MakePixel(
        std::clamp(colour.red, 0, 255), std::clamp(colour.green, 0, 255), std::clamp(colour.blue, 0, 255));
    // The caller's check of the stop token, and the note that the job ended for it.
    const auto stopped = [&] {
        if (stop.stop_requested())
            made.stopped = true;
        return made.stopped;
    };

    // Sizes as the picture is seen (after its orientation) and as it is stored. An original-size JPEG
    // is meant to be copied losslessly, so it is decoded only for its thumbnails; the copy itself
    // cannot be interrupted, so the decode, which stops at a stop request, comes first.
    const bool copyLosslessly = description.originalSize && format == platform::PictureFormat::Jpeg;
    const int pictureQuality = description.originalSize ? kOriginalQuality : description.pictureQuality;
    bool encodePicture = !copyLosslessly;
    BoxSize pictureSize, thumbnailSize;
    std::optional<BoxSize> picture2xSize, thumbnail2xSize;
    // The decode is about twice the size of the plain version made from it, where the picture has
    // that, so that the filter works from real detail (see DecodeSizeFor).
    auto plan = [&](platform::DecodeSize full) {
        const BoxSize seen = Turned({full.width, full.height}, orientation);
        pictureSize = description.originalSize ? seen : FitInside(seen, description.pictureSize);
        picture2xSize =
            description.originalSize ? std::nullopt : DoubleSize(pictureSize, seen, description.pictureSize);
        thumbnailSize = FitInside(pictureSize, description.thumbnailSize);
        thumbnail2xSize = DoubleSize(thumbnailSize, seen, description.thumbnailSize);
        const BoxSize plain = encodePicture ? pictureSize : thumbnailSize;
        return DecodeSizeFor(full, Turned({2 * plain.width, 2 * plain.height}, orientation));
    };
    // The decoded picture, as stored, in sRGB and laid over the background; false when the job ends
    // here (left out, or stopped).
    auto decode = [&](PixelBuffer& decoded) {
        platform::GalleryDecodeResult result = platform::DecodePictureForGallery(bytes, plan, stop, background);
        if (result.stopped) {
            made.stopped = true;
            return false;
        }
        if (result.pixels.IsEmpty()) {
            made.leftOut = LeftOutReason::Damaged;
            return false;
        }
        plan({result.fullWidth, result.fullHeight});
        decoded = std::move(result.pixels);
        return true;
    };
    // A version of the given size (as seen) shrunk from the decode and turned upright.
    auto shrink = [&](const PixelBuffer& decoded, BoxSize size, PixelBuffer& out) {
        const BoxSize stored = Turned(size, orientation);
        out = ApplyOrientation(ShrinkSharp(decoded, stored.width, stored.height), orientation);
        if (out.IsEmpty())
            made.leftOut = LeftOutReason::TooLarge;
        return !out.IsEmpty();
    };
    auto encode = [&](const PixelBuffer& pixels, platform::JpegFidelity fidelity, std::vector<std::uint8_t>& file) {
        std::optional<std::vector<std::uint8_t>> encoded = platform::EncodeJpeg(pixels, pictureQuality, stop, fidelity);
        if (!encoded && !stopped())
            made.leftOut = LeftOutReason::TooLarge;
        if (encoded)
            file = std::move(*encoded);
        return encoded.has_value();
    };

    if (copyLosslessly && platform::TooLargeForLosslessCopy(bytes)) {
        made.leftOut = LeftOutReason::TooLarge;
        made.tooLargeForCopy = true;
        return made;
    }
    PixelBuffer decoded;
    if (!decode(decoded) || stopped())
        return made;
    if (copyLosslessly) {
        platform::LosslessCopyResult copy = platform::CopyJpegLossless(bytes, orientation, stop);
        if (copy.status == platform::LosslessCopyStatus::Stopped) {
            made.stopped = true;
            return made;
        }
        if (copy.status == platform::LosslessCopyStatus::Failed) {
            made.leftOut = LeftOutReason::Damaged;
            return made;
        }
        if (copy.status == platform::LosslessCopyStatus::TooLarge) {
            made.leftOut = LeftOutReason::TooLarge;
            return made;
        }
        if (copy.status == platform::LosslessCopyStatus::Copied) {
            // The pixels are the source's own, so its profile is what makes their colours right.
            made.picture = platform::JpegWithIccProfile(copy.bytes, platform::IccProfileOfJpeg(bytes));
            made.pictureSize = {copy.width, copy.height};
        } else {
            // It has to be encoded anew, from a decode at its own size; the thumbnails are made from
            // that one too.
            encodePicture = true;
            if (stopped() || !decode(decoded))
                return made;
        }
    }
    PixelBuffer picture, picture2x;
    if (encodePicture) {
        if (!shrink(decoded, pictureSize, picture) || stopped())
            return made;
        // The picture is seen pixel for pixel, so it keeps its colour at full resolution; the 2x
        // version is shown at half its size, where half-resolution colour is not seen.
        if (!encode(picture, platform::JpegFidelity::Fine, made.picture))
            return made;
        made.pictureSize = {picture.width, picture.height};
        if (picture2xSize) {
            if (!shrink(decoded, *picture2xSize, picture2x) || stopped() ||
                !encode(picture2x, platform::JpegFidelity::Compact, made.picture2x))
                return made;
        }
    }
    if (stopped())
        return made;
    // The thumbnails from the smallest version made that is still twice their size (the larger
    // thumbnail first, so that it is there for the smaller one), else from the decode.
    PixelBuffer thumbnail2x;
    const auto makeThumbnail = [&](BoxSize size, PixelBuffer& thumbnail, std::vector<std::uint8_t>& file) {
        const PixelBuffer* from = nullptr;
        for (const PixelBuffer* version : {&thumbnail2x, &picture, &picture2x}) {
            if (!from && !version->IsEmpty() && version->width >= 2 * size.width && version->height >= 2 * size.height)
                from = version;
        }
        if (!from) {
            if (!shrink(decoded, size, thumbnail))
                return false;
        } else {
            thumbnail = ShrinkSharp(*from, size.width, size.height);
            if (thumbnail.IsEmpty()) {
                made.leftOut = LeftOutReason::TooLarge;
                return false;
            }
        }
        std::optional<std::vector<std::uint8_t>> encoded =
            platform::EncodeJpeg(thumbnail, description.thumbnailQuality);
        if (!encoded) {
            made.leftOut = LeftOutReason::TooLarge;
            return false;
        }
        file = std::move(*encoded);
        return true;
    };
    PixelBuffer thumbnail;
    if (thumbnail2xSize && !makeThumbnail(*thumbnail2xSize, thumbnail2x, made.thumbnail2x))
        return made;
    if (!makeThumbnail(thumbnailSize, thumbnail, made.thumbnail))
        return made;
    made.thumbnailSize = thumbnailSize;
    stopped();
    return made;
}

std::vector<std::uint8_t> MakeOriginalFile(std::span<const std::uint8_t> bytes, const std::stop_token& stop,
                                           std::optional<LeftOutReason>& leftOut)
{
    const platform::PictureFormat format = platform::FormatOfPicture(bytes);
    const int orientation = format == platform::PictureFormat::Jpeg ? platform::ReadExifOrientation(bytes) : 1;
    std::vector<std::uint8_t> file;
    if (format == platform::PictureFormat::Jpeg) {
        if (platform::TooLargeForLosslessCopy(bytes)) {
            leftOut = LeftOutReason::TooLarge;
            return {};
        }
        platform::LosslessCopyResult copy = platform::CopyJpegLossless(bytes, orientation, stop);
        if (copy.status == platform::LosslessCopyStatus::Stopped)
            return {};
        if (copy.status == platform::LosslessCopyStatus::Copied)  // its own pixels, so its own profile
            return platform::JpegWithIccProfile(copy.bytes, platform::IccProfileOfJpeg(bytes));
        if (copy.status != platform::LosslessCopyStatus::NeedsReencoding) {
            leftOut = copy.status == platform::LosslessCopyStatus::TooLarge ? LeftOutReason::TooLarge
                                                                            : LeftOutReason::Damaged;
            return {};
        }
    }
    const auto fullSize = [](platform::DecodeSize full) { return full; };
    platform::GalleryDecodeResult decoded = platform::DecodePictureForGallery(bytes, fullSize, stop);
    if (decoded.stopped)
        return {};
    const PixelBuffer upright =
        decoded.pixels.IsEmpty() ? PixelBuffer{} : ApplyOrientation(decoded.pixels, orientation);
    if (upright.IsEmpty()) {
        leftOut = decoded.pixels.IsEmpty() ? LeftOutReason::Damaged : LeftOutReason::TooLarge;
        return {};
    }
    std::optional<std::vector<std::uint8_t>> encoded = platform::EncodeJpeg(upright, kOriginalQuality, stop);
    if (!encoded) {
        if (!stop.stop_requested())
            leftOut = LeftOutReason::TooLarge;
        return {};
    }
    return std::move(*encoded);
}

}  // namespace gallery
