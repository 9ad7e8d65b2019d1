// The pages of a gallery as a run writes them: index pages and their grid, links between the pages,
// captions, navigation and colours, escaped texts and awkward names, the head (viewport, Open Graph,
// prefetch of the next picture), lazy thumbnails, the key script, and the photo's date, description
// and original on request.
#include "gallery/engine.h"
#include "gallery/layout.h"
#include "gallery/pages.h"
#include "gallery_test_support.h"

#include <QImage>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace gallery_test;
using gallery::GalleryDescription;
using gallery::GalleryResult;
using gallery::MakeGallery;
using gallery::StopReason;

TEST(GalleryPagesTest, HeadKeysAndLazyThumbnails)
{
    ScratchFolder scratch;
    const fs::path in = scratch.Make("in");
    std::vector<std::string> pictures;
    // The names run from p11 to p22, all two digits long, and the widths from 41 to 52 pixels, so
    // no two pictures are alike.
    for (int index = 1; index <= 12; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "p%d.jpg", index + 10);
        const std::string path = (in / name).string();
        WriteBytes(path, GradientJpeg(40 + index, 30));
        pictures.push_back(path);
    }
    GalleryDescription description;
    description.pictures = pictures;
    description.target = scratch.Make("out").string();
    // Two columns by six rows hold exactly the twelve pictures, so they all land on index.html and
    // the split between eager and lazy loading can be counted there.
    description.columns = 2;
    description.rows = 6;
    description.title = "Sea & sun";
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    const fs::path out = scratch.Path() / "out";
    const std::string index = ReadText(out / "index.html");
    EXPECT_NE(index.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
              std::string::npos);
    EXPECT_NE(index.find("<meta property=\"og:title\" content=\"Sea &amp; sun\">"), std::string::npos);
    // The JPEG's name carries a digest of eight hex digits, so the test looks the file up by its
    // stem instead of spelling the name out.
    const std::string first = JpegOf(out / "pictures", "p11").filename().string();
    EXPECT_NE(index.find("<meta property=\"og:image\" content=\"pictures/" + first + "\">"), std::string::npos);
    // The first eight load at once, the other four (below the first screen) lazily.
    EXPECT_EQ(Count(index, "<img "), 12);
    EXPECT_EQ(Count(index, " loading=\"lazy\""), 4);
    // p18 is the eighth picture and p19 the ninth. A thumbnail's link stands before its image, so
    // the first lazy attribute has to come after the link to p19. Together with the count of four,
    // this leaves the attribute to p19 through p22 only.
    EXPECT_LT(index.find("p18.html"), index.find(" loading=\"lazy\""));
    EXPECT_GT(index.find(" loading=\"lazy\""), index.find("p19.html"));
    EXPECT_NE(index.find("ArrowRight: \"a[rel=next]\""), std::string::npos);

    const std::string page = ReadText(out / "pictures/p13.html");
    // Both the next page and the picture it shows are fetched ahead. Picture pages lie in the same
    // folder as their JPEGs, so these links have no folder part, unlike those on the index page.
    EXPECT_NE(page.find("<link rel=\"prefetch\" href=\"p14.html\">"), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"prefetch\" href=\"" + JpegOf(out / "pictures", "p14").filename().string() + "\">"),
              std::string::npos);
    EXPECT_NE(page.find("<meta property=\"og:image\" content=\"" + JpegOf(out / "pictures", "p13").filename().string()),
              std::string::npos);
    // "3 / 12": the page's own number, the count from the style sheet.
    EXPECT_NE(page.find("<span class=\"position\">3</span>"), std::string::npos);
    EXPECT_NE(ReadText(out / "style.css").find(".position::after { content: \" / 12\"; }"), std::string::npos);
    EXPECT_NE(page.find("Escape: \"a.up\""), std::string::npos);
    EXPECT_EQ(ReadText(out / "pictures/p22.html").find("rel=\"prefetch\""), std::string::npos);  // the last one
    // Off by default: nothing of the photo is told, no original offered.
    EXPECT_EQ(page.find("class=\"about\""), std::string::npos);
    EXPECT_EQ(page.find("class=\"original\""), std::string::npos);
    for (const std::string& file : FilesUnder(out))
        EXPECT_EQ(file.find("-original-"), std::string::npos) << file;
}

