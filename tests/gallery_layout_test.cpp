// The gallery's sizes and names: a picture fitted into its box, the file names of pages made safe
// and unique.
#include "gallery/layout.h"
#include "gallery_test_support.h"

namespace {

using gallery::BoxSize;

TEST(GalleryLayoutTest, FitInsideKeepsTheRatioAndNeverEnlarges)
{
    struct Case {
        const char* name;
        BoxSize picture, box, expected;
    };
    const Case cases[] = {
        {"landscape", {4000, 3000}, {1024, 768}, {1024, 768}},
        {"portrait", {3000, 4000}, {1024, 768}, {576, 768}},
        {"wider than the box", {4000, 1000}, {1024, 768}, {1024, 256}},
        {"smaller than the box", {800, 600}, {1024, 768}, {800, 600}},
        {"exactly the box", {1024, 768}, {1024, 768}, {1024, 768}},
        {"one pixel wide", {1, 4000}, {1024, 768}, {1, 768}},
        {"one pixel high", {4000, 1}, {160, 120}, {160, 1}},
        {"thumbnail of a portrait picture", {576, 768}, {160, 120}, {90, 120}},
        {"odd ratio rounds", {1000, 333}, {100, 75}, {100, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scale is the smaller of the two box-to-picture ratios, capped at 1. For 4000x1000 in
        // 1024x768 that is min(0.256, 0.768), giving 1024x256. The fractional side is rounded, so
        // 333 at a tenth becomes 33, and it never drops below one pixel: 4000x1 in 160x120 would
        // give a height of 0.04 and must give 1.
        const BoxSize fitted = gallery::FitInside(c.picture, c.box);
        EXPECT_EQ(fitted.width, c.expected.width);
        EXPECT_EQ(fitted.height, c.expected.height);
    }
}

TEST(GalleryNamesTest, SafeNames)
{
    struct Case {
        const char* name;
        std::string fileName, expected;
    };
    // Only some punctuation is replaced: angle brackets, double quote and question mark become
    // underscores, while ampersand, apostrophe, hash and percent stay, so the pages have to escape
    // those themselves. The literal with invalid bytes is split in two because a following b would
    // be read as another hex digit of the escape.
    const Case cases[] = {
        {"plain", "IMG_0001", "IMG_0001"},
        {"characters some systems forbid", "<>&\"'#?% x", "__&_'#_% x"},
        {"trailing dots and spaces", "name. . ", "name"},
        {"leading dot", ".hidden", "_hidden"},
        {"non-ASCII kept", "Straße Ärger", "Straße Ärger"},
        {"bytes that are not UTF-8",
         "a\xff\xfe"
         "b",
         "a__b"},
        {"control bytes and backslash", "a\tb\\c\x7f", "a_b_c_"},
        {"a Windows device", "CON", "_CON"},
        {"a Windows device with more", "com1.old", "_com1.old"},
        {"nothing left", "...", "picture"},
        {"long ASCII cut", std::string(300, 'x'), std::string(gallery::kMaxNameBytes, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gallery::SafeName(c.fileName), c.expected);
    }
    std::string longUmlauts;
    // A hundred two-byte letters make 200 bytes, well over the limit, so the cut has to fall
    // between characters.
    for (int count = 0; count < 100; ++count)
        longUmlauts += "ä";
    const std::string cut = gallery::SafeName(longUmlauts);
    EXPECT_EQ(cut.size(), gallery::kMaxNameBytes);  // 60 whole two-byte characters
    EXPECT_EQ(cut, longUmlauts.substr(0, gallery::kMaxNameBytes));
}

TEST(GalleryNamesTest, UniqueNamesWithoutRegardToCase)
{
    // The second list holds the name each picture had before, empty for none. The suffix counts up
    // until the name is free regardless of case: img_0001 finds both IMG_0001 and IMG_0001-2 taken
    // and gets -3, keeping its own spelling.
    const std::vector<std::string> names =
        gallery::UniqueNames({"IMG_0001", "IMG_0001", "img_0001", "IMG_0001-2", "b"}, {"", "", "", "", ""});
    EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001", "IMG_0001-2", "img_0001-3", "IMG_0001-2-2", "b"}));
    // A name kept from an earlier run wins over a later wish for it.
    EXPECT_EQ(gallery::UniqueNames({"a", "a"}, {"", "a"}), (std::vector<std::string>{"a-2", "a"}));
}

}  // namespace
