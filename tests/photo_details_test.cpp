// The reader of a JPEG's date taken and description, from its EXIF or its comment.
#include "codecs/photo_details.h"
#include "gallery_test_support.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace gallery_test;

TEST(PhotoDetailsTest, DateAndDescriptionFromExifOrTheComment)
{
    const std::vector<std::uint8_t> plain = GradientJpeg(16, 16);
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<std::uint8_t>>> segments;
        std::string taken, description;
    };
    const Case cases[] = {
        {"nothing", {}, "", ""},
        {"both, Intel order", {Exif("Am Strand", "2024:07:14 19:32:05")}, "2024:07:14 19:32:05", "Am Strand"},
        {"both, Motorola order", {Exif("Am Strand", "2024:07:14 19:32:05", true)}, "2024:07:14 19:32:05", "Am Strand"},
        {"a short description inside its entry", {Exif("Hi", "")}, "", "Hi"},
        {"only the comment", {Comment("Sunset, from the pier")}, "", "Sunset, from the pier"},
        {"EXIF's description before the comment", {Exif("Exif text", ""), Comment("comment")}, "", "Exif text"},
        {"a camera's placeholder gives way to the comment",
         {Exif("OLYMPUS DIGITAL CAMERA", "2001:02:03 04:05:06"), Comment("Kept")},
         "2001:02:03 04:05:06",
         "Kept"},
        {"a library's comment is no description",
         {Comment("CREATOR: gd-jpeg v1.0 (using IJG JPEG v62), quality = 90")},
         "",
         ""},
        {"blanks only, trimmed, control bytes dropped",
         {Exif("   ", ""), Comment(std::string("  two\r\nlines\x01  ") + '\0' + "after the NUL")},
         "",
         "two\n\nlines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::PhotoDetails details = platform::ReadPhotoDetails(WithSegments(plain, c.segments));
        EXPECT_EQ(details.taken, c.taken);
        EXPECT_EQ(details.description, c.description);
    }
}

TEST(PhotoDetailsTest, DamagedOrCutSegmentsReadNothingOutside)
{
    const std::vector<std::uint8_t> full =
        WithSegments(GradientJpeg(16, 16), {Exif(std::string(300, 'd'), "2024:07:14 19:32:05")});
    // Every cut of the file reads only within what is left, and never more than the whole file gives.
    for (std::size_t length = 0; length < 400; ++length) {
        const platform::PhotoDetails details = platform::ReadPhotoDetails({full.data(), length});
        EXPECT_TRUE(details.description.empty() || details.description == std::string(300, 'd')) << length;
    }
    // An offset pointing past the end, and a description longer than the limit, which is cut.
    std::vector<std::uint8_t> pointing = full;
    pointing[2 + 4 + 6 + 8 + 2 + 8] = 0xf0;  // the description's offset, low byte: far past the segment
    pointing[2 + 4 + 6 + 8 + 2 + 11] = 0x7f;
    EXPECT_EQ(platform::ReadPhotoDetails(pointing).description, "");
    const platform::PhotoDetails longOne =
        platform::ReadPhotoDetails(WithSegments(GradientJpeg(8, 8), {Comment(std::string(5000, 'x'))}));
    EXPECT_EQ(longOne.description.size(), platform::kMaxDescriptionBytes);
}

}  // namespace
