// The gallery's JPEG encoder (libjpeg-turbo's compress API): baseline, Huffman tables optimised
// off, a JFIF header and no other marker, so no metadata of any kind is written.
// One compressor per call, owned so that libjpeg's error exit releases it. Thread-safe.
#pragma once

#include "codecs/pixel_buffer.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace platform {

// How the pixels are turned into coefficients. Compact: colour at half resolution both ways (4:2:0)
// and libjpeg's standard tables, for what is shown smaller than its pixels (2x versions, thumbnails)
// or kept for download. Fine: colour at full resolution and quantisation steps that grow only
// slowly with frequency, for the picture a screen shows pixel for pixel; at the same quality it is
// closer to the pixels given for about a fifth more bytes (sharp colour edges, fine texture).
enum class JpegFidelity { Compact, Fine };

// The JPEG file's bytes, or nothing when the buffer is empty, libjpeg fails (memory) or a stop is
// requested (looked at between two rows of blocks). The quality (1-100) scales the tables as
// libjpeg's own quality does.
std::optional<std::vector<std::uint8_t>> EncodeJpeg(const PixelBuffer& picture, int quality, std::stop_token stop = {},
                                                    JpegFidelity fidelity = JpegFidelity::Compact);

}  // namespace platform
