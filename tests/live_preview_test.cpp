// The preview's gallery in memory: every file it serves is the one a run writes for the same list
// and settings; kept pictures are reused for a change of the pages alone and made again when their
// file or size changes; nothing but the gallery's own names is served; the kept bytes stay bounded.
#include "gallery/live_preview.h"
#include "gallery/engine.h"
#include "gallery_test_support.h"

#include <chrono>
#include <thread>

namespace {

using namespace gallery_test;
using gallery::GalleryDescription;
using gallery::LivePreview;

std::string AsText(const std::optional<gallery::PreviewFile>& file)
{
    // A file that is not served becomes a readable word instead of an access to an empty optional,
    // so searches in the result simply fail and the failure text says why.
    return file ? std::string(file->bytes.begin(), file->bytes.end()) : std::string("(none)");
}

// Every file the run wrote into the target, the record apart, served by the preview byte for byte.
void ExpectPreviewServesTheWrittenGallery(const GalleryDescription& description)
{
    // The preview gets the same description as the run and is asked only after the run has ended,
    // so the files on disk are the measure and the preview must arrive at them on its own.
    LivePreview preview;
    preview.SetDescription(description);
    const fs::path target(description.target);
    ASSERT_EQ(gallery::MakeGallery(description).stop, gallery::StopReason::None);
    std::set<std::string> written = FilesUnder(target);
    // The run's record lies in the target but is not part of what a visitor may fetch, and the
    // preview refuses that name.
    written.erase(gallery::kRecordName);
    // Guards against a run that wrote next to nothing, for which the loop below would pass with
    // little compared.
    ASSERT_GT(written.size(), 4u);
    // The first page first, as a visitor comes: what a page shows of the rows before it is known
    // from the pages looked at.
    std::vector<std::string> files = {"index.html"};
    // The index page is in the written set as well and so gets fetched twice; the second answer,
    // given after other files, must still be the same bytes.
    files.insert(files.end(), written.begin(), written.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::optional<gallery::PreviewFile> served = preview.Fetch(file);
        ASSERT_TRUE(served.has_value());
        // The comparison is made inside EXPECT_TRUE so that a failure prints the served content as
        // text and not as two lists of byte values.
        EXPECT_TRUE(served->bytes == ReadBytes(target / file)) << AsText(served);
        EXPECT_EQ(served->type, file.ends_with(".jpg")   ? "image/jpeg"
                                : file.ends_with(".css") ? "text/css"
                                                         : "text/html");
    }
}

// One change to the common description, given as a function without captures.
struct Variant {
    const char* name;
    void (*change)(GalleryDescription&);
};

TEST(LivePreviewTest, ServesWhatTheRunWritesByteForByte)
{
    const Variant variants[] = {
        {"plain", [](GalleryDescription&) {}},
        {"captionsOffNavigationBelowOnePerPage",
         [](GalleryDescription& d) {
             d.captions = false;
             d.navigationOnTop = false;
             // With one picture per page the four pictures spread over four index pages, where the
             // common three columns and one row need two.
             d.columns = d.rows = 1;
         }},
        {"englishColoursAndTexts",
         [](GalleryDescription& d) {
             d.language = gallery::Language::English;
             d.background = {20, 30, 40};
             d.text = {250, 240, 10};
             // The title holds characters that have a meaning in HTML, and the description below a
             // line break, so both sides must treat them alike.
             d.title = "Rose & <Dorn>";
             d.description = "zwei\r\nZeilen";
         }},
        {"originalsToDownloadAndPhotoDetails",
         [](GalleryDescription& d) { d.originalLink = d.photoDate = d.photoDescription = true; }},
        {"originalSize",
         [](GalleryDescription& d) {
             d.originalSize = true;
             d.originalLink = true;
         }},
        {"smallSizesWithDoubleVersionsAndQualities",
         [](GalleryDescription& d) {
             // Twice this size is 800 by 600, which the photo of 1200 by 900 can still fill.
             d.pictureSize = {400, 300};
             d.thumbnailSize = {80, 60};
             d.pictureQuality = 70;
             d.thumbnailQuality = 60;
         }},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        // Each variant gets its own folder, so no file of an earlier run can be in the target and
        // be compared.
        ScratchFolder scratch;
        const fs::path pictures = scratch.Make("pictures");
        const fs::path other = scratch.Make("other");
        // Names that clash (one "same" in two folders), one beyond ASCII, a photo large enough for
        // versions of twice the density, and a PNG with transparency laid on the background.
        WriteBytes(pictures / "same.jpg", GradientJpeg(1200, 900));
        WriteBytes(other / "same.jpg", NoiseJpeg(300, 200, 7));
        WriteBytes(pictures / "Brücke.jpg", WithExif(GradientJpeg(90, 160), 6, true));
        WriteBytes(pictures / "p4.jpg", GradientJpeg(640, 480));
        GalleryDescription description;
        description.pictures = {(pictures / "same.jpg").string(), (other / "same.jpg").string(),
                                (pictures / "Brücke.jpg").string(), (pictures / "p4.jpg").string()};
        description.columns = 3;
        description.rows = 1;
        description.workers = 3;
        description.target = scratch.Make("gallery").string();
        // The change comes last, so that a variant can replace common settings such as the three
        // columns.
        variant.change(description);
        ExpectPreviewServesTheWrittenGallery(description);
    }
}

TEST(LivePreviewTest, PagesOfAListWithAPictureLeftOutMatchOnceItWasLookedAt)
{
    ScratchFolder scratch;
    const fs::path pictures = scratch.Make("pictures");
    std::vector<std::uint8_t> damaged = GradientJpeg(60, 40);
    // Only the first third of the bytes is kept, which leaves a file with a proper beginning and a
    // missing end.
    damaged.resize(damaged.size() / 3);
    WriteBytes(pictures / "a.jpg", GradientJpeg(60, 40));
    WriteBytes(pictures / "b.jpg", damaged);
    WriteBytes(pictures / "c.jpg", GradientJpeg(40, 60));
    WriteBytes(pictures / "d.txt", {'n', 'o'});
    WriteBytes(pictures / "e.jpg", GradientJpeg(50, 50));
    GalleryDescription description;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.txt", "e.jpg"})
        description.pictures.push_back((pictures / name).string());
    // Two pictures fill a page: the five listed files would need three index pages, the three
    // usable ones need two, so leaving pictures out changes the number of pages too.
    description.columns = 2;
    description.rows = 1;
    description.target = scratch.Make("gallery").string();
    ExpectPreviewServesTheWrittenGallery(description);
}

// The counter PicturesMade tells reuse from new work: it must stand still for changes to title,
// colour and layout, and rise only by the pictures that a requested page really needs.
TEST(LivePreviewTest, KeptPicturesServeChangedPagesAndAreMadeAgainForANewSizeOrFile)
{
    ScratchFolder scratch;
    const fs::path pictures = scratch.Make("pictures");
    GalleryDescription description;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        WriteBytes(pictures / name, GradientJpeg(320, 240));
        description.pictures.push_back((pictures / name).string());
    }
    LivePreview preview;
    preview.SetDescription(description);
    ASSERT_TRUE(preview.Fetch("index.html"));
    EXPECT_EQ(preview.PicturesMade(), 3);

