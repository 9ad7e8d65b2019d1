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
    // The source pixels whose centres lie strictly within the support of a target centre: at most
    // this many, wherever the centre falls.
    filter.taps = std::min(sourceLength, static_cast<int>(std::floor(2 * support)) + 1);
    filter.first.resize(static_cast<std::size_t>(targetLength));
    filter.weights.assign(static_cast<std::size_t>(targetLength) * static_cast<std::size_t>(filter.taps), 0.0f);
    // The kernel, kLobes sin(pi x) sin(pi x / kLobes) / (pi x)^2, is taken from one source pixel to
    // the next by turning its two sines through fixed angles: two sines and cosines a target
    // position instead of two sines a tap.
    constexpr double kPi = std::numbers::pi;
    const double turn = kPi / scale, turnCos = std::cos(turn), turnSin = std::sin(turn);
    const double lobeTurnCos = std::cos(turn / kLobes), lobeTurnSin = std::sin(turn / kLobes);
    std::vector<double> weights;
    for (int target = 0; target < targetLength; ++target) {
        const double centre = (target + 0.5) * ratio;  // in source coordinates, pixel edges at integers
        // Source pixel s counts where |s + 0.5 - centre| < support.
        const int low = std::max(0, static_cast<int>(std::floor(centre - 0.5 - support)) + 1);
        const int high = std::min(sourceLength - 1, static_cast<int>(std::ceil(centre - 0.5 + support)) - 1);
        const int first = std::clamp(low, 0, sourceLength - filter.taps);
        weights.assign(static_cast<std::size_t>(filter.taps), 0.0);
        double sum = 0.0;
        const double start = kPi * (low + 0.5 - centre) / scale;
        double sine = std::sin(start), cosine = std::cos(start);
        double lobeSine = std::sin(start / kLobes), lobeCosine = std::cos(start / kLobes);
        for (int source = low; source <= high && source - first < filter.taps; ++source) {
            const double pix = kPi * (source + 0.5 - centre) / scale;
            const double weight = std::abs(pix) < 1e-9 ? 1.0 : kLobes * sine * lobeSine / (pix * pix);
            weights[static_cast<std::size_t>(source - first)] = weight;
            sum += weight;
            const double nextSine = sine * turnCos + cosine * turnSin;
            cosine = cosine * turnCos - sine * turnSin;
            sine = nextSine;
            const double nextLobeSine = lobeSine * lobeTurnCos + lobeCosine * lobeTurnSin;
            lobeCosine = lobeCosine * lobeTurnCos - lobeSine * lobeTurnSin;
            lobeSine = nextLobeSine;
        }
        filter.first[static_cast<std::size_t>(target)] = first;
        float* out = filter.weights.data() + static_cast<std::size_t>(target) * static_cast<std::size_t>(filter.taps);
        for (int k = 0; k < filter.taps; ++k)
            out[k] = static_cast<float>(weights[static_cast<std::size_t>(k)] / sum);
    }
    return filter;
}

// Floats a pixel in the rows of linear light: red, green, blue.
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

// Eight floats as one vector register (two halves of one on processors without AVX). Loaded and
// stored with memcpy in the loops themselves: a function taking or returning one would change its
// calling convention between the versions for different processors.
using Lanes = float __attribute__((vector_size(32)));
using LaneIndices = std::int32_t __attribute__((vector_size(32)));
constexpr int kLanes = static_cast<int>(sizeof(Lanes) / sizeof(float));

// Target rows are made a block at a time, one row of the block in each lane, so that the pass
// across works on whole registers.
constexpr int kBlockRows = kLanes;

// out = the weighted sum of the rows, over count floats. Thirty-two floats at a time are summed
// over every row in registers (four sums, so that the additions do not wait on each other) and
// stored once.
BILDKRANZ_VECTOR_CLONES
void SumRows(const float* const* rows, const float* weights, int taps, std::size_t count, float* out)
{
    std::size_t i = 0;
    for (; i + 4 * kLanes <= count; i += 4 * kLanes) {
        Lanes sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
        for (int k = 0; k < taps; ++k) {
            const float w = weights[k];
            const float* row = rows[k] + i;
            Lanes in0, in1, in2, in3;
            std::memcpy(&in0, row, sizeof in0);
            std::memcpy(&in1, row + kLanes, sizeof in1);
            std::memcpy(&in2, row + 2 * kLanes, sizeof in2);
            std::memcpy(&in3, row + 3 * kLanes, sizeof in3);
            sum0 += w * in0;
            sum1 += w * in1;
            sum2 += w * in2;
            sum3 += w * in3;
        }
        std::memcpy(out + i, &sum0, sizeof sum0);
        std::memcpy(out + i + kLanes, &sum1, sizeof sum1);
        std::memcpy(out + i + 2 * kLanes, &sum2, sizeof sum2);
        std::memcpy(out + i + 3 * kLanes, &sum3, sizeof sum3);
    }
    for (; i < count; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k)
            sum += weights[k] * rows[k][i];
        out[i] = sum;
    }
}

