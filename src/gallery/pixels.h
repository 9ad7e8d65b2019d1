// Work on plain pixel buffers: shrinking (sharp, or by area averaging) and applying an EXIF
// orientation.
#pragma once

#include "codecs/pixel_buffer.h"

namespace gallery {

// The picture shrunk to width x height, each target pixel the exact area average of the source
// pixels it covers. Not for enlarging: a target side larger than the source's is taken as the
// source's. Empty when memory runs out.
platform::PixelBuffer ShrinkByAreaAverage(const platform::PixelBuffer& source, int width, int height);

// The picture shrunk to width x height in linear light (sRGB decoded, filtered, encoded again)
// with a Lanczos-3 filter, whose support widens with the ratio so that every source pixel counts.
// What the gallery's pictures are made with: fine lines keep their brightness and edges stay
// sharp. Not for enlarging: a target side larger than the source's is taken as the source's. Empty
// when memory runs out.
platform::PixelBuffer ShrinkSharp(const platform::PixelBuffer& source, int width, int height);

// The picture as it is meant to be seen under an EXIF orientation 1..8 (see
// codecs/exif_orientation.h); orientation 1 gives the source itself.
platform::PixelBuffer ApplyOrientation(const platform::PixelBuffer& source, int orientation);

// True when the orientation turns the picture by a quarter (its width and height swap).
constexpr bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace gallery