    description.title = "Neu";
    description.background = {255, 0, 0};
    description.columns = description.rows = 1;
    preview.SetDescription(description);
    // The description was replaced after the first fetch, so the new title proves that pages are
    // built from the current settings while the pictures are kept.
    EXPECT_NE(AsText(preview.Fetch("index.html")).find("<h1>Neu</h1>"), std::string::npos);
    EXPECT_NE(AsText(preview.Fetch("style.css")).find("--back: #ff0000"), std::string::npos);
    ASSERT_TRUE(preview.Fetch("pictures/a.html"));
    EXPECT_EQ(preview.PicturesMade(), 3) << "a page change made pictures again";

    description.thumbnailSize = {80, 60};
    preview.SetDescription(description);
    ASSERT_TRUE(preview.Fetch("index.html"));
    // Three pictures were made for the first size; at the new size only "a" is on page 1, which
    // gives 3 + 1 = 4. The other two are not made ahead of a request.
    EXPECT_EQ(preview.PicturesMade(), 4) << "page 1 of one column shows one picture";

    // A file rewritten (another size, so its stamp differs whatever the clock) is made anew.
    WriteBytes(pictures / "a.jpg", GradientJpeg(300, 240));
    // SetDescription is not called again here: the fetch itself must notice that the file on disk
    // has changed.
    const std::string page = AsText(preview.Fetch("index.html"));
    EXPECT_EQ(preview.PicturesMade(), 5);
    // The new photo of 300 by 240 has to fit into 80 by 60; its height sets the scale of 60 / 240
    // = 0.25, and 300 times 0.25 gives the width of 75.
    EXPECT_NE(page.find("width=\"75\" height=\"60\""), std::string::npos) << page;
}