// The summed rows of a block turned on their side: block[i * kBlockRows + j] = rows[j][i], for i
// below count. Eight by eight floats at a time are turned in registers.
BILDKRANZ_VECTOR_CLONES
void TurnBlock(const float* const* rows, std::size_t count, float* block)
{
    static_assert(kBlockRows == 8 && kLanes == 8, "the turn below is written for eight by eight");
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes r0, r1, r2, r3, r4, r5, r6, r7;
        std::memcpy(&r0, rows[0] + i, sizeof r0);
        std::memcpy(&r1, rows[1] + i, sizeof r1);
        std::memcpy(&r2, rows[2] + i, sizeof r2);
        std::memcpy(&r3, rows[3] + i, sizeof r3);
        std::memcpy(&r4, rows[4] + i, sizeof r4);
        std::memcpy(&r5, rows[5] + i, sizeof r5);
        std::memcpy(&r6, rows[6] + i, sizeof r6);
        std::memcpy(&r7, rows[7] + i, sizeof r7);
        // Pairs of rows interleaved, then pairs of pairs, then the halves of four rows each joined.
        constexpr LaneIndices kLow = {0, 8, 1, 9, 4, 12, 5, 13}, kHigh = {2, 10, 3, 11, 6, 14, 7, 15};
        const Lanes t0 = __builtin_shuffle(r0, r1, kLow), t1 = __builtin_shuffle(r0, r1, kHigh);
        const Lanes t2 = __builtin_shuffle(r2, r3, kLow), t3 = __builtin_shuffle(r2, r3, kHigh);
        const Lanes t4 = __builtin_shuffle(r4, r5, kLow), t5 = __builtin_shuffle(r4, r5, kHigh);
        const Lanes t6 = __builtin_shuffle(r6, r7, kLow), t7 = __builtin_shuffle(r6, r7, kHigh);
        constexpr LaneIndices kEven = {0, 1, 8, 9, 4, 5, 12, 13}, kOdd = {2, 3, 10, 11, 6, 7, 14, 15};
        const Lanes u0 = __builtin_shuffle(t0, t2, kEven), u1 = __builtin_shuffle(t0, t2, kOdd);
        const Lanes u2 = __builtin_shuffle(t1, t3, kEven), u3 = __builtin_shuffle(t1, t3, kOdd);
        const Lanes u4 = __builtin_shuffle(t4, t6, kEven), u5 = __builtin_shuffle(t4, t6, kOdd);
        const Lanes u6 = __builtin_shuffle(t5, t7, kEven), u7 = __builtin_shuffle(t5, t7, kOdd);
        constexpr LaneIndices kFirstHalves = {0, 1, 2, 3, 8, 9, 10, 11}, kSecondHalves = {4, 5, 6, 7, 12, 13, 14, 15};
        const Lanes c0 = __builtin_shuffle(u0, u4, kFirstHalves), c1 = __builtin_shuffle(u1, u5, kFirstHalves);
        const Lanes c2 = __builtin_shuffle(u2, u6, kFirstHalves), c3 = __builtin_shuffle(u3, u7, kFirstHalves);
        const Lanes c4 = __builtin_shuffle(u0, u4, kSecondHalves), c5 = __builtin_shuffle(u1, u5, kSecondHalves);
        const Lanes c6 = __builtin_shuffle(u2, u6, kSecondHalves), c7 = __builtin_shuffle(u3, u7, kSecondHalves);
        float* out = block + i * kBlockRows;
        std::memcpy(out, &c0, sizeof c0);
        std::memcpy(out + kLanes, &c1, sizeof c1);
        std::memcpy(out + 2 * kLanes, &c2, sizeof c2);
        std::memcpy(out + 3 * kLanes, &c3, sizeof c3);
        std::memcpy(out + 4 * kLanes, &c4, sizeof c4);
        std::memcpy(out + 5 * kLanes, &c5, sizeof c5);
        std::memcpy(out + 6 * kLanes, &c6, sizeof c6);
        std::memcpy(out + 7 * kLanes, &c7, sizeof c7);
    }
    for (; i < count; ++i)
        for (int j = 0; j < kBlockRows; ++j)
            block[i * kBlockRows + static_cast<std::size_t>(j)] = rows[j][i];
}

