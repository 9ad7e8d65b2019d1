#include "gallery/pixels.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace gallery {
namespace {

using platform::PixelBuffer;

// Weights of one target pixel over the source pixels it covers, in units of 1/kWeightOne, summing
// to kWeightOne exactly.
constexpr int kWeightShift = 14;
constexpr std::uint32_t kWeightOne = 1u << kWeightShift;

struct Span {
    int first = 0;
    int count = 0;
    int weightsAt = 0;  // index of its first weight in the weight table
};

struct Spans {
    std::vector<Span> spans;
    std::vector<std::uint32_t> weights;
};

// Target pixel t covers the source interval [t * ratio, (t + 1) * ratio), ratio = source / target.
// Coordinates are kept in units of 1 / target so that the arithmetic is exact.
Spans MakeSpans(int sourceLength, int targetLength)
{
    Spans result;
    result.spans.resize(static_cast<std::size_t>(targetLength));
    const std::int64_t total = sourceLength;  // the length of one target pixel, in 1/target units
    for (int target = 0; target < targetLength; ++target) {
        const std::int64_t start = std::int64_t{target} * sourceLength;  // in 1/target units
        const std::int64_t end = start + total;
        const int first = static_cast<int>(start / targetLength);
        const int last = static_cast<int>((end - 1) / targetLength);
        Span& span = result.spans[static_cast<std::size_t>(target)];
        span.first = first;
        span.count = last - first + 1;
        span.weightsAt = static_cast<int>(result.weights.size());
        std::uint32_t sum = 0;
        for (int source = first; source <= last; ++source) {
            const std::int64_t from = std::max(start, std::int64_t{source} * targetLength);
            const std::int64_t to = std::min(end, std::int64_t{source + 1} * targetLength);
            const auto weight = static_cast<std::uint32_t>((to - from) * kWeightOne / total);
            result.weights.push_back(weight);
            sum += weight;
        }
        // Rounding leaves the sum a little short; the largest share takes the rest.
        std::uint32_t* weights = result.weights.data() + span.weightsAt;
        std::uint32_t* biggest = std::max_element(weights, weights + span.count);
        *biggest += kWeightOne - sum;
    }
    return result;
}

}  // namespace

PixelBuffer ShrinkByAreaAverage(const PixelBuffer& source, int width, int height)
{
    if (source.IsEmpty() || width <= 0 || height <= 0)
        return {};
    width = std::min(width, source.width);
    height = std::min(height, source.height);
    if (width == source.width && height == source.height)
        return source;
    const Spans columns = MakeSpans(source.width, width);
    const Spans rows = MakeSpans(source.height, height);

    // Rows are first shrunk across into 8.8 fixed-point channels, then down; the rows between hold
    // only the source rows one target row needs.
    const auto rowLength = static_cast<std::size_t>(width) * 3;
    std::unique_ptr<std::uint16_t[]> across(new (std::nothrow) std::uint16_t[rowLength * static_cast<std::size_t>(source.height)]);
    std::unique_ptr<std::uint32_t[]> sums(new (std::nothrow) std::uint32_t[rowLength]);
    PixelBuffer target = PixelBuffer::Allocate(width, height);
    if (!across || !sums || target.IsEmpty())
        return {};

    const bool sameWidth = width == source.width;
    for (int y = 0; y < source.height; ++y) {
        const std::uint32_t* in = source.Row(y);
        std::uint16_t* out = across.get() + rowLength * static_cast<std::size_t>(y);
        if (sameWidth) {
            for (int x = 0; x < width; ++x) {
                out[3 * x] = static_cast<std::uint16_t>(((in[x] >> 16) & 0xff) << 8);
                out[3 * x + 1] = static_cast<std::uint16_t>(((in[x] >> 8) & 0xff) << 8);
                out[3 * x + 2] = static_cast<std::uint16_t>((in[x] & 0xff) << 8);
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const Span& span = columns.spans[static_cast<std::size_t>(x)];
            const std::uint32_t* weight = columns.weights.data() + span.weightsAt;
            const std::uint32_t* pixel = in + span.first;
            std::uint32_t red = 0, green = 0, blue = 0;
            for (int k = 0; k < span.count; ++k) {
                const std::uint32_t value = pixel[k];
                red += ((value >> 16) & 0xff) * weight[k];
                green += ((value >> 8) & 0xff) * weight[k];
                blue += (value & 0xff) * weight[k];
            }
            // value * 2^14 down to value * 2^8, rounded
            out[3 * x] = static_cast<std::uint16_t>((red + 32) >> 6);
            out[3 * x + 1] = static_cast<std::uint16_t>((green + 32) >> 6);
            out[3 * x + 2] = static_cast<std::uint16_t>((blue + 32) >> 6);
        }
    }

    for (int y = 0; y < height; ++y) {
        const Span& span = rows.spans[static_cast<std::size_t>(y)];
        const std::uint32_t* weight = rows.weights.data() + span.weightsAt;
        std::fill(sums.get(), sums.get() + rowLength, 0u);
        for (int k = 0; k < span.count; ++k) {
            const std::uint16_t* in = across.get() + rowLength * static_cast<std::size_t>(span.first + k);
            const std::uint32_t w = weight[k];
            for (std::size_t i = 0; i < rowLength; ++i)
                sums[i] += in[i] * w;
        }
        std::uint32_t* out = target.Row(y);
        constexpr std::uint32_t kHalf = 1u << (kWeightShift + 8 - 1);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t red = (sums[3 * x] + kHalf) >> (kWeightShift + 8);
            const std::uint32_t green = (sums[3 * x + 1] + kHalf) >> (kWeightShift + 8);
            const std::uint32_t blue = (sums[3 * x + 2] + kHalf) >> (kWeightShift + 8);
            out[x] = 0xff000000u | std::min(red, 255u) << 16 | std::min(green, 255u) << 8 | std::min(blue, 255u);
        }
    }
    return target;
}

PixelBuffer ApplyOrientation(const PixelBuffer& source, int orientation)
{
    if (source.IsEmpty() || orientation < 2 || orientation > 8)
        return source;
    const bool swap = SwapsSides(orientation);
    const int width = swap ? source.height : source.width;
    const int height = swap ? source.width : source.height;
    PixelBuffer target = PixelBuffer::Allocate(width, height);
    if (target.IsEmpty())
        return {};
    const int lastX = source.width - 1;
    const int lastY = source.height - 1;
    // For each target pixel (x, y), the source pixel that lands there.
    for (int y = 0; y < height; ++y) {
        std::uint32_t* out = target.Row(y);
        for (int x = 0; x < width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = lastX - x; break;
            case 3: sx = lastX - x; sy = lastY - y; break;
            case 4: sy = lastY - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = lastY - x; break;
            case 7: sx = lastX - y; sy = lastY - x; break;
            case 8: sx = lastX - y; sy = x; break;
            default: break;
            }
            out[x] = source.Row(sy)[sx];
        }
    }
    return target;
}

}  // namespace gallery
