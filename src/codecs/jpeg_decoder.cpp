#include "codecs/jpeg_decoder.h"

#include "codecs/area_shrinker.h"
#include "codecs/qt/jpeg_dc_route.h"
#include "codecs/qt/jpeg_session.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace platform {
namespace {

using namespace jpeg;

// Red, green and blue land in the buffer's 32-bit words as they are laid out in memory. The alpha forms
// ask libjpeg-turbo for a filler byte of 0xff; its "X" forms leave that byte undefined, and RGB32 needs it.
constexpr J_COLOR_SPACE kRgb32ColourSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// libjpeg asks for at most a few rows at a time; reading several per call saves it buffering them.
constexpr int kRowsPerRead = 8;

void CalculateOutputSize(Decompressor& decompressor) { jpeg_calc_output_dimensions(&decompressor.info); }

std::uint8_t MultiplyScaled(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Rewrites one row of CMYK samples, decoded into the image's own row, as 0xffRRGGBB words. A pixel
// takes the same four bytes in both forms and is read before it is written, so this works in place.
void ConvertCmykRow(std::uint8_t* row, JDIMENSION width, CmykStorage storage)
{
    for (JDIMENSION x = 0; x < width; ++x) {
        std::uint8_t* pixel = row + std::size_t{x} * 4;
        // Inverted storage (Adobe's) holds 255 - ink, which is what the products below need.
        int cyan = pixel[0], magenta = pixel[1], yellow = pixel[2], black = pixel[3];
        if (storage == CmykStorage::Plain) {
            cyan = 255 - cyan;
            magenta = 255 - magenta;
            yellow = 255 - yellow;
            black = 255 - black;
        }
        const std::uint32_t colour =
            MakePixel(MultiplyScaled(cyan, black), MultiplyScaled(magenta, black), MultiplyScaled(yellow, black));
        std::memcpy(pixel, &colour, sizeof colour);
    }
}

// Whether every coefficient of every component has arrived at full precision (the DC coefficients,
// when only they matter). A sequential picture has them all once each component was in a scan.
bool AllDataArrived(const Decompressor& decompressor)
{
    const jpeg_decompress_struct& info = decompressor.info;
    if (!info.progressive_mode)
        return decompressor.scannedComponents == (std::uint32_t{1} << info.num_components) - 1;
    if (!info.coef_bits)
        return false;
    const int coefficients = decompressor.stopAfterDc ? 1 : DCTSIZE2;
    for (int component = 0; component < info.num_components; ++component) {
        for (int k = 0; k < coefficients; ++k) {
            if (info.coef_bits[component][k] != 0)
                return false;
        }
    }
    return true;
}

// The zig-zag position of each coefficient of a block, by row and column: the numbering of a scan's
// spectral selection and of libjpeg's coef_bits.
constexpr int kZigZagOf[DCTSIZE][DCTSIZE] = {
    {0, 1, 5, 6, 14, 15, 27, 28},     {2, 4, 7, 13, 16, 26, 29, 42},    {3, 8, 12, 17, 25, 30, 41, 43},
    {9, 11, 18, 24, 31, 40, 44, 53},  {10, 19, 23, 32, 39, 45, 52, 54}, {20, 22, 33, 38, 46, 51, 55, 60},
    {21, 34, 37, 47, 50, 56, 59, 61}, {35, 36, 48, 49, 57, 58, 62, 63},
};

// With firstPassSquare: whether every coefficient of that square, in every component, has come in at
// least once (coef_bits holds -1 for one that has not).
bool FirstPassesArrived(const Decompressor& decompressor)
{
    const jpeg_decompress_struct& info = decompressor.info;
    if (!info.coef_bits)
        return false;
    const int side = decompressor.firstPassSquare;
    for (int component = 0; component < info.num_components; ++component) {
        for (int row = 0; row < side; ++row) {
            for (int column = 0; column < side; ++column) {
                if (info.coef_bits[component][kZigZagOf[row][column]] < 0)
                    return false;
            }
        }
    }
    return true;
}

// What a decode that may stop early waits for: the DC coefficients complete at 1/8 scale, the first
// passes of the square the scaled output is made from at other reduced scales.
bool NeededDataArrived(const Decompressor& decompressor)
{
    return decompressor.firstPassSquare > 0 ? FirstPassesArrived(decompressor) : AllDataArrived(decompressor);
}

// Buffered-image mode: reads scans until the coefficients the output needs are in (NeededDataArrived)
// or the data ends, then makes one output pass from the coefficients read so far. jpeg_finish_output then reads on to
// the next scan header that comes through the filter, or to the end of the image, and fails on a broken marker segment
// on the way; no data of a scan is decoded there.
void ReadUntilDcComplete(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    for (;;) {
        const int status = jpeg_consume_input(&info);
        LimitInput(reinterpret_cast<j_common_ptr>(&info));
        if (status == JPEG_SUSPENDED)
            JumpBack(decompressor);  // no source here suspends
        if (status == JPEG_REACHED_EOI)
            break;
        if (status == JPEG_SCAN_COMPLETED && NeededDataArrived(decompressor))
            break;
    }
    // At the end of the image a picture at M/8 is what the full decode would make of the same scans.
    if (!NeededDataArrived(decompressor) && !(decompressor.firstPassSquare > 0 && jpeg_input_complete(&info)))
        JumpBack(decompressor);
    jpeg_start_output(&info, info.input_scan_number);
}

// After an early stop short of the end of the image: walks the rest of the file without decoding it,
// so that the decode fails where reading every scan would fail for what this can tell: more scans
// than kMaxProgressiveScans, scans covering more blocks than JpegScansWithinLimits lets through, a
// scan of a component the frame lacks, or a scan header of the wrong length or component count. Data that ends before
// its end-of-image marker leaves the file to a decode of every scan (leftToGeneral).
// Whether the scans read by libjpeg and those the walk has passed so far keep within the limits a
// decode of every scan applies, and hold only components of the frame, in headers a decoder takes.
bool WalkWithinLimits(const Decompressor& decompressor, const AcScanFilter& walk)
{
    const jpeg_decompress_struct& info = decompressor.info;
    std::int64_t pictureBlocks = 0;
    std::int64_t scannedBlocks = decompressor.scannedBlocks;
    int walkedComponents = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        pictureBlocks += BlocksOf(component);
        const int scans = walk.ScansOfComponent(component.component_id);
        scannedBlocks += scans * BlocksOf(component);
        walkedComponents += scans;
    }
    int heldComponents = 0;
    for (int id = 0; id < 256; ++id)
        heldComponents += walk.ScansOfComponent(id);
    return !walk.Broken() && heldComponents == walkedComponents &&
           JpegScansWithinLimits(decompressor.countedScans + walk.DroppedScans(), scannedBlocks, pictureBlocks);
}

void ConfirmTheRestOfTheFile(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    if (decompressor.dataEnded)
        JumpBack(decompressor);
    if (jpeg_input_complete(&info))
        return;
    LimitInput(reinterpret_cast<j_common_ptr>(&info));  // the scan whose header libjpeg has just read
    AcScanFilter walk{AcScanFilter::DropAll{}};
    jpeg_source_mgr& source = decompressor.source;
    std::span<const JOCTET> held(source.next_input_byte, source.bytes_in_buffer);
    source.bytes_in_buffer = 0;
    std::span<const JOCTET> piece;
    while (!walk.EndSeen()) {
        if (!held.empty()) {
            piece = held.first(std::min(held.size(), kChunkBytes));
            held = held.subspan(piece.size());
        } else if (!NextRaw(decompressor, piece)) {
            // The data ends before the end of the image. Whether the full decode stands depends on
            // whether the last scan's data is complete, which only decoding it tells: the file is
            // decoded again, every scan of it.
            decompressor.leftToGeneral = true;
            JumpBack(decompressor);
        }
        walk.Run(piece.data(), piece.size(), decompressor.walked.get());  // only markers come out
        // As a decode of every scan would, this stops at the first scan past the limits.
        if (!WalkWithinLimits(decompressor, walk))
            JumpBack(decompressor);
    }
}

void Decompress(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    jpeg_start_decompress(&info);
    if (info.output_width != decompressor.outputWidth || info.output_height != decompressor.outputHeight ||
        info.output_components != 4)
        JumpBack(decompressor);
    const bool stopsEarly = decompressor.stopAfterDc || decompressor.firstPassSquare > 0;
    if (stopsEarly)
        ReadUntilDcComplete(decompressor);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[kRowsPerRead];
        const JDIMENSION first = info.output_scanline;
        // Rows that go on to the shrink are decoded into the strip's first rows again and again.
        const JDIMENSION firstInBuffer = decompressor.shrinker ? 0 : first;
        JDIMENSION wanted = 0;
        for (; wanted < kRowsPerRead && first + wanted < info.output_height; ++wanted)
            rows[wanted] = decompressor.output + std::size_t{firstInBuffer + wanted} * decompressor.outputStride;
        const JDIMENSION read = jpeg_read_scanlines(&info, rows, wanted);
        if (read == 0)
            JumpBack(decompressor);  // only a suspending data source gives none, and memory never suspends
        if (decompressor.cmyk != CmykStorage::None && !decompressor.keepCmyk) {
            for (JDIMENSION i = 0; i < read; ++i)
                ConvertCmykRow(rows[i], info.output_width, decompressor.cmyk);
        }
        if (decompressor.shrinker) {
            for (JDIMENSION i = 0; i < read; ++i)
                decompressor.shrinker->AddRow(static_cast<int>(first + i), reinterpret_cast<std::uint32_t*>(rows[i]));
        }
    }
    if (stopsEarly) {
        jpeg_finish_output(&info);
        if (decompressor.firstPassSquare > 0) {
            if (jpeg_input_complete(&info)) {
                // Every scan was read: the picture stands or falls as the full decode's would.
                if (decompressor.dataEnded && !AllDataArrived(decompressor))
                    JumpBack(decompressor);
            } else {
                ConfirmTheRestOfTheFile(decompressor);
            }
        }
        return;  // the rest of the file is not needed; destroying the decompressor ends it
    }
    // Every scan is in by now (a picture of several scans is read whole before its first row is out),
    // and libjpeg frees what tells it with the picture's memory when it finishes.
    const bool complete = AllDataArrived(decompressor);
    jpeg_finish_decompress(&info);
    if (decompressor.dataEnded && !complete)
        JumpBack(decompressor);
}

