// The JPEG decoder: one libjpeg decompressor per call, owned so that every exit path (the error
// exit's longjmp included) releases it. Output is always RGB32 (0xffRRGGBB): greyscale is expanded,
// CMYK and YCCK (Adobe, inverted) are converted. Baseline, progressive and arithmetic-coded files
// decode. Limits are checked from the header, before any large allocation: a picture of more than
// kMaxJpegPixels pixels, or an output bitmap of more than kMaxBitmapBytes bytes, fails at once, and so
// does a progressive file of more than kMaxProgressiveScans scans or whose scans cover more than
// kMaxScanPasses passes over the picture (plus kFreeScannedBlocks). A damaged file either fails (an
// error, or data that ends before the picture is complete) or decodes with libjpeg's warnings. Data
// that is complete but lacks only its end-of-image marker decodes; an arithmetic-coded file cannot be
// told apart from one cut short there, so it needs its end marker. A progressive picture decoded at
// 1/8 scale needs only its DC coefficients: decoding stops once their scans are in. For most such
// files the program's own DC decoder reads them (see jpeg_dc_decoder.h); the rest, and every file it
// does not take whole, libjpeg decodes from the start. At the other reduced scales a progressive file
// may, when asked (firstPassesEnough), be read only up to the scans that scale's output is made from.
//
// A file is read in chunks through a source of its own, never whole. Every allocation is checked,
// against the memory limit too: what libjpeg allocates and the output bitmap together stay within it.
// Thread-safe: it keeps no state between calls. It links libjpeg and nothing of the widget toolkit:
// the picture comes out as the program's own PixelBuffer (codecs/qt/jpeg_decoder.h hands it on).
#pragma once

#include "codecs/byte_source.h"
#include "codecs/jpeg_limits.h"
#include "codecs/pixel_buffer.h"

#include <cstdint>
#include <functional>
#include <span>

namespace platform {

struct JpegPixelsResult {
    PixelBuffer pixels;          // empty on failure; 0xffRRGGBB words otherwise
    PictureSize fullSize;        // the picture's own size from its header (also set when decoding failed later)
    int warningCount = 0;        // libjpeg's warnings about damaged data that it decoded past
    bool fromDcDecoder = false;  // the program's own DC decoder made the picture
    // With fromDcDecoder: the offset in the file, from where the decode started, at which the data of
    // the last DC scan ends. Nothing behind it was read.
    std::int64_t dcDataEnd = 0;
    // With keepCmyk, a CMYK or YCCK picture: its pixels hold ink bytes, inverted (255 - ink, Adobe's
    // storage) where cmykInverted.
    bool cmyk = false;
    bool cmykInverted = false;
    bool grey = false;  // the picture has one component (its pixels have R = G = B)
};

// Given the picture's full size, the smallest output size wanted. The decoder then uses the smallest
// of libjpeg's scales (M/8, M = 1..8) whose output is at least that large in both directions. An
// empty function, or a size not smaller than the picture, decodes at full size.
using MinimumPixelSize = std::function<PictureSize(PictureSize fullSize)>;

struct JpegPixelsOptions {
    MinimumPixelSize minimumOutput;
    // libjpeg's own memory and the output bitmap together; kMaxBitmapBytes is the full-size limit.
    std::int64_t memoryLimit = kMaxBitmapBytes;
    // At 1/8 scale a progressive file's DC scans go through the program's own decoder (DecodeJpegDc),
    // which leaves what it does not take to libjpeg; false decodes with libjpeg alone.
    bool ownDcDecoder = true;
    // A progressive file at a reduced scale above 1/8 (M/8, M = 2..7): read only the scans that bring
    // in once each coefficient of the top-left M x M square of every block, which that scale's output
    // is made from, and stop before the refinements and the higher coefficients. The picture is then
    // close to the full decode at that scale, not the same. The rest of the file is walked, not
    // decoded, for the scan limits; a file whose data ends before its end-of-image marker is decoded
    // again with every scan, so that it stands or fails as it does without this. False reads every
    // scan.
    bool firstPassesEnough = false;
    // CMYK and YCCK pictures come out as their ink bytes (C, M, Y, K in memory, as stored) instead of
    // converted, for a caller that converts them through a colour profile; see JpegPixelsResult.
    bool keepCmyk = false;
    // Given the picture's full size, a size to shrink the decoded output to by area-averaging
    // (AreaShrinker), no larger either way than the output: its rows are shrunk as libjpeg makes
    // them, a few at a time, so that the output at its decoded size is never held whole. The picture
    // then comes out at that size. Empty, or a size larger either way, keeps the output as decoded.
    std::function<PictureSize(PictureSize fullSize)> shrinkTo;
};

JpegPixelsResult DecodeJpegPixels(std::span<const std::uint8_t> data, const JpegPixelsOptions& options = {});
// Reads the picture from the source's current position on, in chunks.
JpegPixelsResult DecodeJpegPixels(ByteSource& source, const JpegPixelsOptions& options = {});

}  // namespace platform
