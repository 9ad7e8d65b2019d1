// The words of a run's result in both languages.
#include "gallery/status_text.h"
#include "gallery_test_support.h"

namespace {

using gallery::GalleryResult;
using gallery::StopReason;

// One result is edited step by step, so each expected text depends on every change above it.
TEST(GalleryStatusTextTest, ResultInBothLanguages)
{
    GalleryResult result;
    // Written and reused pictures are added up in the text: 100 + 20 gives "120 Bilder".
    result.picturesWritten = 100;
    result.picturesReused = 20;
    result.pages = 8;
    // 3400 ms reads as 3.4 s, with a decimal comma in German.
    result.time = std::chrono::milliseconds(3400);
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::German), "120 Bilder, 8 Seiten in 3,4 s");
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::English), "120 pictures, 8 pages in 3.4 s");
    // A sum of exactly 1 is needed for the singular "1 picture", hence no reused ones.
    result.picturesWritten = 1;
    result.picturesReused = 0;
    result.pages = 1;
    result.leftOut.push_back({"/a/b.jpg", gallery::LeftOutReason::Damaged});
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::English),
              "1 picture, 1 page in 3.4 s, 1 picture could not be read");
    // Pictures left out for memory are not called unreadable.
    result.leftOut.push_back({"/a/c.jpg", gallery::LeftOutReason::TooLargeForMemory});
    // A second entry with the same reason raises that reason's count to 2 and brings in the
    // plural.
    result.leftOut.push_back({"/a/d.jpg", gallery::LeftOutReason::TooLargeForMemory});
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::English),
              "1 picture, 1 page in 3.4 s, 1 picture could not be read, 2 pictures too large for the memory");
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::German),
              "1 Bild, 1 Seite in 3,4 s, 1 Bild nicht lesbar, 2 Bilder zu groß für den Speicher");
    // One line per entry in the order of leftOut, with no line break after the last.
    EXPECT_EQ(gallery::LeftOutDetails(result, gallery::Language::German),
              "/a/b.jpg: beschädigt\n/a/c.jpg: zu groß für den Speicher\n/a/d.jpg: zu groß für den Speicher");
    // With this stop reason the sentence replaces the counts, although picturesWritten is still 1.
    result.stop = StopReason::NothingMade;
    // Dropping the damaged entry leaves a single reason inside the brackets.
    result.leftOut.erase(result.leftOut.begin());
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::English),
              "None of the pictures could be made (2 pictures too large for the memory); nothing was written.");
    EXPECT_EQ(gallery::ProgressText({12, 120}, gallery::Language::German), "Bild 12 von 120");
}

}  // namespace
