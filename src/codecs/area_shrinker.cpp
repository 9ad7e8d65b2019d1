#include "codecs/area_shrinker.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace platform {
namespace {

// Adds one source row, weighted, into an output row's sums by source column; the first row of an
// output row sets them, so that they need no clearing.
void AddWeighted(const std::uint32_t* row, int width, std::uint32_t weight, bool first, std::uint64_t* red,
                 std::uint64_t* green, std::uint64_t* blue)
{
    if (first) {
        for (int i = 0; i < width; ++i) {
            const std::uint32_t pixel = row[i];
            red[i] = std::uint64_t{(pixel >> 16) & 0xff} * weight;
            green[i] = std::uint64_t{(pixel >> 8) & 0xff} * weight;
            blue[i] = std::uint64_t{pixel & 0xff} * weight;
        }
        return;
    }
    for (int i = 0; i < width; ++i) {
        const std::uint32_t pixel = row[i];
        red[i] += std::uint64_t{(pixel >> 16) & 0xff} * weight;
        green[i] += std::uint64_t{(pixel >> 8) & 0xff} * weight;
        blue[i] += std::uint64_t{pixel & 0xff} * weight;
    }
}

// Turns sums by column into running sums: after it, sums[i] holds what sums[0..i-1] held together
// (sums[0] zero, sums[width] all of them), so that a run of columns is the difference of two.
void RunningSums(std::uint64_t* sums, int width)
{
    std::uint64_t running = 0;
    for (int i = 0; i <= width; ++i) {
        const std::uint64_t here = i < width ? sums[i] : 0;
        sums[i] = running;
        running += here;
    }
}

}  // namespace

AreaShrinker::AreaShrinker(PictureSize from, PictureSize to) : from_(from), to_(to)
{
    if (!FitsShrink(from, to))
        return;
    try {
        output_ = PixelBuffer::Allocate(to.width, to.height);
        if (output_.IsEmpty())
            return;
        columns_.resize(static_cast<std::size_t>(to.width));
        // Output column x covers [x * sw, (x + 1) * sw) of the grid, source column i [i * dw, (i + 1) * dw).
        const std::int64_t sw = from.width, dw = to.width;
        for (std::int64_t x = 0; x < dw; ++x) {
            Span& span = columns_[static_cast<std::size_t>(x)];
            const std::int64_t begin = x * sw, end = (x + 1) * sw;
            span.first = static_cast<int>(begin / dw);
            span.last = static_cast<int>((end - 1) / dw);
            span.firstWeight = static_cast<std::uint32_t>(std::min((span.first + 1) * dw, end) - begin);
            span.lastWeight = static_cast<std::uint32_t>(end - std::max(std::int64_t{span.last} * dw, begin));
        }
        // Each plane has one column more, for the running sums.
        for (Pending& pending : pending_)
            pending.sums.assign((static_cast<std::size_t>(from.width) + 1) * 3, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    total_ = static_cast<std::uint64_t>(from.width) * static_cast<std::uint64_t>(from.height);
    reciprocal_ = 1.0 / static_cast<double>(total_);
    ready_ = true;
}

void AreaShrinker::AddRow(int y, const std::uint32_t* row)
{
    if (!ready_)
        return;
    const std::int64_t sh = from_.height, dh = to_.height;
    const std::int64_t start = std::int64_t{y} * dh;
    const std::int64_t target = start / sh;
    const std::int64_t boundary = (target + 1) * sh;
    const std::int64_t first = std::min(start + dh, boundary) - start;
    // A row reaches its own output row and, when it straddles a boundary, the next one down.
    Add(static_cast<int>(target), static_cast<std::uint32_t>(first), row);
    if (first < dh)
        Add(static_cast<int>(target + 1), static_cast<std::uint32_t>(dh - first), row);
}

void AreaShrinker::Add(int outputRow, std::uint32_t weight, const std::uint32_t* row)
{
    Pending* slot = nullptr;
    for (Pending& pending : pending_) {
        if (pending.row == outputRow)
            slot = &pending;
    }
    bool first = false;
    if (!slot) {
        // The rows come in order, so a pending row that is not one of the two this row reaches
        // has all its rows.
        for (Pending& pending : pending_) {
            if (pending.row >= 0 && std::abs(pending.row - outputRow) > 1)
                Emit(pending);
        }
        for (Pending& pending : pending_) {
            if (pending.row < 0) {
                slot = &pending;
                break;
            }
        }
        if (!slot)
            return;  // cannot happen with rows in order
        slot->row = outputRow;
        first = true;
    }
    const auto plane = static_cast<std::size_t>(from_.width) + 1;
    std::uint64_t* sums = slot->sums.data();
    AddWeighted(row, from_.width, weight, first, sums, sums + plane, sums + 2 * plane);
}

// The rounded mean: (sum + total / 2) / total, the quotient from a multiplication by the reciprocal,
// put right where the floating point left it one off.
std::uint32_t AreaShrinker::Mean(std::uint64_t sum) const
{
    const std::uint64_t dividend = sum + total_ / 2;
    auto quotient = static_cast<std::uint64_t>(static_cast<double>(dividend) * reciprocal_);
    if (quotient * total_ > dividend)
        --quotient;
    else if ((quotient + 1) * total_ <= dividend)
        ++quotient;
    return static_cast<std::uint32_t>(quotient);
}

void AreaShrinker::Emit(Pending& pending)
{
    const auto plane = static_cast<std::size_t>(from_.width) + 1;
    const std::uint64_t dw = static_cast<std::uint64_t>(to_.width);
    std::uint64_t* planes[3] = {pending.sums.data(), pending.sums.data() + plane, pending.sums.data() + 2 * plane};
    for (std::uint64_t* sums : planes)
        RunningSums(sums, from_.width);
    std::uint32_t* out = output_.Row(pending.row);
    int x = 0;
    for (const Span& span : columns_) {
        // Each output column: its first and last source columns in part (or one column, when they
        // are the same), those between whole.
        std::uint32_t channels[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t* running = planes[c];
            const std::uint64_t firstColumn = running[span.first + 1] - running[span.first];
            std::uint64_t sum = firstColumn * span.firstWeight;
            if (span.last > span.first) {
                const std::uint64_t whole = running[span.last] - running[span.first + 1];
                const std::uint64_t lastColumn = running[span.last + 1] - running[span.last];
                sum += whole * dw + lastColumn * span.lastWeight;
            }
            channels[c] = Mean(sum);
        }
        out[x++] =
            MakePixel(static_cast<int>(channels[0]), static_cast<int>(channels[1]), static_cast<int>(channels[2]));
    }
    pending.row = -1;
}

PixelBuffer AreaShrinker::Finish()
{
    if (!ready_)
        return {};
    for (Pending& pending : pending_) {
        if (pending.row >= 0)
            Emit(pending);
    }
    return std::move(output_);
}

PixelBuffer ShrinkByAreas(const PixelBuffer& picture, PictureSize size)
{
    if (picture.IsEmpty() || !FitsShrink(picture.Size(), size))
        return {};
    AreaShrinker shrinker(picture.Size(), size);
    if (!shrinker.Ready())
        return {};
    for (int y = 0; y < picture.height; ++y)
        shrinker.AddRow(y, picture.Row(y));
    return shrinker.Finish();
}

}  // namespace platform
