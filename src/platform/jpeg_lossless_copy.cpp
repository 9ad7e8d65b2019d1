/*
 * Rewrites a JPEG without decoding it to pixels. CopyJpegLossless first checks the limits and the
 * colour space, then lets TurboJPEG transform the coefficients in one call and copies the output
 * into the result. Input that this route cannot take is reported by status, with no bytes set.
 */
#include "platform/jpeg_lossless_copy.h"

#include "platform/qt/jpeg_decoder.h"

#include <turbojpeg.h>

#include <memory>

namespace platform {
namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct BufferFreer {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// Maps an EXIF orientation to the transform that undoes it; 6, for example, needs a quarter turn
// clockwise. 1 and values outside 2 to 8 leave the picture as it is.
int TransformFor(int orientation)
{
    // clang-format off
    switch (orientation) {
    case 2: return TJXOP_HFLIP;
    case 3: return TJXOP_ROT180;
    case 4: return TJXOP_VFLIP;
    case 5: return TJXOP_TRANSPOSE;
    case 6: return TJXOP_ROT90;
    case 7: return TJXOP_TRANSVERSE;
    case 8: return TJXOP_ROT270;
    default: return TJXOP_NONE;
    }
    // clang-format on
}

}  // namespace

bool TooLargeForLosslessCopy(std::span<const std::uint8_t> jpeg)
{
    return CheckJpegLimits(jpeg) == JpegLimitCheck::Beyond;
}

LosslessCopyResult CopyJpegLossless(std::span<const std::uint8_t> jpeg, int exifOrientation)
{
    // The status starts as Failed, so the plain returns below report a failure.
    LosslessCopyResult result;
    switch (CheckJpegLimits(jpeg)) {
    case JpegLimitCheck::Within:
        break;
    case JpegLimitCheck::Beyond:
        result.status = LosslessCopyStatus::TooLarge;
        return result;
    case JpegLimitCheck::Unreadable:
        result.status = LosslessCopyStatus::NeedsReencoding;
        return result;
    }
    std::unique_ptr<void, HandleCloser> handle(tjInitTransform());
    if (!handle)
        return result;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                            &subsampling, &colourSpace) != 0)
        return result;
    if (colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK) {
        result.status = LosslessCopyStatus::NeedsReencoding;
        return result;
    }
    tjtransform transform{};
    transform.op = TransformFor(exifOrientation);
    // PERFECT refuses a transform that would leave partial blocks. With 4:2:0 subsampling the
    // units are 16 pixels wide, so a width of 1000 (62.5 units) cannot be mirrored. A plain copy
    // moves no blocks and needs no such check.
    transform.options = TJXOPT_COPYNONE | (transform.op == TJXOP_NONE ? 0 : TJXOPT_PERFECT);
    // A null pointer makes TurboJPEG allocate the output itself, so it must be released with
    // tjFree.
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const int status = tjTransform(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &output,
                                   &outputSize, &transform, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
    // Ownership is taken before the status is checked, so a buffer left by a failed transform is
    // freed too.
    std::unique_ptr<unsigned char, BufferFreer> owned(output);
    if (status != 0 || output == nullptr) {
        // A transform that would leave partial blocks fails under TJXOPT_PERFECT; so does damaged data,
        // which the re-encoding path then judges by decoding it.
        result.status = LosslessCopyStatus::NeedsReencoding;
        return result;
    }
    // Orientations 5 to 8 swap the sides: 4000 x 3000 with orientation 6 becomes 3000 x 4000.
    const bool turned = exifOrientation >= 5 && exifOrientation <= 8;
    result.status = LosslessCopyStatus::Copied;
    result.bytes.assign(output, output + outputSize);
    result.width = turned ? height : width;
    result.height = turned ? width : height;
    return result;
}

}  // namespace platform
