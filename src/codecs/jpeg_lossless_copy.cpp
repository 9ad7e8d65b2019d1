#include "codecs/jpeg_lossless_copy.h"

#include "codecs/qt/jpeg_decoder.h"
#include "codecs/qt/jpeg_destination.h"
#include "system/library_functions.h"

#include <dlfcn.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <memory>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace platform {
namespace {

// TurboJPEG turns the copies of pictures whose orientation asks for a turn, which only the gallery
// makes: the library is loaded on the first such copy rather than with the program, so that a start
// neither maps nor binds it. The file is the system's, found on the program's library path.
struct TurboJpeg {
    decltype(&tjInitTransform) initTransform = nullptr;
    decltype(&tjDestroy) destroy = nullptr;
    decltype(&tjFree) free = nullptr;
    decltype(&tjDecompressHeader3) decompressHeader = nullptr;
    decltype(&tjTransform) transform = nullptr;
};

// Loaded once, for the rest of the process; null when the library or one of its functions is missing.
const TurboJpeg* LoadTurboJpeg()
{
    static const TurboJpeg* const loaded = []() -> const TurboJpeg* {
        static TurboJpeg library;
        void* handle = dlopen("libturbojpeg.so.0", RTLD_NOW | RTLD_LOCAL);
        const bool complete = handle && FindFunction(handle, "tjInitTransform", library.initTransform) &&
                              FindFunction(handle, "tjDestroy", library.destroy) &&
                              FindFunction(handle, "tjFree", library.free) &&
                              FindFunction(handle, "tjDecompressHeader3", library.decompressHeader) &&
                              FindFunction(handle, "tjTransform", library.transform);
        return complete ? &library : nullptr;
    }();
    return loaded;
}

struct HandleCloser {
    void operator()(void* handle) const { LoadTurboJpeg()->destroy(handle); }
};
struct BufferFreer {
    void operator()(unsigned char* buffer) const { LoadTurboJpeg()->free(buffer); }
};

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

// More scans than any real file has: a file with more is refused, as a full decode refuses it.
constexpr int kMaxScans = 500;

// The copy without a turn, through libjpeg itself, whose progress hook lets a stop request end it
// between two rows of blocks, while it reads the coefficients and while it writes them.
struct PlainCopy {
    PlainCopy() = default;
    ~PlainCopy()
    {
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
    }
    PlainCopy(const PlainCopy&) = delete;
    PlainCopy& operator=(const PlainCopy&) = delete;

    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    jpeg_error_mgr inErrors{};
    jpeg_error_mgr outErrors{};
    jpeg_progress_mgr inProgress{};
    jpeg_progress_mgr outProgress{};
    std::jmp_buf jumpBack;
    const std::stop_token* stop = nullptr;
    bool headerRead = false;
    bool stopped = false;
    JpegDestination destination;
};

[[noreturn]] void JumpBack(j_common_ptr info) { std::longjmp(static_cast<PlainCopy*>(info->client_data)->jumpBack, 1); }

// A warning (damaged data libjpeg would paper over) ends the copy as an error does: the re-encoding
// path then judges the file by decoding it.
void StopOnWarning(j_common_ptr info, int level)
{
    if (level < 0)
        JumpBack(info);
}

void CheckProgress(j_common_ptr info)
{
    PlainCopy& copy = *static_cast<PlainCopy*>(info->client_data);
    if (copy.stop->stop_requested()) {
        copy.stopped = true;
        JumpBack(info);
    }
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        JumpBack(info);
}

// Plain on purpose: nothing with a destructor lives in this frame past the setjmp.
LosslessCopyStatus RunPlainCopy(PlainCopy& copy, std::span<const std::uint8_t> jpeg, int& width, int& height)
{
    copy.in.err = jpeg_std_error(&copy.inErrors);
    copy.out.err = jpeg_std_error(&copy.outErrors);
    copy.inErrors.error_exit = copy.outErrors.error_exit = JumpBack;
    copy.inErrors.emit_message = StopOnWarning;
    copy.outErrors.emit_message = StopOnWarning;
    copy.inProgress.progress_monitor = copy.outProgress.progress_monitor = CheckProgress;
    copy.in.client_data = copy.out.client_data = &copy;
    if (setjmp(copy.jumpBack) != 0) {
        if (copy.stopped)
            return LosslessCopyStatus::Stopped;
        return copy.headerRead ? LosslessCopyStatus::NeedsReencoding : LosslessCopyStatus::Failed;
    }
    jpeg_create_decompress(&copy.in);
    jpeg_create_compress(&copy.out);
    copy.in.progress = &copy.inProgress;
    copy.out.progress = &copy.outProgress;
    jpeg_mem_src(&copy.in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&copy.in, TRUE);
    copy.headerRead = true;
    if (copy.in.jpeg_color_space == JCS_CMYK || copy.in.jpeg_color_space == JCS_YCCK)
        return LosslessCopyStatus::NeedsReencoding;
    width = static_cast<int>(copy.in.image_width);
    height = static_cast<int>(copy.in.image_height);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&copy.in);
    jpeg_copy_critical_parameters(&copy.in, &copy.out);
    copy.destination.Attach(&copy.out);
    jpeg_write_coefficients(&copy.out, coefficients);
    jpeg_finish_compress(&copy.out);
    jpeg_finish_decompress(&copy.in);
    return LosslessCopyStatus::Copied;
}

