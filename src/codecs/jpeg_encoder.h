// The gallery's JPEG encoder (libjpeg-turbo's compress API): baseline, 4:2:0, Huffman tables
// optimised off, a JFIF header and no other marker, so no metadata of any kind is written.
// One compressor per call, owned so that libjpeg's error exit releases it. Thread-safe.
#pragma once

#include "codecs/pixel_buffer.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace platform {

// The JPEG file's bytes, or nothing when the buffer is empty, libjpeg fails (memory) or a stop is
// requested (looked at between two rows of blocks).
std::optional<std::vector<std::uint8_t>> EncodeJpeg(const PixelBuffer& picture, int quality, std::stop_token stop = {});

}  // namespace platform