bool ChooseOutputColourSpace(Decompressor& decompressor)
{
    jpeg_decompress_struct& info = decompressor.info;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        info.out_color_space = kRgb32ColourSpace;
        decompressor.cmyk = CmykStorage::None;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg turns YCCK back into CMYK; the byte order of RGB32 is ours to produce.
        info.out_color_space = JCS_CMYK;
        decompressor.cmyk = info.saw_Adobe_marker ? CmykStorage::Inverted : CmykStorage::Plain;
        return true;
    default:
        return false;
    }
}

int ChooseEighths(PictureSize fullSize, const MinimumPixelSize& minimumOutput)
{
    if (!minimumOutput)
        return 8;
    const PictureSize wanted = minimumOutput(fullSize);
    for (int eighths = 1; eighths < 8; ++eighths) {
        if (ScaledLength(fullSize.width, eighths) >= wanted.width &&
            ScaledLength(fullSize.height, eighths) >= wanted.height)
            return eighths;
    }
    return 8;
}

// The size the output is to be shrunk to, when it is one.
std::optional<PictureSize> ShrinkTarget(const JpegPixelsOptions& options, PictureSize fullSize, PictureSize output)
{
    if (!options.shrinkTo)
        return std::nullopt;
    const PictureSize target = options.shrinkTo(fullSize);
    if (target == output || !FitsShrink(output, target))
        return std::nullopt;
    return target;
}

