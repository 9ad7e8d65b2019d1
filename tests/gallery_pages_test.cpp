// What the pages carry besides their pictures: the head (viewport, Open Graph, prefetch of the next
// picture), lazy thumbnails, the key script, and the photo's date, description and original on
// request; and the reader of the date and description in a JPEG file.
#include "codecs/photo_details.h"
#include "gallery/engine.h"
#include "gallery/pages.h"
#include "gallery_test_support.h"

#include <QImage>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace gallery_test;
using gallery::GalleryDescription;
using gallery::MakeGallery;
using gallery::StopReason;

// A TIFF block for an APP1 Exif segment: ImageDescription in the first IFD and DateTimeOriginal in
// the Exif IFD, each left out when empty, in either byte order. Texts longer than four bytes lie
// after the IFDs, as cameras write them.
std::vector<std::uint8_t> ExifTiff(const std::string& description, const std::string& taken, bool bigEndian)
{
    std::vector<std::uint8_t> tiff = bigEndian ? std::vector<std::uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                               : std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](int value) {
        const auto high = static_cast<std::uint8_t>(value >> 8 & 0xff), low = static_cast<std::uint8_t>(value & 0xff);
        tiff.push_back(bigEndian ? high : low);
        tiff.push_back(bigEndian ? low : high);
    };
    const auto put32 = [&](int value) {
        put16(bigEndian ? value >> 16 & 0xffff : value & 0xffff);
        put16(bigEndian ? value & 0xffff : value >> 16 & 0xffff);
    };
    const int firstEntries = (description.empty() ? 0 : 1) + (taken.empty() ? 0 : 1);
    const int exifIfd = 8 + 2 + 12 * firstEntries + 4;
    const int exifEntries = taken.empty() ? 0 : 1;
    int texts = exifIfd + (taken.empty() ? 0 : 2 + 12 + 4);
    std::string payload;
    const auto textEntry = [&](int tag, const std::string& text) {
        const int count = static_cast<int>(text.size()) + 1;
        put16(tag), put16(2), put32(count);
        if (count <= 4) {
            for (int at = 0; at < 4; ++at)
                tiff.push_back(at < count - 1 ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(at)]) : 0);
            return;
        }
        put32(texts + static_cast<int>(payload.size()));
        payload += text;
        payload += '\0';
    };
    put16(firstEntries);
    if (!description.empty())
        textEntry(0x010e, description);
    if (!taken.empty())
        put16(0x8769), put16(4), put32(1), put32(exifIfd);
    put32(0);
    if (exifEntries) {
        put16(1);
        textEntry(0x9003, taken);
        put32(0);
    }
    tiff.insert(tiff.end(), payload.begin(), payload.end());
    return tiff;
}

