// The limits of the JPEG decoder, for the decoder as it reads and for a check of a file's markers
// before its coefficients go elsewhere (a lossless copy). No state; thread-safe.
#pragma once

#include <cstdint>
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
// What a reduced decode (a preview, a thumbnail) may take beyond the idle program, whatever the file
// claims; a picture that would need more fails.
inline constexpr std::int64_t kMaxReducedDecodeBytes = std::int64_t{256} << 20;

// The limits above as one rule, for the decoder as it reads and for a check of a file's markers.
// A picture's size: at most kMaxJpegPixels pixels and, whole, at most kMaxBitmapBytes of bitmap.
bool JpegSizeWithinLimits(std::int64_t width, std::int64_t height);
// The pixel count alone, for a decode at a reduced scale, whose bitmap is smaller.
inline bool JpegPixelCountWithinLimit(std::int64_t width, std::int64_t height)
{
    return width * height <= kMaxJpegPixels;
}
// The scans read so far: their number, and the blocks they cover together against the blocks of
// the picture's components.
bool JpegScansWithinLimits(std::int64_t scans, std::int64_t scannedBlocks, std::int64_t pictureBlocks);

enum class JpegLimitCheck {
    Within,      // the frame and every scan found are within the limits of a full decode
    Beyond,      // the picture is larger, or its scans are more or cover more, than a full decode takes
    Unreadable,  // no frame header or scan could be told from the markers; only a decode can judge
};
// Walks the file's markers, skipping its entropy-coded data, and applies the limits a full decode
// enforces, without decoding: the frame header's size and sampling, and each scan's components, whose
// blocks are counted as the decoder counts them. Reads the data once, allocates nothing. For a file
// that goes on to something other than this decoder (a lossless copy of its coefficients), so that it
// costs no more than a decode would be let cost.
JpegLimitCheck CheckJpegLimits(std::span<const std::uint8_t> data);

}  // namespace platform