// The rows of a block across: each target pixel the weighted sum of its source pixels, encoded back
// to sRGB, for the block's first `rows` rows.
BILDKRANZ_VECTOR_CLONES
void ShrinkBlockAcross(const float* block, const Filter& filter, int width, int rows, const std::uint8_t* encoded,
                       std::uint32_t* const* out)
{
    constexpr float kTop = static_cast<float>(kLinearSteps);
    constexpr Lanes kLowest = {}, kHighest = {kTop, kTop, kTop, kTop, kTop, kTop, kTop, kTop};
    constexpr std::size_t kPixelFloats = static_cast<std::size_t>(kChannels) * kBlockRows;
    const int taps = filter.taps;
    for (int x = 0; x < width; ++x) {
        const float* pixel = block + static_cast<std::size_t>(filter.first[static_cast<std::size_t>(x)]) * kPixelFloats;
        const float* w = filter.weights.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(taps);
        // Two sums a channel, over the even and the odd taps, so that the additions do not wait
        // on each other.
        Lanes red0 = {}, green0 = {}, blue0 = {}, red1 = {}, green1 = {}, blue1 = {};
        int k = 0;
        for (; k + 2 <= taps; k += 2) {
            const float* at = pixel + static_cast<std::size_t>(k) * kPixelFloats;
            Lanes red, green, blue, nextRed, nextGreen, nextBlue;
            std::memcpy(&red, at, sizeof red);
            std::memcpy(&green, at + kLanes, sizeof green);
            std::memcpy(&blue, at + 2 * kLanes, sizeof blue);
            std::memcpy(&nextRed, at + 3 * kLanes, sizeof nextRed);
            std::memcpy(&nextGreen, at + 4 * kLanes, sizeof nextGreen);
            std::memcpy(&nextBlue, at + 5 * kLanes, sizeof nextBlue);
            red0 += w[k] * red;
            green0 += w[k] * green;
            blue0 += w[k] * blue;
            red1 += w[k + 1] * nextRed;
            green1 += w[k + 1] * nextGreen;
            blue1 += w[k + 1] * nextBlue;
        }
        if (k < taps) {
            const float* at = pixel + static_cast<std::size_t>(k) * kPixelFloats;
            Lanes red, green, blue;
            std::memcpy(&red, at, sizeof red);
            std::memcpy(&green, at + kLanes, sizeof green);
            std::memcpy(&blue, at + 2 * kLanes, sizeof blue);
            red0 += w[k] * red;
            green0 += w[k] * green;
            blue0 += w[k] * blue;
        }
        // Clamped and rounded to a step of the table without branches: the filter's overshoot
        // beside edges and noise comes and goes from pixel to pixel.
        Lanes red = (red0 + red1) * kTop + 0.5f, green = (green0 + green1) * kTop + 0.5f,
              blue = (blue0 + blue1) * kTop + 0.5f;
        red = red < kLowest ? kLowest : red > kHighest ? kHighest : red;
        green = green < kLowest ? kLowest : green > kHighest ? kHighest : green;
        blue = blue < kLowest ? kLowest : blue > kHighest ? kHighest : blue;
        const LaneIndices redStep = __builtin_convertvector(red, LaneIndices);
        const LaneIndices greenStep = __builtin_convertvector(green, LaneIndices);
        const LaneIndices blueStep = __builtin_convertvector(blue, LaneIndices);
        for (int j = 0; j < rows; ++j)
            out[j][x] = platform::MakePixel(encoded[redStep[j]], encoded[greenStep[j]], encoded[blueStep[j]]);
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
        const std::size_t rowFloats = static_cast<std::size_t>(source.width) * kChannels;
        // The source rows in linear light that the target rows being made reach, each in the slot
        // of its row number modulo the filter's length; rows are made once, as the target rows go
        // down.
        std::vector<float> ring(rowFloats * static_cast<std::size_t>(down.taps));
        std::vector<int> held(static_cast<std::size_t>(down.taps), -1);
        std::vector<const float*> rows(static_cast<std::size_t>(down.taps));
        // A block's target rows summed down, then turned on their side.
        std::vector<float> summed(rowFloats * kBlockRows);
        std::vector<float> block(rowFloats * kBlockRows);
        PixelBuffer target = PixelBuffer::Allocate(width, height);
        if (target.IsEmpty())
            return {};
        for (int top = 0; top < height; top += kBlockRows) {
            const int blockRows = std::min(kBlockRows, height - top);
            for (int j = 0; j < blockRows; ++j) {
                const int y = top + j;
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
                        down.weights.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(down.taps),
                        down.taps, rowFloats, summed.data() + static_cast<std::size_t>(j) * rowFloats);
            }
            // A block's missing last rows are stood in for by its first, and not written.
            const float* parts[kBlockRows];
            std::uint32_t* out[kBlockRows];
            for (int j = 0; j < kBlockRows; ++j) {
                const int from = j < blockRows ? j : 0;
                parts[j] = summed.data() + static_cast<std::size_t>(from) * rowFloats;
                out[j] = target.Row(top + from);
            }
            TurnBlock(parts, rowFloats, block.data());
            ShrinkBlockAcross(block.data(), across, width, blockRows, tables.encoded, out);
        }
        return target;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace gallery