TEST(GalleryPagesTest, PhotoDateDescriptionAndOriginalOnRequest)
{
    ScratchFolder scratch;
    const fs::path in = scratch.Make("in");
    // Each input has a different source for the text: the first carries an Exif description and
    // date, the second only a JPEG comment, the third neither. The angle brackets in the first
    // also show whether text taken from a photo is escaped.
    const std::vector<std::uint8_t> photo =
        WithSegments(WithExif(GradientJpeg(64, 48), 0, true), {Exif("Kinder <am> Strand", "2024:07:14 19:32:05")});
    WriteBytes(in / "a.jpg", photo);
    WriteBytes(in / "b.jpg", WithSegments(GradientJpeg(64, 48), {Comment("Nur ein Kommentar")}));
    WriteBytes(in / "c.jpg", GradientJpeg(64, 48));
    struct Case {
        const char* name;
        bool date, about, original, originalSize;
        gallery::Language language;
    };
    // The rows switch the options on together and singly, so that an option which wrongly depends
    // on another shows up. Each row writes to a folder of its own, named after the case, and no
    // run finds the files of the one before.
    const Case cases[] = {
        {"all, German, fitted", true, true, true, false, gallery::Language::German},
        {"all, English, original size", true, true, true, true, gallery::Language::English},
        {"the date only", true, false, false, false, gallery::Language::German},
        {"the original only", false, false, true, false, gallery::Language::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GalleryDescription description;
        description.pictures = {(in / "a.jpg").string(), (in / "b.jpg").string(), (in / "c.jpg").string()};
        description.target = scratch.Make(std::string("out-") + c.name).string();
        description.photoDate = c.date;
        description.photoDescription = c.about;
        description.originalLink = c.original;
        description.originalSize = c.originalSize;
        description.language = c.language;
        ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
        const fs::path out = description.target;
        const std::string a = ReadText(out / "pictures/a.html");
        const std::string b = ReadText(out / "pictures/b.html");
        const std::string c3 = ReadText(out / "pictures/c.html");
        // The visible date follows the language and drops the seconds; the German form also has no
        // leading zeros, so month 07 becomes 7. The datetime attribute stays in ISO form with
        // seconds in both languages.
        const std::string date = c.language == gallery::Language::English ? "2024-07-14, 19:32" : "14.7.2024, 19:32";
        // Comparing "was it found" with the option's flag checks both directions in one line: the
        // text must be there when asked for and absent when not.
        EXPECT_EQ(a.find("<time datetime=\"2024-07-14T19:32:05\">" + date + "</time>") != std::string::npos, c.date);
        EXPECT_EQ(a.find("Kinder &lt;am&gt; Strand") != std::string::npos, c.about);
        // With no Exif description in the file, the JPEG comment serves as the description and
        // obeys the same option.
        EXPECT_EQ(b.find("Nur ein Kommentar") != std::string::npos, c.about);
        EXPECT_EQ(c3.find("class=\"about\""), std::string::npos);  // it has nothing to tell
        const std::size_t link = a.find("<a class=\"original\" href=\"");
        // This has to be an ASSERT: the code below cuts the file name out of the page at this
        // position, which would be meaningless if the link were missing.
        ASSERT_EQ(link != std::string::npos, c.original);
        if (!c.original)
            continue;
        const std::size_t start = link + std::string("<a class=\"original\" href=\"").size();
        // The name runs from the end of the opening text to the next double quote. It is relative
        // to the page, hence the lookup in the pictures folder.
        const std::string file = a.substr(start, a.find('"', start) - start);
        const std::vector<std::uint8_t> original = ReadBytes(out / "pictures" / file);
        // The original's own pixels, without any of its metadata (its GPS segment included).
        const platform::PixelBuffer pixels = DecodeFile(out / "pictures" / file);
        EXPECT_EQ(pixels.width, 64);
        EXPECT_EQ(pixels.height, 48);
        // The raw bytes are searched as text, because an Exif segment begins with the word Exif in
        // plain ASCII and the description is stored as readable text too. Decoding the pixels
        // alone would not reveal leftover metadata.
        const std::string text(original.begin(), original.end());
        EXPECT_EQ(text.find("Exif"), std::string::npos);
        EXPECT_EQ(text.find("Strand"), std::string::npos);
        // At the original size the gallery's picture already is the original, so the link points
        // to it and no second copy is needed. Otherwise a separate file with -original- in its
        // name is offered.
        if (c.originalSize)
            EXPECT_EQ(file, JpegOf(out / "pictures", "a").filename().string());  // the picture itself
        else
            EXPECT_TRUE(file.starts_with("a-original-")) << file;
        EXPECT_NE(
            a.find(c.language == gallery::Language::English ? ">Download original</a>" : ">Original herunterladen</a>"),
            std::string::npos);
    }
}

// The original's link of a page whose picture a rerun keeps: its copy (or, at the original size, the
// picture itself) is kept and linked again, not made anew; without the option the copies go.
TEST(GalleryPagesTest, RerunKeepsTheOriginalsAndTheirLinks)
{
    ScratchFolder scratch;
    const fs::path in = scratch.Make("in");
    WriteBytes(in / "a.jpg", GradientJpeg(64, 48));
    WriteBytes(in / "b.jpg", NoiseJpeg(48, 64, 3));
    // Returns the link's target, or an empty string if the page has none, so that the same helper
    // can check both that a link survived and that it is gone.
    const auto linkOf = [](const fs::path& page) {
        const std::string text = ReadText(page), opening = "<a class=\"original\" href=\"";
        const std::size_t start = text.find(opening);
        if (start == std::string::npos)
            return std::string();
        const std::size_t from = start + opening.size();
        return text.substr(from, text.find('"', from) - from);
    };
    for (const bool originalSize : {false, true}) {
        SCOPED_TRACE(originalSize ? "original size" : "fitted, with copies");
        GalleryDescription description;
        description.pictures = {(in / "a.jpg").string(), (in / "b.jpg").string()};
        description.target = scratch.Make(originalSize ? "original" : "fitted").string();
        // Both inputs, 64x48 and 48x64, exceed this box, so in the fitted case the gallery's
        // picture is smaller than the original and a separate copy is really required.
        description.pictureSize = {32, 32};
        description.originalSize = originalSize;
        description.originalLink = true;
        const fs::path out = description.target;
        ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
        const std::string first = linkOf(out / "pictures/a.html");
        ASSERT_FALSE(first.empty());
        const std::vector<std::uint8_t> original = ReadBytes(out / "pictures" / first);
        // The state after the first run is recorded before the second one works in the same
        // folder. As JPEG names include a digest, an equal set of files also means that no picture
        // came out under a new name.
        const std::set<std::string> files = FilesUnder(out);

        // Nothing in the description has changed, so both pictures must count as reused and none
        // as written. The link still has to appear, which means that the rerun must find the
        // earlier copy without making it again.
        const gallery::GalleryResult rerun = MakeGallery(description);
        ASSERT_EQ(rerun.stop, StopReason::None);
        EXPECT_EQ(rerun.picturesReused, 2);
        EXPECT_EQ(rerun.picturesWritten, 0);
        EXPECT_EQ(linkOf(out / "pictures/a.html"), first);
        EXPECT_FALSE(linkOf(out / "pictures/b.html").empty());
        EXPECT_EQ(ReadBytes(out / "pictures" / first), original);
        EXPECT_EQ(FilesUnder(out), files);

        // The third run uses the same folder with only this option changed. Copies left by the
        // earlier runs must be removed, not merely left unlinked, and the loop below looks for
        // them among all files.
        description.originalLink = false;
        const gallery::GalleryResult without = MakeGallery(description);
        ASSERT_EQ(without.stop, StopReason::None);
        EXPECT_EQ(linkOf(out / "pictures/a.html"), "");
        for (const std::string& file : FilesUnder(out))
            EXPECT_EQ(file.find("-original-"), std::string::npos) << file;
    }
}

// A PNG has no coefficients to copy: its original is encoded anew at its own size, and the fitted
// picture stays the smaller one.
TEST(GalleryPagesTest, OriginalOfAPngIsItsOwnSizeEncodedAnew)
{
    ScratchFolder scratch;
    const fs::path in = scratch.Make("in");
    // The source is exactly twice the box in both directions, so the two outputs are easy to tell
    // apart: 300x200 for the original and 150 wide for the fitted picture.
    QImage png(300, 200, QImage::Format_RGB32);
    png.fill(qRgb(200, 40, 40));
    ASSERT_TRUE(png.save(QString::fromStdString((in / "red.png").string())));
    GalleryDescription description;
    description.pictures = {(in / "red.png").string()};
    description.target = scratch.Make("out").string();
    description.pictureSize = {150, 100};
    description.originalLink = true;
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    const fs::path out = description.target;
    const std::string page = ReadText(out / "pictures/red.html");
    const std::string opening = "<a class=\"original\" href=\"";
    const std::size_t start = page.find(opening);
    ASSERT_NE(start, std::string::npos);
    const std::string rest = page.substr(start + opening.size());
    // The rest of the page begins right at the file name, so everything before the first double
    // quote is the name.
    const fs::path original = out / "pictures" / rest.substr(0, rest.find('"'));
    const platform::PixelBuffer pixels = DecodeFile(original);
    EXPECT_EQ(pixels.width, 300);
    EXPECT_EQ(pixels.height, 200);
    EXPECT_EQ(DecodeFile(JpegOf(out / "pictures", "red")).width, 150);
}

TEST(GalleryPagesTest, IndexPagesAndGridForPictureCounts)
{
    struct Case {
        const char* name;
        int pictures;
        std::vector<int> thumbnailsPerPage;
    };
    const Case cases[] = {
        {"one", 1, {1}},
        {"one page full", 6, {6}},
        {"one more than a page", 7, {6, 1}},
        {"three pages", 13, {6, 6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path target = scratch.Make("out");
        // The gallery made here shows six pictures on each index page, which the table relies on:
        // 13 pictures give 6, 6 and 1.
        const GalleryResult result = MakeGallery(Describe(MakePictures(scratch.Path() / "in", c.pictures), target));
        ASSERT_EQ(result.stop, StopReason::None);
        EXPECT_EQ(result.pages, static_cast<int>(c.thumbnailsPerPage.size()));
        EXPECT_EQ(result.picturesWritten, c.pictures);
        for (std::size_t page = 0; page < c.thumbnailsPerPage.size(); ++page) {
            // Page numbers passed to IndexPageName start at zero, while the failure message adds
            // one for the reader. Images and list items are counted separately, so an empty grid
            // cell written as a list item would be noticed.
            const std::string html = ReadText(target / gallery::IndexPageName(static_cast<int>(page)));
            EXPECT_EQ(Count(html, "<img "), c.thumbnailsPerPage[page]) << "page " << page + 1;
            EXPECT_EQ(Count(html, "<li>"), c.thumbnailsPerPage[page]);
        }
        // The number of pages, taken as a zero-based index, names the page after the last one. It
        // must not exist, even when the last page is exactly full as with six pictures.
        EXPECT_FALSE(fs::exists(target / gallery::IndexPageName(static_cast<int>(c.thumbnailsPerPage.size()))));
        // Thumbnails of all index pages share one folder, so its file count must equal the number
        // of pictures however many pages there are.
        EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(target / "thumbs"), fs::directory_iterator())),
                  c.pictures);
    }
}