// TurboJPEG calls this for every row of blocks it has turned, after it has read them all and before
// it writes them: the one point where a turned copy can be stopped.
int StopBetweenReadingAndWriting(short*, tjregion, tjregion, int, int, tjtransform* transform)
{
    return static_cast<const std::stop_token*>(transform->data)->stop_requested() ? -1 : 0;
}

}  // namespace

bool TooLargeForLosslessCopy(std::span<const std::uint8_t> jpeg)
{
    return CheckJpegLimits(jpeg) == JpegLimitCheck::Beyond;
}

LosslessCopyResult CopyJpegLossless(std::span<const std::uint8_t> jpeg, int exifOrientation, std::stop_token stop)
{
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
    if (TransformFor(exifOrientation) == TJXOP_NONE) {
        PlainCopy copy;
        copy.stop = &stop;
        int width = 0, height = 0;
        result.status = RunPlainCopy(copy, jpeg, width, height);
        if (result.status == LosslessCopyStatus::Copied) {
            const std::span<const std::uint8_t> bytes = copy.destination.Bytes();
            result.bytes.assign(bytes.begin(), bytes.end());
            result.width = width;
            result.height = height;
        }
        return result;
    }
    const TurboJpeg* turbo = LoadTurboJpeg();
    if (!turbo) {
        // Without the library the turned copy is made by decoding and encoding the picture.
        result.status = LosslessCopyStatus::NeedsReencoding;
        return result;
    }
    std::unique_ptr<void, HandleCloser> handle(turbo->initTransform());
    if (!handle)
        return result;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (turbo->decompressHeader(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                                &subsampling, &colourSpace) != 0)
        return result;
    if (colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK) {
        result.status = LosslessCopyStatus::NeedsReencoding;
        return result;
    }
    tjtransform transform{};
    transform.op = TransformFor(exifOrientation);
    transform.options = TJXOPT_COPYNONE | TJXOPT_PERFECT;
    transform.data = &stop;
    transform.customFilter = StopBetweenReadingAndWriting;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const int status = turbo->transform(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &output,
                                        &outputSize, &transform, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
    std::unique_ptr<unsigned char, BufferFreer> owned(output);
    if (stop.stop_requested()) {
        result.status = LosslessCopyStatus::Stopped;
        return result;
    }
    if (status != 0 || output == nullptr) {
        // A transform that would leave partial blocks fails under TJXOPT_PERFECT; so does damaged data,
        // which the re-encoding path then judges by decoding it.
        result.status = LosslessCopyStatus::NeedsReencoding;
        return result;
    }
    const bool turned = exifOrientation >= 5 && exifOrientation <= 8;
    result.status = LosslessCopyStatus::Copied;
    result.bytes.assign(output, output + outputSize);
    result.width = turned ? height : width;
    result.height = turned ? width : height;
    return result;
}

}  // namespace platform
