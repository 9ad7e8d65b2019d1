#include "gallery/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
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

namespace gallery {
namespace {

using platform::PixelBuffer;

// The hot loops, compiled twice on x86-64: for the processors of the last ten years (AVX2, FMA) and
// for any, chosen once when the program starts. The choice runs while the program is loaded, before
// a sanitizer's runtime is ready, so sanitizer builds have only the one for any processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define BILDKRANZ_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define BILDKRANZ_VECTOR_CLONES
#endif

constexpr double kLobes = 3.0;
// Steps of linear light in the table back to sRGB: fine enough that every one of the 256 levels
// near black has steps of its own.
constexpr int kLinearSteps = 16384;

struct ColourTables {
    float linear[256];
    std::uint8_t encoded[kLinearSteps + 1];
};

const ColourTables& Tables()
{
    static const ColourTables tables = [] {
        ColourTables made{};
        for (int level = 0; level < 256; ++level) {
            const double v = level / 255.0;
            made.linear[level] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        for (int step = 0; step <= kLinearSteps; ++step) {
            const double v = static_cast<double>(step) / kLinearSteps;
            const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            made.encoded[step] = static_cast<std::uint8_t>(std::clamp(std::lround(encoded * 255.0), 0L, 255L));
        }
        return made;
    }();
    return tables;
}

double Lanczos(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= kLobes)
        return 0.0;
    const double pix = std::numbers::pi * x;
    return kLobes * std::sin(pix) * std::sin(pix / kLobes) / (pix * pix);
}

// For every target position, the first of `taps` source positions and their weights (summing to
// one; zero where the filter does not reach), so that every inner loop has one length.
struct Filter {
    int taps = 0;
    std::vector<int> first;
    std::vector<float> weights;  // taps a target position
};

Filter MakeFilter(int sourceLength, int targetLength)
{
    const double scale = std::max(1.0, static_cast<double>(sourceLength) / targetLength);
    const double ratio = static_cast<double>(sourceLength) / targetLength;
    const double support = kLobes * scale;
    Filter filter;
    filter.taps = std::min(sourceLength, static_cast<int>(std::ceil(2 * support)) + 2);
    filter.first.resize(static_cast<std::size_t>(targetLength));
    filter.weights.assign(static_cast<std::size_t>(targetLength) * static_cast<std::size_t>(filter.taps), 0.0f);
    std::vector<double> weights;
    for (int target = 0; target < targetLength; ++target) {
        const double centre = (target + 0.5) * ratio;  // in source coordinates, pixel edges at integers
        const int low = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int high = std::min(sourceLength - 1, static_cast<int>(std::ceil(centre + support)));
        const int first = std::clamp(low, 0, sourceLength - filter.taps);
        weights.assign(static_cast<std::size_t>(filter.taps), 0.0);
        double sum = 0.0;
        for (int source = low; source <= high && source - first < filter.taps; ++source) {
            const double weight = Lanczos((source + 0.5 - centre) / scale);
            weights[static_cast<std::size_t>(source - first)] = weight;
            sum += weight;
        }
        filter.first[static_cast<std::size_t>(target)] = first;
        float* out = filter.weights.data() + static_cast<std::size_t>(target) * static_cast<std::size_t>(filter.taps);
        for (int k = 0; k < filter.taps; ++k)
            out[k] = static_cast<float>(weights[static_cast<std::size_t>(k)] / sum);
    }
    return filter;
}

// Floats a pixel in the rows of linear light: red, green, blue. A pixel is read as four floats
// (the fourth the next pixel's red, unused), so a row has one float more.
constexpr int kChannels = 3;

// One source row in linear light.
BILDKRANZ_VECTOR_CLONES
void LinearRow(const std::uint32_t* in, int width, const float* linear, float* out)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = in[x];
        out[kChannels * x] = linear[(pixel >> 16) & 0xff];
        out[kChannels * x + 1] = linear[(pixel >> 8) & 0xff];
        out[kChannels * x + 2] = linear[pixel & 0xff];
    }
}

