// A lossless copy of a JPEG file's coefficients through TurboJPEG's transform API, with every marker
// but the frame's own dropped (no EXIF, no GPS, no comments) and an EXIF orientation applied by the
// matching lossless transform. A rotation or mirror only stays lossless when it moves whole blocks;
// otherwise, and for colour spaces a browser may not show faithfully (CMYK, YCCK), the caller is told
// to re-encode. The copy reads every scan at full size, so a file must first keep to the limits of
// a full decode (the decoder's own rule, checked on its markers): beyond them it is too large, and a
// file whose markers that check cannot follow is left to the decoder to judge. Thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

namespace platform {

enum class LosslessCopyStatus { Copied, NeedsReencoding, TooLarge, Failed, Stopped };

struct LosslessCopyResult {
    LosslessCopyStatus status = LosslessCopyStatus::Failed;
    std::vector<std::uint8_t> bytes;  // the new file when Copied
    int width = 0;                    // its size, after the orientation
    int height = 0;
};

// A stop request ends the copy soon (Stopped): without a turn between any two rows of blocks, with a
// turn once every block has been read.
LosslessCopyResult CopyJpegLossless(std::span<const std::uint8_t> jpeg, int exifOrientation, std::stop_token stop = {});

// True when the copy would be refused as too large: the check it starts with, on its own, for a caller
// that decodes the file before it copies it.
bool TooLargeForLosslessCopy(std::span<const std::uint8_t> jpeg);

}  // namespace platform