PixelBuffer Decode(Decompressor& decompressor, const JpegPixelsOptions& options, PictureSize& fullSize)
{
    const MinimumPixelSize& minimumOutput = options.minimumOutput;
    const bool firstPassesEnough = options.firstPassesEnough;
    jpeg_decompress_struct& info = decompressor.info;
    if (!RunGuarded(decompressor, ReadHeader))
        return {};
    // libjpeg refuses sizes above 65500, so both fit an int.
    fullSize = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    if (!JpegPixelCountWithinLimit(info.image_width, info.image_height))
        return {};
    if (!ChooseOutputColourSpace(decompressor))
        return {};
    const int eighths = ChooseEighths(fullSize, minimumOutput);
    info.scale_num = static_cast<unsigned int>(eighths);
    info.scale_denom = 8;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    if (eighths == 1 && info.progressive_mode && !info.arith_code) {
        // At 1/8 scale a luma block becomes one pixel, made from its DC coefficient alone; chroma is
        // taken from its DC coefficients too.
        decompressor.stopAfterDc = true;
        info.buffered_image = TRUE;
        info.do_block_smoothing = FALSE;
    } else if (eighths < 8 && info.progressive_mode && !info.arith_code && firstPassesEnough) {
        // At M/8 scale a block becomes M x M pixels, made from the coefficients of its top-left
        // M x M square: the scans that bring those in once are read, the refinements after them not.
        decompressor.firstPassSquare = eighths;
        info.buffered_image = TRUE;
        info.do_block_smoothing = FALSE;
    }
    if (!RunGuarded(decompressor, CalculateOutputSize))
        return {};
    const PictureSize output{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
    const std::optional<PictureSize> shrinkTarget = ShrinkTarget(options, fullSize, output);
    DcPicture dcPicture;
    if (decompressor.stopAfterDc && decompressor.ownDcDecoder && DescribeForDcDecoder(decompressor, dcPicture)) {
        PixelBuffer decoded = DecodeDcScans(decompressor, dcPicture);
        return shrinkTarget && !decoded.IsEmpty() ? ShrinkByAreas(decoded, *shrinkTarget) : decoded;
    }
    if (decompressor.stopAfterDc && !StartFilteringAcScans(decompressor))
        return {};
    if (decompressor.firstPassSquare > 0) {
        // Where the walk of the rest of the file puts what it lets through.
        decompressor.walked.reset(new (std::nothrow) JOCTET[kChunkBytes + kFilterSlack]);
        if (!decompressor.walked)
            return {};
    }
    const std::int64_t outputBytes = BitmapBytes(info.output_width, info.output_height);
    if (outputBytes > kMaxBitmapBytes)
        return {};
    if (decompressor.memoryLimit < kMaxBitmapBytes) {
        // A bounded decode: the bitmap counts against the limit too.
        if (outputBytes >= decompressor.memoryLimit)
            return {};
        info.mem->max_memory_to_use = static_cast<long>(decompressor.memoryLimit - outputBytes);
    }

    decompressor.outputWidth = info.output_width;
    decompressor.outputHeight = info.output_height;
    if (shrinkTarget) {
        // The output's rows go through a strip of a few rows into the shrink.
        AreaShrinker shrinker(output, *shrinkTarget);
        const PixelBuffer strip = PixelBuffer::Allocate(output.width, kRowsPerRead);
        if (!shrinker.Ready() || strip.IsEmpty())
            return {};
        decompressor.output = reinterpret_cast<std::uint8_t*>(strip.pixels);
        decompressor.outputStride = static_cast<std::size_t>(strip.stride) * 4;
        decompressor.shrinker = &shrinker;
        const bool decoded = RunGuarded(decompressor, Decompress);
        decompressor.shrinker = nullptr;
        return decoded ? shrinker.Finish() : PixelBuffer();
    }
    PixelBuffer image = PixelBuffer::Allocate(output.width, output.height);
    if (image.IsEmpty())
        return {};
    decompressor.output = reinterpret_cast<std::uint8_t*>(image.pixels);
    decompressor.outputStride = static_cast<std::size_t>(image.stride) * 4;
    if (!RunGuarded(decompressor, Decompress))
        return {};
    return image;
}

JpegPixelsResult Run(Decompressor& decompressor, const JpegPixelsOptions& options)
{
    JpegPixelsResult result;
    decompressor.memoryLimit = std::min(options.memoryLimit, kMaxBitmapBytes);
    decompressor.ownDcDecoder = options.ownDcDecoder;
    decompressor.keepCmyk = options.keepCmyk;
    // libjpeg reports its own allocation failures through the error exit; what C++ allocates around
    // it fails the picture too.
    try {
        result.pixels = Decode(decompressor, options, result.fullSize);
    } catch (const std::bad_alloc&) {
        result.pixels = PixelBuffer();
    }
    result.warningCount = decompressor.warningCount;
    result.fromDcDecoder = decompressor.fromDcDecoder && !result.pixels.IsEmpty();
    result.cmyk = decompressor.keepCmyk && decompressor.cmyk != CmykStorage::None;
    result.cmykInverted = result.cmyk && decompressor.cmyk == CmykStorage::Inverted;
    result.grey = decompressor.info.jpeg_color_space == JCS_GRAYSCALE;
    result.dcDataEnd = result.fromDcDecoder ? decompressor.dcDataEnd : 0;
    return result;
}

}  // namespace