TEST(GalleryPagesTest, PicturePagesLinkPreviousNextAndTheirIndexPage)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    // Seven pictures at six per index page leave p07 alone on the second one. The first and last
    // picture therefore differ both in their missing neighbour and in the index page they lead
    // back to.
    ASSERT_EQ(MakeGallery(Describe(MakePictures(scratch.Path() / "in", 7), target)).stop, StopReason::None);
    const std::string first = ReadText(target / "pictures/p01.html");
    // Where there is no neighbour, the label stays as a plain span instead of a link.
    EXPECT_NE(first.find("<span class=\"off prev\">Zurück</span>"), std::string::npos);
    EXPECT_NE(first.find("href=\"p02.html\" rel=\"next\">Weiter"), std::string::npos);
    EXPECT_NE(first.find("href=\"../index.html\" class=\"up\">Übersicht"), std::string::npos);
    EXPECT_NE(first.find("<span class=\"position\">1</span>"), std::string::npos);
    const std::string last = ReadText(target / "pictures/p07.html");
    EXPECT_NE(last.find("href=\"p06.html\" rel=\"prev\">Zurück"), std::string::npos);
    EXPECT_NE(last.find("href=\"../index-2.html\" class=\"up\">Übersicht"), std::string::npos);
    EXPECT_NE(last.find("<span class=\"position\">7</span>"), std::string::npos);
    EXPECT_NE(ReadText(target / "style.css").find(".position::after { content: \" / 7\"; }"), std::string::npos);
    EXPECT_NE(last.find("<span class=\"off next\">Weiter</span>"), std::string::npos);
    const std::string picture = JpegOf(target / "pictures", "p07").filename().string();
    // The image tag states its width and height in pixels.
    EXPECT_NE(last.find("<img src=\"" + picture + "\" width=\"40\" height=\"30\""), std::string::npos);
}

