// The shrink by area averaging of the bitmap decoder, fed one row at a time as the rows are read,
// and of a decoded picture to the size it is shown at.
#pragma once

#include "codecs/pixel_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace platform {

// Area-averaging to a size no larger in either direction, fed one row at a time in any order of
// rows that only goes up or only goes down. Each source pixel covers dw units of a grid in which an
// output pixel covers sw units (and so on for rows): the weights are exact integers, and every
// output pixel is the rounded mean of what it covers.
class AreaShrinker {
public:
    AreaShrinker(PictureSize from, PictureSize to)
        : from_(from),
          to_(to),
          output_(PixelBuffer::Allocate(to.width, to.height)),
          columns_(static_cast<std::size_t>(std::max(to.width, 0))),
          across_(static_cast<std::size_t>(std::max(to.width, 0)) * 3)
    {
        if (output_.IsEmpty())
            return;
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
        for (Pending& pending : pending_) {
            pending.sums.assign(static_cast<std::size_t>(to.width) * 3, 0);
            pending.wholeSums.assign(static_cast<std::size_t>(to.width) * 3, 0);
        }
        total_ = static_cast<std::uint64_t>(from.width) * static_cast<std::uint64_t>(from.height);
        reciprocal_ = 1.0 / static_cast<double>(total_);
        ready_ = true;
    }

    bool Ready() const { return ready_; }

    void AddRow(int y, const std::uint32_t* row)
    {
        AddRowOf(y, [row](int i) { return row[i]; });
    }

    // pixel(i) gives source pixel i of the row as 0xffRRGGBB.
    template <typename Pixel>
    void AddRowOf(int y, Pixel&& pixel)
    {
        SumAcross(pixel);
        const std::int64_t sh = from_.height, dh = to_.height;
        const std::int64_t start = std::int64_t{y} * dh;
        const std::int64_t target = start / sh;
        const std::int64_t boundary = (target + 1) * sh;
        const std::int64_t first = std::min(start + dh, boundary) - start;
        // A row reaches its own output row and, when it straddles a boundary, the next one down.
        Add(static_cast<int>(target), static_cast<std::uint64_t>(first));
        if (first < dh)
            Add(static_cast<int>(target + 1), static_cast<std::uint64_t>(dh - first));
    }

    PixelBuffer Finish()
    {
        for (Pending& pending : pending_) {
            if (pending.row >= 0)
                Emit(pending);
        }
        return std::move(output_);
    }

private:
    struct Pending {
        int row = -1;
        std::vector<std::uint64_t> sums;       // weighted: the rows it takes a part of
        std::vector<std::uint64_t> wholeSums;  // not yet weighted: the rows it takes whole, each of weight dh
    };
    struct Span {
        int first = 0;  // the source columns an output column covers, first and last
        int last = 0;
        std::uint32_t firstWeight = 0;  // how much of them it covers; every one between, dw
        std::uint32_t lastWeight = 0;
    };

    // Each output column: its first and last source pixels in part (or one pixel, when they are the
    // same), those between whole, which is most of them.
    template <typename Pixel>
    void SumAcross(Pixel&& row)
    {
        if (from_.width >= (1 << 24)) {
            SumAcrossWide(row);
            return;
        }

        // A column's weights add up to the source width, so its sums stay below 255 x 2^24.
        const auto dw = static_cast<std::uint32_t>(to_.width);
        std::uint64_t* sums = across_.data();
        for (const Span& span : columns_) {
            const std::uint32_t first = row(span.first);
            std::uint32_t r = RedOfPixel(first) * span.firstWeight;
            std::uint32_t g = GreenOfPixel(first) * span.firstWeight;
            std::uint32_t b = BlueOfPixel(first) * span.firstWeight;
            if (span.last > span.first) {
                std::uint32_t wholeR = 0, wholeG = 0, wholeB = 0;
                for (int i = span.first + 1; i < span.last; ++i) {
                    const std::uint32_t pixel = row(i);
                    wholeR += (pixel >> 16) & 0xff;
                    wholeG += (pixel >> 8) & 0xff;
                    wholeB += pixel & 0xff;
                }
                const std::uint32_t last = row(span.last);
                r += wholeR * dw + RedOfPixel(last) * span.lastWeight;
                g += wholeG * dw + GreenOfPixel(last) * span.lastWeight;
                b += wholeB * dw + BlueOfPixel(last) * span.lastWeight;
            }
            sums[0] = r;
            sums[1] = g;
            sums[2] = b;
            sums += 3;
        }
    }

