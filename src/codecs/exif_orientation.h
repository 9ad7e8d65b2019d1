// The EXIF orientation of a JPEG file: the value 1..8 of tag 0x0112 in the first IFD of its APP1
// "Exif" segment. 1 (stored upright) when the file has no such segment or tag, or when what it has is
// out of range or damaged. Reads only within the bytes given. Thread-safe.
//
// The values: 1 upright, 2 mirrored left-right, 3 turned 180 degrees, 4 mirrored top-bottom,
// 5 mirrored along the main diagonal, 6 to be turned 90 degrees clockwise, 7 mirrored along the other
// diagonal, 8 to be turned 90 degrees anticlockwise.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

int ReadExifOrientation(std::span<const std::uint8_t> jpeg);

}  // namespace platform