// A picture added to a gallery changes the files that show it or link to it and no others: the
// picture pages keep their own number, the count is the style sheet's.
TEST(GalleryPagesTest, OnePictureAddedChangesOnlyTheFilesThatShowOrLinkIt)
{
    struct Case {
        const char* name;
        int pictures;  // p01 ... in the folder; the gallery has all but `added` at first, then all
        int added;
        std::set<std::string> changed;  // JPEGs without their digest
    };
    // Six pictures fill an index page. An eighth at the end joins p07 on index-2.html and leaves
    // index.html alone, and p07 changes as it gains a next link. A thirteenth opens a third page,
    // which alters the two existing index pages as well. With p04 put in the middle, p05 to p08
    // get new position numbers, and p07 moves from the first index page to the second.
    const Case cases[] = {
        {"at the end of a page that has room",
         8,
         8,
         {"pictures/p08.html", "pictures/p08.jpg", "thumbs/p08.jpg", "pictures/p07.html", "index-2.html", "style.css"}},
        {"at the end, opening a new index page",
         13,
         13,
         {"pictures/p13.html", "pictures/p13.jpg", "thumbs/p13.jpg", "pictures/p12.html", "index.html", "index-2.html",
          "index-3.html", "style.css"}},
        {"in the middle",
         8,
         4,
         {"pictures/p04.html", "pictures/p04.jpg", "thumbs/p04.jpg", "pictures/p03.html", "pictures/p05.html",
          "pictures/p06.html", "pictures/p07.html", "pictures/p08.html", "index.html", "index-2.html", "style.css"}},
    };
    // "pictures/p08-0123abcd.jpg" as "pictures/p08.jpg".
    const auto withoutDigest = [](const std::string& file) {
        // A dash, eight hex digits and ".jpg" make 13 characters. For "pictures/p08-0123abcd.jpg",
        // 25 long, the first 12 are kept and ".jpg" is put back.
        constexpr std::size_t kTail = 1 + 8 + 4;
        // The length test must come first, since the later conditions subtract the tail from the
        // size, which is unsigned and would wrap around for a short name such as "style.css".
        // Files that do not fit the pattern are returned unchanged.
        if (file.size() <= kTail || !file.ends_with(".jpg") || file[file.size() - kTail] != '-' ||
            file.substr(file.size() - kTail + 1, 8).find_first_not_of("0123456789abcdef") != std::string::npos)
            return file;
        return file.substr(0, file.size() - kTail) + ".jpg";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path target = scratch.Make("out");
        const std::vector<std::string> all = MakePictures(scratch.Path() / "in", c.pictures);
        std::vector<std::string> before = all;
        // The added number counts from one, like the picture names, so the iterator goes one less:
        // 4 removes p04.
        before.erase(before.begin() + (c.added - 1));
        ASSERT_EQ(MakeGallery(Describe(before, target)).stop, StopReason::None);
        std::map<std::string, std::string> earlier = Contents(target);
        ASSERT_EQ(MakeGallery(Describe(all, target)).stop, StopReason::None);
        std::map<std::string, std::string> later = Contents(target);
        std::set<std::string> changed;
        // The run's own record is left out, as the expected sets cover only pages, pictures and
        // the style sheet. The check for presence comes before the subscript, which would
        // otherwise insert an empty entry into the earlier map and disturb the loop after this
        // one.
        for (const auto& [file, content] : later)
            if (file != gallery::kRecordName && (!earlier.contains(file) || earlier[file] != content))
                changed.insert(withoutDigest(file));
        // No expected set has a "gone" entry, so any file that disappears fails the case. This
        // also catches a picture encoded anew with different bytes: its digest would change, and
        // the old name would vanish while the new one appears.
        for (const auto& [file, content] : earlier)
            if (!later.contains(file))
                changed.insert("gone: " + file);
        EXPECT_EQ(changed, c.changed);
        EXPECT_NE(later["style.css"].find(".position::after { content: \" / " + std::to_string(c.pictures) + "\"; }"),
                  std::string::npos);
    }
}