    // The same for a picture 2^24 pixels wide or wider, whose sums need 64 bits.
    template <typename Pixel>
    void SumAcrossWide(Pixel&& row)
    {
        const std::uint64_t dw = static_cast<std::uint64_t>(to_.width);
        std::uint64_t* sums = across_.data();
        for (const Span& span : columns_) {
            const std::uint32_t first = row(span.first);
            std::uint64_t r = RedOfPixel(first) * std::uint64_t{span.firstWeight};
            std::uint64_t g = GreenOfPixel(first) * std::uint64_t{span.firstWeight};
            std::uint64_t b = BlueOfPixel(first) * std::uint64_t{span.firstWeight};
            if (span.last > span.first) {
                std::uint32_t wholeR = 0, wholeG = 0, wholeB = 0;  // at most 255 x 2^24 before they spill
                std::uint64_t spillR = 0, spillG = 0, spillB = 0;
                int counted = 0;
                for (int i = span.first + 1; i < span.last; ++i) {
                    const std::uint32_t pixel = row(i);
                    wholeR += (pixel >> 16) & 0xff;
                    wholeG += (pixel >> 8) & 0xff;
                    wholeB += pixel & 0xff;
                    if (++counted == (1 << 24)) {
                        spillR += wholeR, spillG += wholeG, spillB += wholeB;
                        wholeR = wholeG = wholeB = 0;
                        counted = 0;
                    }
                }
                const std::uint32_t last = row(span.last);
                r += (spillR + wholeR) * dw + RedOfPixel(last) * std::uint64_t{span.lastWeight};
                g += (spillG + wholeG) * dw + GreenOfPixel(last) * std::uint64_t{span.lastWeight};
                b += (spillB + wholeB) * dw + BlueOfPixel(last) * std::uint64_t{span.lastWeight};
            }
            sums[0] = r;
            sums[1] = g;
            sums[2] = b;
            sums += 3;
        }
    }

    void Add(int outputRow, std::uint64_t weight)
    {
        Pending* slot = nullptr;
        for (Pending& pending : pending_) {
            if (pending.row == outputRow)
                slot = &pending;
        }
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
        }
        const std::size_t count = across_.size();
        const std::uint64_t* across = across_.data();
        if (weight == static_cast<std::uint64_t>(to_.height)) {
            // A row wholly inside the output row, which most rows are: summed now, weighted once.
            std::uint64_t* whole = slot->wholeSums.data();
            for (std::size_t i = 0; i < count; ++i)
                whole[i] += across[i];
            return;
        }
        std::uint64_t* sums = slot->sums.data();
        for (std::size_t i = 0; i < count; ++i)
            sums[i] += across[i] * weight;
    }

    // The rounded mean: (sum + total / 2) / total, the quotient from a multiplication by the
    // reciprocal, put right where the floating point left it one off.
    std::uint32_t Mean(std::uint64_t sum) const
    {
        const std::uint64_t dividend = sum + total_ / 2;
        auto quotient = static_cast<std::uint64_t>(static_cast<double>(dividend) * reciprocal_);
        if (quotient * total_ > dividend)
            --quotient;
        else if ((quotient + 1) * total_ <= dividend)
            ++quotient;
        return static_cast<std::uint32_t>(quotient);
    }

    void Emit(Pending& pending)
    {
        std::uint32_t* out = output_.Row(pending.row);
        const std::uint64_t* sums = pending.sums.data();
        const std::uint64_t* whole = pending.wholeSums.data();
        const auto dh = static_cast<std::uint64_t>(to_.height);
        for (int x = 0; x < to_.width; ++x, sums += 3, whole += 3) {
            out[x] = MakePixel(static_cast<int>(Mean(sums[0] + whole[0] * dh)),
                               static_cast<int>(Mean(sums[1] + whole[1] * dh)),
                               static_cast<int>(Mean(sums[2] + whole[2] * dh)));
        }
        std::fill(pending.sums.begin(), pending.sums.end(), 0);
        std::fill(pending.wholeSums.begin(), pending.wholeSums.end(), 0);
        pending.row = -1;
    }

    PictureSize from_, to_;
    PixelBuffer output_;
    std::vector<Span> columns_;
    std::vector<std::uint64_t> across_;  // one source row summed across, per output column
    Pending pending_[3];
    std::uint64_t total_ = 1;  // the grid units of one output pixel: from.width x from.height
    double reciprocal_ = 1.0;
    bool ready_ = false;
};

// Whether a shrink from the one size to the other is one: no larger either way, and not empty.
inline bool FitsShrink(PictureSize from, PictureSize to)
{
    return to.width > 0 && to.height > 0 && to.width <= from.width && to.height <= from.height;
}

// The area-averaging of the streamed shrink, applied to a whole picture; size must not be larger than
// the picture's in either direction. Empty when it is, or when memory runs out.
PixelBuffer ShrinkByAreas(const PixelBuffer& picture, PictureSize size);

}  // namespace platform
