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

namespace {

// One picture's making, in steps over what is known of the source, the sizes planned, and what is
// made of it so far (each version kept to the end, since the thumbnails are made from the smallest
// one that is large enough). Each step returns false when the job ends there: left out (with the
// reason in made.leftOut) or stopped.
class PictureMaker {
public:
    PictureMaker(std::span<const std::uint8_t> bytes, const GalleryDescription& description,
                 const std::stop_token& stop)
        : bytes_(bytes), description_(description), stop_(stop)
    {
    }
    PictureFiles Make();

private:
    platform::DecodeSize PlanSizes(platform::DecodeSize full);
    bool Decode();
    bool Shrink(BoxSize size, PixelBuffer& out);
    bool Encode(const PixelBuffer& pixels, platform::JpegFidelity fidelity, std::vector<std::uint8_t>& file);
    bool CopyLosslessly();
    bool EncodePictures();
    bool MakeThumbnail(BoxSize size, PixelBuffer& thumbnail, std::vector<std::uint8_t>& file);
    // The stop token asked, and the note that the job ended for it.
    bool Stopped()
    {
        if (stop_.stop_requested())
            made_.stopped = true;
        return made_.stopped;
    }

    std::span<const std::uint8_t> bytes_;
    const GalleryDescription& description_;
    const std::stop_token& stop_;
    PictureFiles made_;
    platform::PictureFormat format_ = platform::PictureFormat::Unknown;
    int orientation_ = 1;
    std::uint32_t background_ = 0;
    bool encodePicture_ = true;
    int pictureQuality_ = 0;
    BoxSize pictureSize_, thumbnailSize_;  // planned, as seen
    std::optional<BoxSize> picture2xSize_, thumbnail2xSize_;
    PixelBuffer decoded_, picture_, picture2x_, thumbnail_, thumbnail2x_;
};

// The sizes a picture is made at, as it is seen (after its orientation), from its full size; and the
// size to decode it at: about twice the plain version made from the decode, where the picture has
// that, so that the filter works from real detail (see DecodeSizeFor).
platform::DecodeSize PictureMaker::PlanSizes(platform::DecodeSize full)
{
    const BoxSize seen = Turned({full.width, full.height}, orientation_);
    pictureSize_ = description_.originalSize ? seen : FitInside(seen, description_.pictureSize);
    picture2xSize_ =
        description_.originalSize ? std::nullopt : DoubleSize(pictureSize_, seen, description_.pictureSize);
    thumbnailSize_ = FitInside(pictureSize_, description_.thumbnailSize);
    thumbnail2xSize_ = DoubleSize(thumbnailSize_, seen, description_.thumbnailSize);
    const BoxSize plain = encodePicture_ ? pictureSize_ : thumbnailSize_;
    return DecodeSizeFor(full, Turned({2 * plain.width, 2 * plain.height}, orientation_));
}

// The decoded picture, as stored, in sRGB and laid over the background.
bool PictureMaker::Decode()
{
    const auto plan = [this](platform::DecodeSize full) { return PlanSizes(full); };
    platform::GalleryDecodeResult result = platform::DecodePictureForGallery(bytes_, plan, stop_, background_);
    if (result.stopped) {
        made_.stopped = true;
        return false;
    }
    if (result.pixels.IsEmpty()) {
        made_.leftOut = LeftOutReason::Damaged;
        return false;
    }
    PlanSizes({result.fullWidth, result.fullHeight});
    decoded_ = std::move(result.pixels);
    return true;
}

// A version of the given size (as seen) shrunk from the decode and turned upright.
bool PictureMaker::Shrink(BoxSize size, PixelBuffer& out)
{
    const BoxSize stored = Turned(size, orientation_);
    out = ApplyOrientation(ShrinkSharp(decoded_, stored.width, stored.height), orientation_);
    if (out.IsEmpty())
        made_.leftOut = LeftOutReason::TooLarge;
    return !out.IsEmpty();
}

bool PictureMaker::Encode(const PixelBuffer& pixels, platform::JpegFidelity fidelity, std::vector<std::uint8_t>& file)
{
    std::optional<std::vector<std::uint8_t>> encoded = platform::EncodeJpeg(pixels, pictureQuality_, stop_, fidelity);
    if (!encoded && !Stopped())
        made_.leftOut = LeftOutReason::TooLarge;
    if (encoded)
        file = std::move(*encoded);
    return encoded.has_value();
}

// An original-size JPEG copied losslessly, where it can be; else it is to be encoded anew, from a
// decode at its own size, from which the thumbnails are made too.
bool PictureMaker::CopyLosslessly()
{
    platform::LosslessCopyResult copy = platform::CopyJpegLossless(bytes_, orientation_, stop_);
    switch (copy.status) {
    case platform::LosslessCopyStatus::Stopped:
        made_.stopped = true;
        return false;
    case platform::LosslessCopyStatus::Failed:
        made_.leftOut = LeftOutReason::Damaged;
        return false;
    case platform::LosslessCopyStatus::TooLarge:
        made_.leftOut = LeftOutReason::TooLarge;
        return false;
    case platform::LosslessCopyStatus::Copied:
        // The pixels are the source's own, so its profile is what makes their colours right.
        made_.picture = platform::JpegWithIccProfile(copy.bytes, platform::IccProfileOfJpeg(bytes_));
        made_.pictureSize = {copy.width, copy.height};
        return true;
    case platform::LosslessCopyStatus::NeedsReencoding:
        break;
    }
    encodePicture_ = true;
    return !Stopped() && Decode();
}

// The picture and its version of twice the density, shrunk from the decode and encoded.
bool PictureMaker::EncodePictures()
{
    if (!Shrink(pictureSize_, picture_) || Stopped())
        return false;
    // The picture is seen pixel for pixel, so it keeps its colour at full resolution; the 2x version
    // is shown at half its size, where half-resolution colour is not seen.
    if (!Encode(picture_, platform::JpegFidelity::Fine, made_.picture))
        return false;
    made_.pictureSize = {picture_.width, picture_.height};
    if (picture2xSize_) {
        if (!Shrink(*picture2xSize_, picture2x_) || Stopped() ||
            !Encode(picture2x_, platform::JpegFidelity::Compact, made_.picture2x))
            return false;
    }
    return true;
}

// A thumbnail from the smallest version made that is still twice its size, else from the decode.
bool PictureMaker::MakeThumbnail(BoxSize size, PixelBuffer& thumbnail, std::vector<std::uint8_t>& file)
{
    const PixelBuffer* from = nullptr;
    for (const PixelBuffer* version : {&thumbnail2x_, &picture_, &picture2x_}) {
        if (!from && !version->IsEmpty() && version->width >= 2 * size.width && version->height >= 2 * size.height)
            from = version;
    }
    if (!from) {
        if (!Shrink(size, thumbnail))
            return false;
    } else {
        thumbnail = ShrinkSharp(*from, size.width, size.height);
        if (thumbnail.IsEmpty()) {
            made_.leftOut = LeftOutReason::TooLarge;
            return false;
        }
    }
    std::optional<std::vector<std::uint8_t>> encoded = platform::EncodeJpeg(thumbnail, description_.thumbnailQuality);
    if (!encoded) {
        made_.leftOut = LeftOutReason::TooLarge;
        return false;
    }
    file = std::move(*encoded);
    return true;
}

PictureFiles PictureMaker::Make()
{
    format_ = platform::FormatOfPicture(bytes_);
    if (format_ == platform::PictureFormat::Unknown) {
        made_.leftOut = LeftOutReason::NotAPicture;
        return std::move(made_);
    }
    orientation_ = format_ == platform::PictureFormat::Jpeg ? platform::ReadExifOrientation(bytes_) : 1;
    const Rgb& colour = description_.background;
    background_ = platform::MakePixel(std::clamp(colour.red, 0, 255), std::clamp(colour.green, 0, 255),
                                      std::clamp(colour.blue, 0, 255));
    // An original-size JPEG is meant to be copied losslessly, so it is decoded only for its
    // thumbnails; the copy itself cannot be interrupted, so the decode, which stops at a stop
    // request, comes first.
    const bool copyLosslessly = description_.originalSize && format_ == platform::PictureFormat::Jpeg;
    pictureQuality_ = description_.originalSize ? kOriginalQuality : description_.pictureQuality;
    encodePicture_ = !copyLosslessly;
    if (copyLosslessly && platform::TooLargeForLosslessCopy(bytes_)) {
        made_.leftOut = LeftOutReason::TooLarge;
        made_.tooLargeForCopy = true;
        return std::move(made_);
    }
    const bool madeAll = Decode() && !Stopped() && (!copyLosslessly || CopyLosslessly()) &&
                         (!encodePicture_ || EncodePictures()) && !Stopped() &&
                         // the larger thumbnail first, so that it is there for the smaller one
                         (!thumbnail2xSize_ || MakeThumbnail(*thumbnail2xSize_, thumbnail2x_, made_.thumbnail2x)) &&
                         MakeThumbnail(thumbnailSize_, thumbnail_, made_.thumbnail);
    if (madeAll) {
        made_.thumbnailSize = thumbnailSize_;
        Stopped();
    }
    return std::move(made_);
}

}  // namespace

PictureFiles MakePictureFiles(std::span<const std::uint8_t> bytes, const GalleryDescription& description,
                              const std::stop_token& stop)
{
    return PictureMaker(bytes, description, stop).Make();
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
