// Numbers and values that cross the platform boundary. Gadgets, images and fonts are named by small
// integers that the program chooses; colours are one integer r + 256 g + 65536 b, summed without
// masking, of which the toolkits take the low three bytes apart when they paint.
#pragma once

#include <cstdint>

namespace platform {

using GadgetId = int;
using ImageId = int;
using FontId = int;
using ColourValue = std::int32_t;

// The codes of the gadget toolkit's events.
inline constexpr int kGadgetEvent = 13100;
inline constexpr int kCloseRequest = 16;
inline constexpr int kOtherEvent = 512;
inline constexpr int kNoEvent = 0;
// Codes from here on are the program's own, posted with PostEvent.
inline constexpr int kFirstProgramEvent = 0x8000;

class NativeImage;  // an image slot's picture; only the platform layer looks inside
class NativeFont;   // a loaded font; only the platform layer looks inside

// Handles are valid until their slot is replaced or emptied; 0 (nullptr) stands for "none".
using ImageHandle = const NativeImage*;
using FontHandle = const NativeFont*;

constexpr int RedOf(ColourValue colour) { return colour & 0xff; }
constexpr int GreenOf(ColourValue colour) { return (colour >> 8) & 0xff; }
constexpr int BlueOf(ColourValue colour) { return (colour >> 16) & 0xff; }

// Plain 32-bit summing: a component outside 0..255 carries into (or borrows from) its neighbour.
// The sum is done in unsigned arithmetic so that a wild component wraps instead of overflowing.
constexpr ColourValue MakeColour(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    return static_cast<ColourValue>(static_cast<std::uint32_t>(red) + static_cast<std::uint32_t>(green) * 256u +
                                    static_cast<std::uint32_t>(blue) * 65536u);
}

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom lie just outside
};

struct ScreenPoint {
    int x = 0, y = 0;
};

// The left and top edges are inside, the right and bottom edges outside.
constexpr bool Contains(const ScreenRect& rect, const ScreenPoint& point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace platform