// out = the weighted sum of the rows, over count floats.
BILDKRANZ_VECTOR_CLONES
void SumRows(const float* const* rows, const float* weights, int taps, std::size_t count, float* out)
{
    constexpr std::size_t kBlock = 512;
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t end = std::min(count, start + kBlock);
        const float w0 = weights[0];
        const float* row0 = rows[0];
        for (std::size_t i = start; i < end; ++i)
            out[i] = w0 * row0[i];
        for (int k = 1; k < taps; ++k) {
            const float w = weights[k];
            const float* row = rows[k];
            for (std::size_t i = start; i < end; ++i)
                out[i] += w * row[i];
        }
    }
}

// Four floats, one pixel's channels, as one vector register.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes LoadLanes(const float* at)
{
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

// One row across: each target pixel the weighted sum of its source pixels, encoded back to sRGB.
BILDKRANZ_VECTOR_CLONES
void ShrinkAcross(const float* row, const Filter& filter, int width, const std::uint8_t* encoded, std::uint32_t* out)
{
    const int taps = filter.taps;
    for (int x = 0; x < width; ++x) {
        const float* pixel = row + static_cast<std::size_t>(filter.first[static_cast<std::size_t>(x)]) * kChannels;
        const float* w = filter.weights.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(taps);
        // Four sums over every fourth tap, so that the additions do not wait on each other.
        Lanes sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
        int k = 0;
        for (; k + 4 <= taps; k += 4) {
            sum0 += w[k] * LoadLanes(pixel + kChannels * k);
            sum1 += w[k + 1] * LoadLanes(pixel + kChannels * (k + 1));
            sum2 += w[k + 2] * LoadLanes(pixel + kChannels * (k + 2));
            sum3 += w[k + 3] * LoadLanes(pixel + kChannels * (k + 3));
        }
        for (; k < taps; ++k)
            sum0 += w[k] * LoadLanes(pixel + kChannels * k);
        const Lanes sum = (sum0 + sum1) + (sum2 + sum3);
        int level[3];
        for (int c = 0; c < 3; ++c)
            level[c] = encoded[static_cast<int>(std::clamp(sum[c], 0.0f, 1.0f) * kLinearSteps + 0.5f)];
        out[x] = platform::MakePixel(level[0], level[1], level[2]);
    }
}

}  // namespace

PixelBuffer ShrinkSharp(const PixelBuffer& source, int width, int height)
{
    if (source.IsEmpty() || width <= 0 || height <= 0)
        return {};
    width = std::min(width, source.width);
    height = std::min(height, source.height);
    if (width == source.width && height == source.height)
        return source;
    const ColourTables& tables = Tables();
    try {
        const Filter across = MakeFilter(source.width, width);
        const Filter down = MakeFilter(source.height, height);
        const std::size_t rowFloats = static_cast<std::size_t>(source.width) * kChannels + 1;
        // The source rows in linear light that the target rows being made reach, each in the slot
        // of its row number modulo the filter's length; rows are made once, as the target rows go
        // down.
        std::vector<float> ring(rowFloats * static_cast<std::size_t>(down.taps));
        std::vector<int> held(static_cast<std::size_t>(down.taps), -1);
        std::vector<float> summed(rowFloats);
        std::vector<const float*> rows(static_cast<std::size_t>(down.taps));
        PixelBuffer target = PixelBuffer::Allocate(width, height);
        if (target.IsEmpty())
            return {};
        for (int y = 0; y < height; ++y) {
            const int first = down.first[static_cast<std::size_t>(y)];
            for (int k = 0; k < down.taps; ++k) {
                const int row = first + k;
                const auto slot = static_cast<std::size_t>(row % down.taps);
                float* at = ring.data() + slot * rowFloats;
                if (held[slot] != row) {
                    LinearRow(source.Row(row), source.width, tables.linear, at);
                    held[slot] = row;
                }
                rows[static_cast<std::size_t>(k)] = at;
            }
            SumRows(rows.data(),
                    down.weights.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(down.taps), down.taps,
                    rowFloats, summed.data());
            ShrinkAcross(summed.data(), across, width, tables.encoded, target.Row(y));
        }
        return target;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace gallery
