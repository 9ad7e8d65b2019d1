// What every part of the JPEG decoder shares: the markers it looks for, the end of the data it hands
// libjpeg, and the size of an output bitmap. Inside the JPEG decoder only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <span>

#include <jpeglib.h>

namespace platform::jpeg {

// What a source hands libjpeg when the data has ended: an end-of-image marker, as libjpeg's own
// sources do, so that it ends where the data does. One object, since sources compare addresses with it.
inline constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
inline constexpr JOCTET kStartOfScan = 0xDA;

inline bool IsRestartMarker(int marker) { return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7; }

inline bool StartsLikeJpeg(std::span<const std::uint8_t> data)
{
    return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

inline std::int64_t BitmapBytes(std::int64_t width, std::int64_t height)
{
    return width * height * 4;  // RGB32
}

}  // namespace platform::jpeg