TEST(LivePreviewTest, ServesOnlyTheGallerysOwnNames)
{
    ScratchFolder scratch;
    const fs::path pictures = scratch.Make("pictures");
    WriteBytes(pictures / "a.jpg", GradientJpeg(64, 48));
    GalleryDescription description;
    description.pictures = {(pictures / "a.jpg").string()};
    LivePreview preview;
    preview.SetDescription(description);
    const std::string index = AsText(preview.Fetch("index.html"));
    const std::size_t at = index.find("thumbs/a-");
    ASSERT_NE(at, std::string::npos);
    // The name has 21 characters: 9 for "thumbs/a-", 8 for the part that varies, 4 for ".jpg". It
    // is cut from the served page because the varying part is not known beforehand.
    const std::string thumbnail = index.substr(at, 21);
    ASSERT_TRUE(preview.Fetch(thumbnail)) << thumbnail;
    // Near misses of valid names: the first page under a number, a number with a leading zero, a
    // page beyond the single picture, a picture not listed, paths leading to the source photo, and
    // the valid thumbnail name with a wrong middle part, an extra folder or another folder. The
    // first seven characters cut off are "thumbs/", the first nine "thumbs/a-".
    for (const std::string& path :
         {std::string(gallery::kRecordName), std::string("index-1.html"), std::string("index-02.html"),
          std::string("index-2.html"), std::string("pictures/b.html"), std::string("../pictures/a.jpg"),
          (pictures / "a.jpg").string(), std::string("thumbs/a-00000000.jpg"), std::string("thumbs/x/") + thumbnail,
          std::string("pictures/") + thumbnail.substr(7), std::string("pictures/a-original-") + thumbnail.substr(9)}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(preview.Fetch(path).has_value());
    }
    // After Stop even a page that was served before is refused.
    preview.Stop();
    EXPECT_FALSE(preview.Fetch("index.html").has_value());
}

