// Decoding a picture file's bytes for the gallery. The first bytes pick the decoder: FF D8 JPEG
// (the program's JPEG decoder, at the smallest of libjpeg's scales that still gives at least the size
// asked for), "BM" a bitmap (the program's bitmap path), 89 "PNG" a PNG (Qt's PNG reader; only the
// gallery reads PNG). Anything else fails. The result is always opaque sRGB: a picture's embedded ICC
// profile (JPEG, PNG) converts its colours, CMYK without one goes through a stock print profile, and
// the transparent parts of a PNG or of a bitmap with an alpha mask are laid over the background
// colour given. Under a stop token, the bytes are read in chunks and every read fails once a stop
// is asked for, so that a decode ends at its next chunk. Thread-safe: any number of workers may
// decode at once.
#pragma once

#include "codecs/picture_format.h"
#include "codecs/pixel_buffer.h"

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>

namespace platform {

struct GalleryDecodeResult {
    PixelBuffer pixels;  // empty on failure
    int fullWidth = 0;   // the picture's own size, as stored (before any EXIF orientation)
    int fullHeight = 0;
    PictureFormat format = PictureFormat::Unknown;
    std::string failure;   // a short reason in English when pixels is empty
    bool stopped = false;  // it failed because a stop was asked for, not because of the picture
};

struct DecodeSize {
    int width = 0;
    int height = 0;
};

// Given the picture's full size, the smallest size wanted. JPEG decodes at a reduced scale that is at
// least that large in both directions; bitmaps and PNG always decode whole. An empty function decodes
// at full size.
using MinimumDecodeSize = std::function<DecodeSize(DecodeSize fullSize)>;

// What a picture's header says, read without decoding: enough to tell what its decode will need.
// width and height are 0 when the header cannot be read.
struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    int width = 0;  // as stored
    int height = 0;
    bool progressive = false;           // JPEG: a progressive frame, whose decode keeps every coefficient
    std::int64_t coefficientBytes = 0;  // JPEG: all its components' coefficients, as libjpeg holds them
    int components = 0;                 // JPEG: 1 grey, 3 colour, 4 CMYK or YCCK
    int mcuWidth = 0;                   // JPEG: the pixels of one unit of blocks of all components
    int mcuHeight = 0;
};
PictureHeader ReadPictureHeader(std::span<const std::uint8_t> bytes);

// PNG pictures above this many pixels are refused before any pixel is allocated.
inline constexpr std::int64_t kMaxPngPixels = 200'000'000;

GalleryDecodeResult DecodePictureForGallery(std::span<const std::uint8_t> bytes,
                                            const MinimumDecodeSize& minimumSize = {}, std::stop_token stop = {},
                                            std::uint32_t background = 0xffffffffu);

// Lays 0xAARRGGBB pixels (not premultiplied) over an opaque background colour, as a browser
// would on a page of that colour; the result is opaque.
void LayOver(PixelBuffer& pixels, std::uint32_t background);

}  // namespace platform
