// A lossless copy of a JPEG file's coefficients through TurboJPEG's transform API, with every marker
// but the frame's own dropped (no EXIF, no GPS, no comments) and an EXIF orientation applied by the
// matching lossless transform. A rotation or mirror only stays lossless when it moves whole blocks;
// otherwise, and for colour spaces a browser may not show faithfully (CMYK, YCCK), the caller is told
// to re-encode. Thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

enum class LosslessCopyStatus { Copied, NeedsReencoding, Failed };

struct LosslessCopyResult {
    LosslessCopyStatus status = LosslessCopyStatus::Failed;
    std::vector<std::uint8_t> bytes;  // the new file when Copied
    int width = 0;                    // its size, after the orientation
    int height = 0;
};

LosslessCopyResult CopyJpegLossless(std::span<const std::uint8_t> jpeg, int exifOrientation);

}  // namespace platform