// The pages a view on screen may be reloaded at: a picture's page while its picture is listed, the
// index pages its pictures fill; a page that is gone after a change is no page, and nothing is made
// to tell.
TEST(LivePreviewTest, HasPageFollowsTheListWithoutMakingAnything)
{
    ScratchFolder scratch;
    const fs::path pictures = scratch.Make("pictures");
    GalleryDescription description;
    for (const char* name : {"a", "b", "c"}) {
        WriteBytes(pictures / (std::string(name) + ".jpg"), GradientJpeg(64, 48));
        description.pictures.push_back((pictures / (std::string(name) + ".jpg")).string());
    }
    // Two pictures fill an index page, so three need two pages and the two left after the removal
    // need one: "index-2.html" then stops being a page.
    description.columns = 1;
    description.rows = 2;
    LivePreview preview;
    preview.SetDescription(description);
    struct Case {
        const char* path;
        bool whole;    // of the three pictures on two index pages
        bool reduced;  // after "c" left the list: one index page
    };
    // The style sheet can be fetched but is no page, and neither is an empty path.
    const Case cases[] = {
        {"index.html", true, true},       {"index-2.html", true, false},
        {"index-3.html", false, false},   {"pictures/a.html", true, true},
        {"pictures/c.html", true, false}, {"pictures/d.html", false, false},
        {"style.css", false, false},      {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview.HasPage(c.path), c.whole) << c.path;
    description.pictures.pop_back();
    preview.SetDescription(description);
    for (const Case& c : cases)
        EXPECT_EQ(preview.HasPage(c.path), c.reduced) << c.path << " after a picture left the list";
    // Both rounds of questions are answered from the list alone, without making a picture.
    EXPECT_EQ(preview.PicturesMade(), 0);
}

TEST(LivePreviewTest, KeptBytesStayWithinTheBoundAndLetGoPicturesAreMadeAgain)
{
    ScratchFolder scratch;
    const fs::path pictures = scratch.Make("pictures");
    GalleryDescription description;
    for (int index = 0; index < 6; ++index) {
        const std::string name = "n" + std::to_string(index) + ".jpg";
        // Noise hardly compresses, so these pictures are large for their size, and a different
        // seed for each file makes six different pictures.
        WriteBytes(pictures / name, NoiseJpeg(400, 300, static_cast<unsigned>(index)));
        description.pictures.push_back((pictures / name).string());
    }
    description.pictureSize = {400, 300};
    // 200 shifted left by 10 is 204800 bytes.
    constexpr std::int64_t kBound = 200 << 10;
    LivePreview preview(kBound);
    preview.SetDescription(description);
    const std::string index = AsText(preview.Fetch("index.html"));
    EXPECT_LE(preview.KeptBytes(), kBound);
    // Without this a preview that keeps nothing at all would also satisfy the bound.
    EXPECT_GT(preview.KeptBytes(), 0);
    const std::string page = AsText(preview.Fetch("pictures/n0.html"));
    const std::size_t at = page.find("src=\"n0-");
    ASSERT_NE(at, std::string::npos) << page;
    const int before = preview.PicturesMade();
    // Adding 5 skips the characters src=" and the 15 after it are the name: 3 for "n0-", 8 that
    // vary and 4 for ".jpg". The page lies in the folder "pictures" and names its picture relative
    // to it, so the folder is put in front for the fetch.
    const std::optional<gallery::PreviewFile> picture = preview.Fetch("pictures/" + page.substr(at + 5, 15));
    ASSERT_TRUE(picture.has_value());
    EXPECT_GT(picture->bytes.size(), 10000u);
    EXPECT_LE(preview.KeptBytes(), kBound);
    // Either outcome is allowed: the picture may still be kept or may have been let go and made
    // again. What counts is that it is served in full and the bound holds.
    EXPECT_GE(preview.PicturesMade(), before);
}

TEST(LivePreviewTest, RequestsAtOnceMakeEachPictureOnce)
{
    ScratchFolder scratch;
    const fs::path pictures = scratch.Make("pictures");
    GalleryDescription description;
    for (int index = 0; index < 8; ++index) {
        const std::string name = "p" + std::to_string(index) + ".jpg";
        WriteBytes(pictures / name, GradientJpeg(200, 150));
        description.pictures.push_back((pictures / name).string());
    }
    LivePreview preview;
    preview.SetDescription(description);
    // All six places exist before a thread starts and each thread writes only its own, so the
    // vector needs no lock.
    std::vector<std::string> pages(6);
    {
        // The inner block matters: a jthread joins when it is destroyed, so all answers are
        // complete before the pages are compared below.
        std::vector<std::jthread> threads;
        for (std::size_t at = 0; at < pages.size(); ++at)
            threads.emplace_back(
                [&, at] { pages[at] = AsText(preview.Fetch(at % 2 ? "index.html" : "pictures/p3.html")); });
    }
    // Even places hold the page of "p3" and odd ones the index page, so places 2 to 5 are compared
    // with the first of their kind.
    for (std::size_t at = 2; at < pages.size(); ++at)
        EXPECT_EQ(pages[at], pages[at % 2]);
    // Three threads ask for the index page and three for the page of "p3" at the same time, yet
    // the count stays at one for each of the eight pictures; a request that finds a picture in the
    // making must not start it again.
    EXPECT_EQ(preview.PicturesMade(), 8);
}

}  // namespace