// The JPEG with segments inserted after its start marker: (marker, payload) pairs in order.
std::vector<std::uint8_t> WithSegments(const std::vector<std::uint8_t>& jpeg,
                                       const std::vector<std::pair<int, std::vector<std::uint8_t>>>& segments)
{
    std::vector<std::uint8_t> out = {0xff, 0xd8};
    for (const auto& [marker, payload] : segments) {
        const std::size_t length = payload.size() + 2;
        for (const int byte : {0xff, marker, static_cast<int>(length >> 8), static_cast<int>(length & 0xff)})
            out.push_back(static_cast<std::uint8_t>(byte));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::pair<int, std::vector<std::uint8_t>> Exif(const std::string& description, const std::string& taken,
                                               bool bigEndian = false)
{
    std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<std::uint8_t> tiff = ExifTiff(description, taken, bigEndian);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return {0xe1, payload};
}

std::pair<int, std::vector<std::uint8_t>> Comment(const std::string& text)
{
    return {0xfe, {text.begin(), text.end()}};
}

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

TEST(GalleryPagesTest, HeadKeysAndLazyThumbnails)
{
    ScratchFolder scratch;
    const fs::path in = scratch.Make("in");
    std::vector<std::string> pictures;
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
    description.columns = 2;
    description.rows = 6;
    description.title = "Sea & sun";
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    const fs::path out = scratch.Path() / "out";
    const std::string index = ReadText(out / "index.html");
    EXPECT_NE(index.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
              std::string::npos);
    EXPECT_NE(index.find("<meta property=\"og:title\" content=\"Sea &amp; sun\">"), std::string::npos);
    const std::string first = JpegOf(out / "pictures", "p11").filename().string();
    EXPECT_NE(index.find("<meta property=\"og:image\" content=\"pictures/" + first + "\">"), std::string::npos);
    // The first eight load at once, the other four (below the first screen) lazily.
    EXPECT_EQ(Count(index, "<img "), 12);
    EXPECT_EQ(Count(index, " loading=\"lazy\""), 4);
    EXPECT_LT(index.find("p18.html"), index.find(" loading=\"lazy\""));
    EXPECT_GT(index.find(" loading=\"lazy\""), index.find("p19.html"));
    EXPECT_NE(index.find("ArrowRight: \"a[rel=next]\""), std::string::npos);

    const std::string page = ReadText(out / "pictures/p13.html");
    EXPECT_NE(page.find("<link rel=\"prefetch\" href=\"p14.html\">"), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"prefetch\" href=\"" + JpegOf(out / "pictures", "p14").filename().string() + "\">"),
              std::string::npos);
    EXPECT_NE(page.find("<meta property=\"og:image\" content=\"" + JpegOf(out / "pictures", "p13").filename().string()),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"position\">3 / 12</span>"), std::string::npos);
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
        const std::string date = c.language == gallery::Language::English ? "2024-07-14, 19:32" : "14.7.2024, 19:32";
        EXPECT_EQ(a.find("<time datetime=\"2024-07-14T19:32:05\">" + date + "</time>") != std::string::npos, c.date);
        EXPECT_EQ(a.find("Kinder &lt;am&gt; Strand") != std::string::npos, c.about);
        EXPECT_EQ(b.find("Nur ein Kommentar") != std::string::npos, c.about);
        EXPECT_EQ(c3.find("class=\"about\""), std::string::npos);  // it has nothing to tell
        const std::size_t link = a.find("<a class=\"original\" href=\"");
        ASSERT_EQ(link != std::string::npos, c.original);
        if (!c.original)
            continue;
        const std::size_t start = link + std::string("<a class=\"original\" href=\"").size();
        const std::string file = a.substr(start, a.find('"', start) - start);
        const std::vector<std::uint8_t> original = ReadBytes(out / "pictures" / file);
        // The original's own pixels, without any of its metadata (its GPS segment included).
        const platform::PixelBuffer pixels = DecodeFile(out / "pictures" / file);
        EXPECT_EQ(pixels.width, 64);
        EXPECT_EQ(pixels.height, 48);
        const std::string text(original.begin(), original.end());
        EXPECT_EQ(text.find("Exif"), std::string::npos);
        EXPECT_EQ(text.find("Strand"), std::string::npos);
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
        description.pictureSize = {32, 32};
        description.originalSize = originalSize;
        description.originalLink = true;
        const fs::path out = description.target;
        ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
        const std::string first = linkOf(out / "pictures/a.html");
        ASSERT_FALSE(first.empty());
        const std::vector<std::uint8_t> original = ReadBytes(out / "pictures" / first);
        const std::set<std::string> files = FilesUnder(out);

        const gallery::GalleryResult rerun = MakeGallery(description);
        ASSERT_EQ(rerun.stop, StopReason::None);
        EXPECT_EQ(rerun.picturesReused, 2);
        EXPECT_EQ(rerun.picturesWritten, 0);
        EXPECT_EQ(linkOf(out / "pictures/a.html"), first);
        EXPECT_FALSE(linkOf(out / "pictures/b.html").empty());
        EXPECT_EQ(ReadBytes(out / "pictures" / first), original);
        EXPECT_EQ(FilesUnder(out), files);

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
    const fs::path original = out / "pictures" / rest.substr(0, rest.find('"'));
    const platform::PixelBuffer pixels = DecodeFile(original);
    EXPECT_EQ(pixels.width, 300);
    EXPECT_EQ(pixels.height, 200);
    EXPECT_EQ(DecodeFile(JpegOf(out / "pictures", "red")).width, 150);
}

}  // namespace
