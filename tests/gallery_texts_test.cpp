// The gallery's status line worded from what the state holds, in both languages: the time left of
// a run, the folder of a gallery made and the pictures left out.
#include "app/gallery_texts.h"

#include <gtest/gtest.h>

namespace {

using app::GalleryStatusKind;

// The status comes in by value and is moved into the state, so a test can word one const status in
// both languages. The rest of the state keeps its defaults.
app::AppState StateIn(const char* language, app::GalleryStatus status)
{
    app::AppState state;
    state.language = language;
    state.galleryStatus = std::move(status);
    return state;
}

TEST(GalleryTextsTest, ProgressSaysTheTimeLeftOnceItCanBeTold)
{
    struct Case {
        double secondsLeft;
        const char* german;
        const char* english;
    };
    // A negative time gives the count alone. Otherwise the time is rounded up: 7.2 becomes 8 s,
    // and anything under one second gets its own wording. The step to minutes lies just past 99 s:
    // 99 stays in seconds, while 99.5 rounds up to 100 and is shown as 100 / 60, rounded up to 2
    // min.
    const Case cases[] = {
        {-1, "Bild 3 von 40", "Picture 3 of 40"},
        {0.4, "Bild 3 von 40 \u2013 noch unter 1 s", "Picture 3 of 40 \u2013 less than 1 s left"},
        {7.2, "Bild 3 von 40 \u2013 noch etwa 8 s", "Picture 3 of 40 \u2013 about 8 s left"},
        {99, "Bild 3 von 40 \u2013 noch etwa 99 s", "Picture 3 of 40 \u2013 about 99 s left"},
        {99.5, "Bild 3 von 40 \u2013 noch etwa 2 min", "Picture 3 of 40 \u2013 about 2 min left"},
        {100, "Bild 3 von 40 \u2013 noch etwa 2 min", "Picture 3 of 40 \u2013 about 2 min left"},
        {3600, "Bild 3 von 40 \u2013 noch etwa 60 min", "Picture 3 of 40 \u2013 about 60 min left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsLeft);
        // A folder is set here but appears in neither wording, so a progress line must not name
        // it.
        const app::GalleryStatus status{GalleryStatusKind::Progress, {3, 40}, c.secondsLeft, {}, "/web", {}};
        EXPECT_EQ(app::GalleryStatusText(StateIn("german", status)), c.german);
        EXPECT_EQ(app::GalleryStatusText(StateIn("english", status)), c.english);
    }
}

TEST(GalleryTextsTest, ResultNamesTheFolderAndTheTooltipTheLeftOutPictures)
{
    gallery::GalleryResult result;
    result.pages = 1;
    result.picturesWritten = 2;
    result.time = std::chrono::milliseconds(400);
    // The second path holds the lone byte E4, which is no valid UTF-8 but is an a umlaut in
    // Windows-1252. The tooltips below expect it converted.
    result.leftOut = {{"/fotos/kaputt.jpg", gallery::LeftOutReason::Damaged},
                      {"/fotos/\xe4rger.bmp", gallery::LeftOutReason::NotAPicture}};
    const app::GalleryStatus status{GalleryStatusKind::Result, {}, -1, result, "/home/anna/web/", {}};
    EXPECT_EQ(app::GalleryStatusText(StateIn("german", status)),
              "2 Bilder, 1 Seite in 0,4 s, 2 Bilder nicht lesbar; Galerie in \u201e/home/anna/web/\u201c");
    // The folder already ends in a slash, so the page's name must follow without a second one.
    EXPECT_EQ(app::GalleryStatusTooltip(StateIn("german", status)),
              "/home/anna/web/index.html\n\nNicht aufgenommen:\n/fotos/kaputt.jpg: besch\u00e4digt\n"
              "/fotos/\u00e4rger.bmp: kein JPEG-, BMP- oder PNG-Bild");
    EXPECT_EQ(app::GalleryStatusText(StateIn("english", status)),
              "2 pictures, 1 page in 0.4 s, 2 pictures could not be read; gallery in \u201c/home/anna/web/\u201d");
    EXPECT_EQ(app::GalleryStatusTooltip(StateIn("english", status)),
              "/home/anna/web/index.html\n\nLeft out:\n/fotos/kaputt.jpg: damaged\n"
              "/fotos/\u00e4rger.bmp: not a JPEG, BMP or PNG picture");
}

TEST(GalleryTextsTest, ATypedTargetInOtherBytesStaysOneUtf8Line)
{
    // A typed name in Windows-1252 within the UTF-8 quotation marks.
    const app::GalleryStatus status{GalleryStatusKind::RelativeTarget, {}, -1, {}, {}, "M\xfcll"};
    // The name has to be converted before it is put into the sentence. Converted as a whole, the
    // line would be read as Windows-1252 because of that one byte, and the quotation marks would
    // fall apart into several characters.
    EXPECT_EQ(app::GalleryStatusText(StateIn("german", status)),
              "Der Zielordner \u201eM\u00fcll\u201c ist kein voller Pfad: bitte mit / oder ~/ beginnen oder mit "
              "\u201e...\u201c w\u00e4hlen.");
    EXPECT_EQ(app::GalleryStatusText(StateIn("english", status)),
              "The target folder \u201cM\u00fcll\u201d is no full path: start it with / or ~/, or choose it with "
              "\u201c...\u201d.");
}

}  // namespace
