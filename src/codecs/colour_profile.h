// Colours of the gallery's pictures: the ICC profile a picture file embeds, and the conversion of
// decoded pixels to sRGB through it (LittleCMS, relative colorimetric intent with black point
// compensation), so that a browser, which takes an untagged picture as sRGB, shows the colours the
// photographer saw. Thread-safe: every call makes its own transform.
#pragma once

#include "codecs/pixel_buffer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// A profile larger than this is not taken from a file.
inline constexpr std::size_t kMaxIccProfileBytes = std::size_t{4} << 20;

// The ICC profile of a JPEG's APP2 "ICC_PROFILE" segments, put together in the order of their
// sequence numbers; empty when there is none or the segments do not make one whole profile.
std::vector<std::uint8_t> IccProfileOfJpeg(std::span<const std::uint8_t> jpeg);
// The ICC profile of a PNG's iCCP chunk, inflated; empty when there is none or it cannot be read.
std::vector<std::uint8_t> IccProfileOfPng(std::span<const std::uint8_t> png);

// The JPEG file with the profile inserted as APP2 segments after its start (and after a JFIF APP0
// segment there); the file unchanged when the profile is empty, and empty when the file does not
// start as a JPEG.
std::vector<std::uint8_t> JpegWithIccProfile(std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> icc);

// How the decoded pixels hold their colours. Rgb and Grey are 0xffRRGGBB words (Grey with
// R = G = B); the CMYK kinds hold one byte of ink per channel in memory order C, M, Y, K, Inverted
// being Adobe's storage of 255 - ink.
enum class PixelColours { Rgb, Grey, Cmyk, InvertedCmyk };

// Converts the pixels in place to sRGB 0xffRRGGBB words through the profile. A profile that
// cannot be read, or that does not fit the pixels (an RGB profile for CMYK pixels), counts as none:
// RGB and grey pixels then stay as they are (taken as sRGB), CMYK pixels go through a stock CMYK
// profile (that of the system's print colours when it is installed, otherwise a plain
// ink-multiplication). Returns false when the profile was not used.
bool ConvertToSrgb(PixelBuffer& pixels, PixelColours colours, std::span<const std::uint8_t> icc);

// True when the profile is one that describes sRGB itself (its colorants and tone curves), so
// converting through it would change nothing.
bool IsSrgbProfile(std::span<const std::uint8_t> icc);

}  // namespace platform
