/*
 * Allocates tightly packed pixels, left uninitialised, which the buffer's shared owner frees.
 */
#include "codecs/pixel_buffer.h"

#include <new>

namespace platform {

PixelBuffer PixelBuffer::Allocate(int width, int height)
{
    PixelBuffer buffer;
    if (width <= 0 || height <= 0)
        return buffer;
    // Widened before multiplying: 50000 x 50000 overflows an int.
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::shared_ptr<std::uint32_t[]> storage(new (std::nothrow) std::uint32_t[count]);
    if (!storage)
        return buffer;
    buffer.width = width;
    buffer.height = height;
    buffer.stride = width;
    // Read before the move below empties storage.
    buffer.pixels = storage.get();
    buffer.owner = std::move(storage);
    return buffer;
}

}  // namespace platform
