// A plain picture in memory for the gallery: width x height pixels, each one 32-bit word 0xffRRGGBB,
// rows stride words apart. The buffer owns its pixels through a shared owner, so a decoder can hand
// over the memory it decoded into without a copy; copies of a PixelBuffer share the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// A picture's width and height in pixels.
struct PictureSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;  // in pixels
    std::uint32_t* pixels = nullptr;
    std::shared_ptr<void> owner;

    bool IsEmpty() const { return pixels == nullptr || width <= 0 || height <= 0; }
    PictureSize Size() const { return {width, height}; }
    std::uint32_t* Row(int y) { return pixels + y * stride; }
    const std::uint32_t* Row(int y) const { return pixels + y * stride; }

    // A new buffer of its own; empty when the size is not positive or memory runs out.
    static PixelBuffer Allocate(int width, int height);
};

constexpr int RedOfPixel(std::uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xff); }
constexpr int GreenOfPixel(std::uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xff); }
constexpr int BlueOfPixel(std::uint32_t pixel) { return static_cast<int>(pixel & 0xff); }
constexpr std::uint32_t MakePixel(int red, int green, int blue)
{
    return 0xff000000u | (static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(green) << 8) |
           static_cast<std::uint32_t>(blue);
}

}  // namespace platform
