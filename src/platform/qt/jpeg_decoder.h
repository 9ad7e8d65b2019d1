// The JPEG decoder: one libjpeg decompressor per call, owned so that every exit path (the error
// exit's longjmp included) releases it. Output is always RGB32 (0xffRRGGBB): greyscale is expanded,
// CMYK and YCCK (Adobe, inverted) are converted. Baseline, progressive and arithmetic-coded files
// decode. Limits are checked from the header, before any large allocation: a picture of more than
// kMaxJpegPixels pixels, or an output bitmap of more than kMaxBitmapBytes bytes, fails at once, and so
// does a progressive file of more than kMaxProgressiveScans scans or whose scans cover more than
// kMaxScanPasses passes over the picture (plus kFreeScannedBlocks). A damaged file either fails (an
// error, or data that ends before the picture is complete) or decodes with libjpeg's warnings.
// Thread-safe: it keeps no state between calls.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <span>

namespace platform {

inline constexpr std::int64_t kMaxJpegPixels = 500'000'000;
inline constexpr std::int64_t kMaxBitmapBytes = std::int64_t{1} << 30;
inline constexpr int kMaxProgressiveScans = 500;
// The blocks that all scans of a picture cover together may be at most this many passes over the
// picture, plus kFreeScannedBlocks for small pictures with many scans. An encoder's progression
// takes about six passes.
inline constexpr std::int64_t kMaxScanPasses = 16;
inline constexpr std::int64_t kFreeScannedBlocks = std::int64_t{1} << 22;

struct JpegDecodeResult {
    QImage image;          // null on failure; Format_RGB32 otherwise
    QSize fullSize;        // the picture's own size from its header (also set when decoding failed later)
    int warningCount = 0;  // libjpeg's warnings about damaged data that it decoded past
};

// Given the picture's full size, the smallest output size wanted. The decoder then uses the smallest
// of libjpeg's scales (M/8, M = 1..8) whose output is at least that large in both directions. An
// empty function, or a size not smaller than the picture, decodes at full size.
using MinimumOutputSize = std::function<QSize(QSize fullSize)>;

JpegDecodeResult DecodeJpeg(std::span<const std::uint8_t> data,
                            const MinimumOutputSize& minimumOutput = {});

}  // namespace platform
