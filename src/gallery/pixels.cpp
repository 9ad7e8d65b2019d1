#include "gallery/pixels.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace gallery {
namespace {

using platform::PixelBuffer;

// Weights of one target pixel over the source pixels it covers, in units of 1 / 2^shift, summing to
// 2^shift exactly: 8 bits down (so that the sums of bytes fit 16-bit lanes), 14 bits across.
constexpr int kRowWeightShift = 8;
constexpr int kWeightShift = 14;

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
Spans MakeSpans(int sourceLength, int targetLength, int shift)
{
    const std::uint32_t kWeightOne = 1u << shift;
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

// One row across: each target pixel's four bytes the weighted sum of the source pixels it covers.
// Spans have at most `Taps` pixels (shorter ones are padded with zero weights), so the inner loops
// have a fixed length.
// Taps 0: any length, each span its own.
template <int Taps>
void ShrinkRowAcrossWith(const std::uint16_t* row, const Spans& columns, const std::vector<std::uint32_t>& padded,
                         int width, std::uint8_t* out)
{
    constexpr std::uint32_t kHalf = 1u << (kWeightShift + 8 - 1);
    for (int x = 0; x < width; ++x) {
        const Span& span = columns.spans[static_cast<std::size_t>(x)];
        const std::uint32_t* w =
            Taps ? padded.data() + static_cast<std::size_t>(x) * Taps : columns.weights.data() + span.weightsAt;
        const std::uint16_t* pixel = row + static_cast<std::size_t>(span.first) * 4;
        const int count = Taps ? Taps : span.count;
        std::uint32_t channel[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 4; ++c)
                channel[c] += pixel[4 * k + c] * w[k];
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] =
                static_cast<std::uint8_t>(std::min<std::uint32_t>((channel[c] + kHalf) >> (kWeightShift + 8), 255));
    }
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
    const Spans columns = MakeSpans(source.width, width, kWeightShift);
    const Spans rows = MakeSpans(source.height, height, kRowWeightShift);

    // Each target row is first the weighted sum of its source rows, taken over the pixels' four
    // bytes alike (loops the compiler turns into vector code), then shrunk across. The bytes of a
    // pixel word lie in memory as the platform's byte order puts them; every byte is averaged on its
    // own, so the order does not matter and the fourth (always 0xff) stays 0xff.
    const auto sourceBytes = static_cast<std::size_t>(source.width) * 4;
    int taps = 1;
    for (const Span& span : columns.spans)
        taps = std::max(taps, span.count);
    std::vector<std::uint32_t> padded(static_cast<std::size_t>(width) * static_cast<std::size_t>(taps), 0);
    for (int x = 0; x < width; ++x) {
        const Span& span = columns.spans[static_cast<std::size_t>(x)];
        std::copy_n(columns.weights.begin() + span.weightsAt, span.count,
                    padded.begin() + static_cast<std::ptrdiff_t>(x) * taps);
    }
    // The padding lets the last spans read past the row's end with zero weights.
    const std::size_t rowLength = sourceBytes + static_cast<std::size_t>(taps) * 4;
    std::unique_ptr<std::uint16_t[]> scaled(new (std::nothrow) std::uint16_t[rowLength]());
    PixelBuffer target = PixelBuffer::Allocate(width, height);
    if (!scaled || target.IsEmpty())
        return {};
    const auto across = [&](const std::uint16_t* row, std::uint8_t* out) {
        // clang-format off
        switch (taps) {
        case 1: return ShrinkRowAcrossWith<1>(row, columns, padded, width, out);
        case 2: return ShrinkRowAcrossWith<2>(row, columns, padded, width, out);
        case 3: return ShrinkRowAcrossWith<3>(row, columns, padded, width, out);
        case 4: return ShrinkRowAcrossWith<4>(row, columns, padded, width, out);
        case 5: return ShrinkRowAcrossWith<5>(row, columns, padded, width, out);
        default: return ShrinkRowAcrossWith<0>(row, columns, padded, width, out);
        }
        // clang-format on
    };

    for (int y = 0; y < height; ++y) {
        const Span& span = rows.spans[static_cast<std::size_t>(y)];
        const std::uint32_t* weight = rows.weights.data() + span.weightsAt;
        // value * 2^8 in 16 bits: at most 255 * 256
        std::uint16_t* row = scaled.get();
        {
            const auto* in = reinterpret_cast<const std::uint8_t*>(source.Row(span.first));
            const auto w = static_cast<std::uint16_t>(weight[0]);
            for (std::size_t i = 0; i < sourceBytes; ++i)
                row[i] = static_cast<std::uint16_t>(in[i] * w);
        }
        for (int k = 1; k < span.count; ++k) {
            const auto* in = reinterpret_cast<const std::uint8_t*>(source.Row(span.first + k));
            const auto w = static_cast<std::uint16_t>(weight[k]);
            for (std::size_t i = 0; i < sourceBytes; ++i)
                row[i] = static_cast<std::uint16_t>(row[i] + in[i] * w);
        }

        across(row, reinterpret_cast<std::uint8_t*>(target.Row(y)));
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
            // clang-format off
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
            // clang-format on
            out[x] = source.Row(sy)[sx];
        }
    }
    return target;
}

}  // namespace gallery