TEST(GalleryPagesTest, LanguageCaptionsNavigationAndColours)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    GalleryDescription description = Describe(MakePictures(scratch.Path() / "in", 2), target);
    description.language = gallery::Language::English;
    description.captions = false;
    description.navigationOnTop = false;
    description.background = {0x12, 0x34, 0x56};
    // Two values lie outside the range of a colour byte on purpose. They are clamped, 300 to 255
    // and -4 to 0, so the style sheet has to say #ffff00.
    description.text = {255, 300, -4};
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    const std::string index = ReadText(target / "index.html");
    EXPECT_NE(index.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_EQ(index.find("class=\"caption\""), std::string::npos);
    // With the navigation not on top, it has to follow the end of the thumbnail list.
    EXPECT_LT(index.find("</ul>"), index.find("<nav"));
    const std::string page = ReadText(target / "pictures/p01.html");
    EXPECT_NE(page.find(">Next</a>"), std::string::npos);
    EXPECT_NE(page.find(">Index</a>"), std::string::npos);
    EXPECT_EQ(page.find("Weiter"), std::string::npos);
    const std::string style = ReadText(target / "style.css");
    EXPECT_NE(style.find("--back: #123456;"), std::string::npos);
    EXPECT_NE(style.find("--ink: #ffff00;"), std::string::npos);
}