JpegPixelsResult DecodeJpegPixels(std::span<const std::uint8_t> data, const JpegPixelsOptions& options)
{
    if (!StartsLikeJpeg(data))
        return {};
    {
        Decompressor decompressor;
        decompressor.data = data;
        JpegPixelsResult result = Run(decompressor, options);
        if (!decompressor.leftToGeneral)
            return result;
    }
    JpegPixelsOptions general = options;
    general.ownDcDecoder = false;
    general.firstPassesEnough = false;
    Decompressor decompressor;
    decompressor.data = data;
    return Run(decompressor, general);
}

JpegPixelsResult DecodeJpegPixels(ByteSource& source, const JpegPixelsOptions& options)
{
    const std::string start = PeekBytes(source, 2);
    if (start.size() < 2 || static_cast<std::uint8_t>(start[0]) != 0xFF || static_cast<std::uint8_t>(start[1]) != 0xD8)
        return {};
    const std::int64_t startPosition = source.Position();
    JpegPixelsOptions general = options;
    for (;;) {
        Decompressor decompressor;
        decompressor.device = &source;
        decompressor.deviceStart = startPosition;
        decompressor.chunk.reset(new (std::nothrow) JOCTET[kChunkBytes]);
        if (!decompressor.chunk)
            return {};
        JpegPixelsResult result = Run(decompressor, general);
        if (!decompressor.leftToGeneral)
            return result;
        // The file again from its start, all of it through libjpeg.
        if (!source.Seek(startPosition))
            return {};
        general.ownDcDecoder = false;
        general.firstPassesEnough = false;
    }
}

}  // namespace platform
