// The shrink by area averaging of the bitmap decoder, fed one row at a time as the rows are read,
// and of a decoded picture to the size it is shown at.
#pragma once

#include "codecs/pixel_buffer.h"

#include <cstdint>
#include <vector>

namespace platform {

// Area-averaging to a size no larger in either direction, fed one row at a time in any order of
// rows that only goes up or only goes down. Each source pixel covers dw units of a grid in which an
// output pixel covers sw units (and so on for rows): the weights are exact integers, and every
// output pixel is the rounded mean of what it covers.
//
// A source row is first added into the output rows it reaches, column by column and weighted by how
// much of each it covers (a loop the compiler vectorises); once an output row has all its source
// rows, its columns are summed across. The sums are exact, so the order changes no pixel.
class AreaShrinker {
public:
    // Allocates what it needs; Ready() tells whether that worked (it throws nothing).
    AreaShrinker(PictureSize from, PictureSize to);

    bool Ready() const { return ready_; }

    void AddRow(int y, const std::uint32_t* row);

    PixelBuffer Finish();

private:
    struct Pending {
        int row = -1;
        // The source rows added so far, weighted, by source column: red, then green, then blue, each
        // with a column more for the running sums of Emit.
        std::vector<std::uint64_t> sums;
    };
    struct Span {
        int first = 0;  // the source columns an output column covers, first and last
        int last = 0;
        std::uint32_t firstWeight = 0;  // how much of them it covers; every one between, dw
        std::uint32_t lastWeight = 0;
    };

    void Add(int outputRow, std::uint32_t weight, const std::uint32_t* row);
    std::uint32_t Mean(std::uint64_t sum) const;
    void Emit(Pending& pending);

    PictureSize from_, to_;
    PixelBuffer output_;
    std::vector<Span> columns_;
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

// What an AreaShrinker from a picture `width` pixels wide to `to` allocates, its output included.
inline std::int64_t AreaShrinkBytes(std::int64_t width, PictureSize to)
{
    return (width + 1) * 3 * 3 * 8 + std::int64_t{to.width} * 16 + std::int64_t{to.width} * to.height * 4;
}

// The area-averaging of the streamed shrink, applied to a whole picture; size must not be larger than
// the picture's in either direction. Empty when it is, or when memory runs out.
PixelBuffer ShrinkByAreas(const PixelBuffer& picture, PictureSize size);

}  // namespace platform