TEST(GalleryNamesTest, AwkwardFileNamesGiveWorkingLinks)
{
    ScratchFolder scratch;
    fs::create_directories(scratch.Path() / "one");
    fs::create_directories(scratch.Path() / "two");
    const std::vector<std::uint8_t> jpeg = GradientJpeg(20, 10);
    // The first two share a file name in different folders, so one needs a suffix. The others
    // bring characters special to HTML or URLs, letters outside ASCII, a leading dot, and a stem
    // of 200 bytes that exceeds the limit for names.
    const std::vector<std::string> names = {"one/IMG_0001.jpg", "two/IMG_0001.jpg",
                                            "two/a b&'#%.jpg",  "two/Ärger über.jpg",
                                            "two/.dot.jpg",     "two/" + std::string(200, 'n') + ".jpg"};
    std::vector<std::string> pictures;
    for (const std::string& name : names) {
        WriteBytes(scratch.Path() / name, jpeg);
        pictures.push_back(scratch / name);
    }
    const fs::path target = scratch.Make("out");
    GalleryDescription description = Describe(pictures, target);
    // Ten columns put all six pictures on the first index page, so each link can be looked for in
    // index.html.
    description.columns = 10;
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    EXPECT_TRUE(fs::exists(JpegOf(target / "pictures", "IMG_0001")));
    EXPECT_TRUE(fs::exists(JpegOf(target / "pictures", "IMG_0001-2")));
    EXPECT_TRUE(fs::exists(target / "pictures/a b&'#%.html"));
    EXPECT_TRUE(fs::exists(JpegOf(target / "thumbs", "Ärger über")));
    EXPECT_TRUE(fs::exists(JpegOf(target / "thumbs", "_dot")));
    const std::string index = ReadText(target / "index.html");
    // The same name takes three forms: raw on disk, percent-encoded in a link and HTML-escaped in
    // a caption. An unencoded hash would end the path part of the link, and a bare percent sign
    // would be read as the start of an escape.
    EXPECT_NE(index.find("href=\"pictures/a%20b%26%27%23%25.html\""), std::string::npos);
    EXPECT_NE(index.find("<span class=\"caption\">a b&amp;&#39;#%</span>"), std::string::npos);
    // Offsets count bytes: the name has ten characters, two of them two bytes long in UTF-8, which
    // makes 12. The dash is at offset 12 and the eight digits of the digest start at 13.
    const std::string digest = JpegOf(target / "thumbs", "Ärger über").filename().string().substr(13, 8);
    EXPECT_NE(index.find("src=\"thumbs/%C3%84rger%20%C3%BCber-" + digest + ".jpg\""), std::string::npos);
    // No absolute path of this machine in any page.
    for (const std::string& file : FilesUnder(target)) {
        if (file.ends_with(".html")) {
            EXPECT_EQ(ReadText(target / file).find(scratch.Path().string()), std::string::npos) << file;
        }
    }
}

