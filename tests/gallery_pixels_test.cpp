// Shrinking (sharp, and by area averaging) and the orientation transforms, on pixels given exactly; the EXIF
// reader on segments written inline.
#include "codecs/exif_orientation.h"
#include "gallery/pixels.h"
#include "gallery_test_support.h"

#include <algorithm>

namespace {

using gallery_test::Draw;
using platform::MakePixel;

// One row with red, green and blue equal, so the red channel alone, as RedsOf reads it, gives back
// the greys passed in.
platform::PixelBuffer Row(const std::vector<int>& greys)
{
    return Draw(static_cast<int>(greys.size()), 1, [&](int x, int) {
        const int grey = greys[static_cast<std::size_t>(x)];
        return MakePixel(grey, grey, grey);
    });
}

// Flattens row by row, left to right. The shape is lost, so a test that cares about it must check
// the width separately.
std::vector<int> RedsOf(const platform::PixelBuffer& picture)
{
    std::vector<int> reds;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            reds.push_back(platform::RedOfPixel(picture.Row(y)[x]));
    return reds;
}

TEST(GalleryPixelsTest, AreaAverageWeighsWhatEachTargetPixelCovers)
{
    struct Case {
        const char* name;
        std::vector<int> source;
        int width;
        std::vector<int> expected;
    };
    // In "three to two" each target pixel covers 1.5 source pixels: (0 + 90 / 2) / 1.5 = 30 and
    // (90 / 2 + 180) / 1.5 = 150. In "halving" the second mean is 227.5 and has to round up to
    // 228.
    const Case cases[] = {
        {"halving", {0, 100, 200, 255}, 2, {50, 228}},   {"three to two: thirds", {0, 90, 180}, 2, {30, 150}},
        {"to one pixel", {10, 20, 30, 40, 50}, 1, {30}}, {"same width", {1, 2, 3}, 3, {1, 2, 3}},
        {"never enlarged", {7, 9}, 5, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RedsOf(gallery::ShrinkByAreaAverage(Row(c.source), c.width, 1)), c.expected);
    }
    // Down as well as across: a 2 x 2 checker of 0 and 255 averages to 128.
    const auto checker =
        Draw(2, 2, [](int x, int y) { return (x + y) % 2 ? MakePixel(255, 255, 255) : MakePixel(0, 0, 0); });
    EXPECT_EQ(RedsOf(gallery::ShrinkByAreaAverage(checker, 1, 1)), std::vector<int>{128});
    // A large flat picture stays flat (weights sum to one exactly).
    const auto flat = Draw(4000, 3, [](int, int) { return MakePixel(201, 202, 203); });
    // 4000 / 1023 is about 3.91, so target pixels cover fractions of source pixels. A small loss
    // in the weights would turn 201 into 200, and three different channel values also reveal
    // swapped channels.
    const auto shrunk = gallery::ShrinkByAreaAverage(flat, 1023, 2);
    for (int x = 0; x < shrunk.width; ++x)
        ASSERT_EQ(shrunk.Row(1)[x], MakePixel(201, 202, 203)) << x;
}

TEST(GalleryPixelsTest, SharpShrinkAveragesLightAndKeepsEdges)
{
    const auto lines = [](int width, int height, bool across) {
        return Draw(width, height, [across](int x, int y) {
            return ((across ? x : y) % 2) ? MakePixel(255, 255, 255) : MakePixel(0, 0, 0);
        });
    };
    // 1-px black and white lines average to half the light, which sRGB codes as 188 (not 128).
    struct Case {
        const char* name;
        platform::PixelBuffer source;
        int width, height;
    };
    const Case cases[] = {
        {"lines down, by four", lines(64, 48, false), 16, 12},
        {"lines across, by four", lines(64, 48, true), 16, 12},
        {"lines down, by an odd ratio", lines(100, 90, false), 37, 31},
        {"lines down, by 2.3 across and 3 down", lines(92, 60, false), 40, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::PixelBuffer shrunk = gallery::ShrinkSharp(c.source, c.width, c.height);
        ASSERT_EQ(shrunk.width, c.width);
        ASSERT_EQ(shrunk.height, c.height);
        // Away from the borders (where the filter, like the reference's, sees lines on one side only).
        for (int y = 1; y + 1 < shrunk.height; ++y)
            for (int x = 1; x + 1 < shrunk.width; ++x)
                ASSERT_NEAR(platform::RedOfPixel(shrunk.Row(y)[x]), 188, 3) << x << "," << y;
    }
    // Flat colours stay exactly as they are, at the edges too.
    const auto flat = Draw(2000, 30, [](int, int) { return MakePixel(201, 2, 93); });
    const auto shrunk = gallery::ShrinkSharp(flat, 1023, 7);
    for (int y = 0; y < shrunk.height; ++y)
        for (int x = 0; x < shrunk.width; ++x)
            ASSERT_EQ(shrunk.Row(y)[x], MakePixel(201, 2, 93)) << x << "," << y;
    // A hard edge stays hard: halving a step from black to white leaves at most one pixel between.
    const auto step = Draw(64, 4, [](int x, int) { return x < 32 ? MakePixel(0, 0, 0) : MakePixel(255, 255, 255); });
    const std::vector<int> reds = RedsOf(gallery::ShrinkSharp(step, 32, 2));
    const auto between = std::ranges::count_if(reds, [](int red) { return red > 8 && red < 247; });
    EXPECT_LE(between, 2 * 2) << "two rows";
    EXPECT_EQ(reds[0], 0);
    EXPECT_EQ(reds[31], 255);
    // Never enlarged; the same size gives the picture itself.
    EXPECT_EQ(gallery::ShrinkSharp(flat, 4000, 60).width, 2000);
    EXPECT_EQ(gallery::ShrinkSharp(flat, 2000, 30).pixels, flat.pixels);
}

TEST(GalleryPixelsTest, SharpShrinkPutsEveryPixelInItsPlace)
{
    // Red rises across, green down, blue stays: each target pixel shows the ramps' values at its
    // centre, whatever row of its group of rows it is made in and on whichever side of the groups'
    // boundaries it falls (22 rows are two groups of eight and six).
    const auto ramps = Draw(64, 44, [](int x, int y) { return MakePixel(40 + 2 * x, 50 + 3 * y, 100); });
    const platform::PixelBuffer shrunk = gallery::ShrinkSharp(ramps, 32, 22);
    ASSERT_EQ(shrunk.width, 32);
    ASSERT_EQ(shrunk.height, 22);
    // Away from the borders, where the filter sees the ramp on one side only.
    for (int y = 2; y + 2 < shrunk.height; ++y) {
        for (int x = 2; x + 2 < shrunk.width; ++x) {
            const std::uint32_t pixel = shrunk.Row(y)[x];
            ASSERT_NEAR(platform::RedOfPixel(pixel), 41 + 4 * x, 1) << x << "," << y;
            ASSERT_NEAR(platform::GreenOfPixel(pixel), 51 + 6 * y, 1) << x << "," << y;
            ASSERT_EQ(platform::BlueOfPixel(pixel), 100) << x << "," << y;
        }
    }
}

TEST(GalleryPixelsTest, OrientationsMoveTheCorners)
{
    // 3 x 2: a b c / d e f, as red values 1..6.
    const auto source = Draw(3, 2, [](int x, int y) { return MakePixel(1 + x + 3 * y, 0, 0); });
    // Indexed by orientation minus one. The last four are 2 x 3 pictures: entry 6 reads 4 1 / 5 2
    // / 6 3, a quarter turn clockwise.
    const std::vector<std::vector<int>> expected = {
        {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {6, 5, 4, 3, 2, 1}, {4, 5, 6, 1, 2, 3},
        {1, 4, 2, 5, 3, 6}, {4, 1, 5, 2, 6, 3}, {6, 3, 5, 2, 4, 1}, {3, 6, 2, 5, 1, 4},
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const auto turned = gallery::ApplyOrientation(source, orientation);
        // Orientations 5 to 8 swap the sides. The flat list of reds could not tell 2 x 3 from 3 x
        // 2.
        EXPECT_EQ(turned.width, orientation >= 5 ? 2 : 3);
        EXPECT_EQ(RedsOf(turned), expected[static_cast<std::size_t>(orientation - 1)]);
    }
}

TEST(ExifOrientationTest, ReadsTheTagAndFallsBackToUpright)
{
    const std::vector<std::uint8_t> jpeg = gallery_test::GradientJpeg(8, 8);
    for (int orientation = 1; orientation <= 8; ++orientation)
        EXPECT_EQ(platform::ReadExifOrientation(gallery_test::WithExif(jpeg, orientation, true)), orientation);
    EXPECT_EQ(platform::ReadExifOrientation(jpeg), 1);
    // Valid orientations run from 1 to 8, so a tag holding 9 counts as upright.
    EXPECT_EQ(platform::ReadExifOrientation(gallery_test::WithExif(jpeg, 9, false)), 1);
    // Zero makes WithExif leave the tag out, so the directory holds only the GPS entry.
    EXPECT_EQ(platform::ReadExifOrientation(gallery_test::WithExif(jpeg, 0, true)), 1);
    // Cut anywhere inside the segment: never read past the end, always a valid answer.
    const std::vector<std::uint8_t> full = gallery_test::WithExif(jpeg, 6, true);
    // The spliced segment ends at byte 68, so the lengths cover every cut within it and a few
    // beyond.
    for (std::size_t length = 0; length < 80; ++length) {
        const int value = platform::ReadExifOrientation({full.data(), length});
        EXPECT_TRUE(value == 1 || value == 6) << length;
    }
    // Big-endian TIFF.
    std::vector<std::uint8_t> motorola = {0xff, 0xd8, 0xff, 0xe1, 0, 34, 'E', 'x', 'i',  'f',  0,    0,   'M', 'M',
                                          0,    42,   0,    0,    0, 8,  0,   1,   0x01, 0x12, 0,    3,   0,   0,
                                          0,    1,    0,    8,    0, 0,  0,   0,   0,    0,    0xff, 0xd9};
    // A 16-bit value fills the first two bytes of its four-byte field: 0, 8 is 8 in big-endian
    // order, but would be 2048 in little-endian.
    EXPECT_EQ(platform::ReadExifOrientation(motorola), 8);
}

}  // namespace