TEST(GalleryPagesTest, TitleAndDescriptionAreEscaped)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    GalleryDescription description = Describe(MakePictures(scratch.Path() / "in", 1), target);
    description.title = "<script>alert(1)</script> & \"Tom's\"";
    // The two line breaks differ, CRLF and a lone LF, and both must come out as the same br tag
    // followed by a newline, with no carriage return left over.
    description.description = "first line\r\nsecond <b>line</b>\nthird";
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    const std::string index = ReadText(target / "index.html");
    // The search includes the word alert because the index page has a script of its own for the
    // keys; looking for the bare tag could match that one.
    EXPECT_EQ(index.find("<script>alert"), std::string::npos);
    EXPECT_EQ(index.find("<b>"), std::string::npos);
    EXPECT_NE(index.find("<h1>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Tom&#39;s&quot;</h1>"),
              std::string::npos);
    EXPECT_NE(index.find("first line<br>\nsecond &lt;b&gt;line&lt;/b&gt;<br>\nthird"), std::string::npos);
    const std::string page = ReadText(target / "pictures/p01.html");
    // A picture page puts its own name before the gallery's title in the title element, which is a
    // second place where the title has to be escaped.
    EXPECT_NE(page.find("<title>p01 - &lt;script&gt;"), std::string::npos);
}

}  // namespace
