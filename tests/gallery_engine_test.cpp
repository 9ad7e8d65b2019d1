// The gallery engine on real files in scratch folders: sizes, orientation, metadata dropped, the
// record and reruns, stopping and cleaning up, pictures left out, busy and failing folders.
#include "codecs/jpeg_lossless_copy.h"
#include "cpu_time.h"
#include "gallery/engine.h"
#include "gallery/layout.h"
#include "gallery/record.h"
#include "gallery/status_text.h"
#include "gallery_test_support.h"
#include "peak_memory.h"
#include "system/digest.h"
#include "system/file_system.h"
#include "system/test_gate.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace {

using namespace gallery_test;
using gallery::BoxSize;
using gallery::GalleryDescription;
using gallery::GalleryResult;
using gallery::MakeGallery;
using gallery::StopReason;

TEST(GalleryEngineTest, WrittenSizesFollowTheBoxes)
{
    struct Case {
        const char* name;
        BoxSize source, picture, thumbnail;
    };
    const Case cases[] = {
        {"landscape", {400, 300}, {200, 150}, {40, 30}},
        {"portrait", {300, 400}, {113, 150}, {23, 30}},
        {"small: kept", {64, 48}, {64, 48}, {40, 30}},
        {"one pixel wide", {1, 700}, {1, 150}, {1, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        WriteBytes(scratch / "a.jpg", GradientJpeg(c.source.width, c.source.height));
        GalleryDescription description = Describe({scratch / "a.jpg"}, scratch.Make("out"));
        description.pictureSize = {200, 150};
        description.thumbnailSize = {40, 30};
        ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
        const auto picture = DecodeFile(JpegOf(scratch.Path() / "out/pictures", "a"));
        const auto thumbnail = DecodeFile(JpegOf(scratch.Path() / "out/thumbs", "a"));
        EXPECT_EQ(picture.width, c.picture.width);
        EXPECT_EQ(picture.height, c.picture.height);
        EXPECT_EQ(thumbnail.width, c.thumbnail.width);
        EXPECT_EQ(thumbnail.height, c.thumbnail.height);
    }
}

// A picture in four coloured quarters: red, green / blue, white. 32 x 16 is whole 16 x 16 blocks.
std::vector<std::uint8_t> QuartersJpeg(int width = 32, int height = 16)
{
    // Four different colours, one to a quarter, make every turn and every mirroring of the picture
    // distinguishable by its corners.
    const auto buffer = Draw(width, height, [=](int x, int y) {
        if (y < height / 2)
            return x < width / 2 ? platform::MakePixel(255, 0, 0) : platform::MakePixel(0, 255, 0);
        return x < width / 2 ? platform::MakePixel(0, 0, 255) : platform::MakePixel(255, 255, 255);
    });
    // A high quality keeps the quarters near their pure colours, as ColourAt needs. The
    // dereference relies on the encoding having worked.
    return *platform::EncodeJpeg(buffer, 95);
}

char ColourAt(const platform::PixelBuffer& picture, int x, int y)
{
    // JPEG does not keep colours exactly, so a channel counts as full above 200 and as empty below
    // 60. Anything between gives '?', which matches no expected letter and shows up in the failure
    // message.
    const std::uint32_t pixel = picture.Row(y)[x];
    const int red = platform::RedOfPixel(pixel), green = platform::GreenOfPixel(pixel),
              blue = platform::BlueOfPixel(pixel);
    if (red > 200 && green > 200 && blue > 200)
        return 'W';
    if (red > 200 && green < 60 && blue < 60)
        return 'R';
    if (green > 200 && red < 60 && blue < 60)
        return 'G';
    if (blue > 200 && red < 60 && green < 60)
        return 'B';
    return '?';
}

// The corners top-left, top-right, bottom-left, bottom-right.
std::string Corners(const platform::PixelBuffer& picture)
{
    // Samples lie one pixel inside the edge: for a width of 32 the columns are 1 and 30.
    const int right = picture.width - 2, bottom = picture.height - 2;
    return {ColourAt(picture, 1, 1), ColourAt(picture, right, 1), ColourAt(picture, 1, bottom),
            ColourAt(picture, right, bottom)};
}

TEST(GalleryEngineTest, EveryExifOrientationEndsUpright)
{
    const char* const expected[] = {"RGBW", "GRWB", "WBGR", "BWRG", "RBGW", "BRWG", "WGBR", "GWRB"};
    struct Mode {
        const char* name;
        bool original;
        int width, height;  // 40 x 24 leaves partial blocks: the original is re-encoded, not copied
    };
    const Mode modes[] = {
        {"fitted", false, 32, 16}, {"original, copied", true, 32, 16}, {"original, partial blocks", true, 40, 24}};
    for (const Mode& mode : modes) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(mode.name) + ", orientation " + std::to_string(orientation));
            ScratchFolder scratch;
            WriteBytes(scratch / "q.jpg", WithExif(QuartersJpeg(mode.width, mode.height), orientation, false));
            GalleryDescription description = Describe({scratch / "q.jpg"}, scratch.Make("out"));
            description.originalSize = mode.original;
            description.thumbnailSize = {100, 100};
            ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
            const bool turned = orientation >= 5;
            for (const fs::path& file :
                 {JpegOf(scratch.Path() / "out/pictures", "q"), JpegOf(scratch.Path() / "out/thumbs", "q")}) {
                const auto picture = DecodeFile(file);
                ASSERT_EQ(picture.width, turned ? mode.height : mode.width) << file;
                ASSERT_EQ(picture.height, turned ? mode.width : mode.height) << file;
                EXPECT_EQ(Corners(picture), expected[orientation - 1]) << file;
            }
        }
    }
}

TEST(GalleryEngineTest, OriginalSizeJpegIsALosslessCopyWithoutMetadata)
{
    ScratchFolder scratch;
    const std::vector<std::uint8_t> plain = QuartersJpeg();
    WriteBytes(scratch / "q.jpg", WithExif(plain, 1, true));
    GalleryDescription description = Describe({scratch / "q.jpg"}, scratch.Make("out"));
    description.originalSize = true;
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    // Same coefficients: the copy decodes to exactly the pixels of the source.
    const auto copy = DecodeFile(JpegOf(scratch.Path() / "out/pictures", "q"));
    const auto source = platform::DecodePictureForGallery(plain).pixels;
    ASSERT_EQ(copy.width, source.width);
    for (int y = 0; y < source.height; ++y)
        ASSERT_TRUE(std::equal(source.Row(y), source.Row(y) + source.width, copy.Row(y))) << "row " << y;
}

TEST(GalleryEngineTest, NoWrittenJpegCarriesExifOrGps)
{
    for (const bool original : {false, true}) {
        SCOPED_TRACE(original ? "original size" : "fitted");
        ScratchFolder scratch;
        WriteBytes(scratch / "gps.jpg", WithExif(GradientJpeg(64, 48), 6, true));
        GalleryDescription description = Describe({scratch / "gps.jpg"}, scratch.Make("out"));
        description.originalSize = original;
        ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
        for (const fs::path& file :
             {JpegOf(scratch.Path() / "out/pictures", "gps"), JpegOf(scratch.Path() / "out/thumbs", "gps")}) {
            const std::vector<std::uint8_t> bytes = ReadBytes(file);
            const std::vector<int> markers = MarkersOf(bytes);
            ASSERT_FALSE(markers.empty());
            for (const int marker : markers)
                EXPECT_TRUE(marker == 0xe0 || marker == 0xdb || marker == 0xc4 || marker == 0xc0 || marker == 0xda ||
                            marker == 0xdd)
                    << file << " has marker " << std::hex << marker;
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_EQ(text.find("Exif"), std::string::npos) << file;
        }
    }
}

TEST(GalleryRecordTest, RerunReplacesItsOwnFilesAndRemovesStaleOnes)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 8);
    WriteBytes(target / "notes.txt", {'m', 'i', 'n', 'e'});
    ASSERT_EQ(MakeGallery(Describe(pictures, target)).stop, StopReason::None);
    EXPECT_TRUE(fs::exists(target / "index-2.html"));

    const GalleryResult second = MakeGallery(Describe({pictures.begin(), pictures.begin() + 3}, target));
    ASSERT_EQ(second.stop, StopReason::None);
    EXPECT_EQ(second.picturesReused, 3);
    EXPECT_FALSE(fs::exists(target / "index-2.html"));
    EXPECT_EQ(ReadText(target / "notes.txt"), "mine");
    std::set<std::string> expected = {".bildkranz-gallery", "index.html", "style.css", "notes.txt"};
    for (const std::string name : {"p01", "p02", "p03"}) {
        expected.insert("pictures/" + name + ".html");
        expected.insert(fs::relative(JpegOf(target / "pictures", name), target).string());
        expected.insert(fs::relative(JpegOf(target / "thumbs", name), target).string());
    }
    EXPECT_EQ(FilesUnder(target), expected);
    const auto record = gallery::ParseRecord(ReadText(target / ".bildkranz-gallery"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
    EXPECT_EQ(record->files.size(), expected.size() - 2);  // neither the record nor the user's file
    // Each file's proof is its size and the digest of its content.
    for (const gallery::RecordedFile& file : record->files) {
        const std::vector<std::uint8_t> bytes = ReadBytes(target / file.name);
        EXPECT_EQ(file.size, static_cast<std::int64_t>(bytes.size())) << file.name;
        EXPECT_EQ(file.digest, gallery::ContentDigest(bytes)) << file.name;
    }
}

// The record travels with the gallery to the web: nothing in it comes from the sources' paths or
// file times. A picture is known by a digest of its content under the gallery's own random key, so
// it is reused wherever it moves and whenever it is touched, and made again when its content changes.
TEST(GalleryRecordTest, RecordHoldsNothingOfTheSourcesPathsOrTimes)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 3);
    WriteBytes(pictures[1], GradientJpeg(30, 40));
    ASSERT_EQ(MakeGallery(Describe(pictures, target)).stop, StopReason::None);
    const std::string text = ReadText(target / ".bildkranz-gallery");
    const auto record = gallery::ParseRecord(text);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->key.size(), 64u);
    ASSERT_EQ(record->pictures.size(), 3u);
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const std::string& path = pictures[index];
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> content = ReadBytes(path);
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        const std::int64_t nanoseconds = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
        for (const std::string& derived :
             {path, std::string("/in/"), platform::Sha256Hex(path), platform::Sha256Hex(content),
              std::to_string(nanoseconds), std::to_string(status.st_mtim.tv_sec),
              "\t" + std::to_string(content.size()) + "\t"})
            EXPECT_EQ(text.find(derived), std::string::npos) << derived;
        EXPECT_EQ(record->pictures[index].sourceKey, gallery::SourceKey(record->key, content));
    }
    // Another gallery of the same pictures knows them by other keys.
    const fs::path other = scratch.Make("other");
    ASSERT_EQ(MakeGallery(Describe(pictures, other)).stop, StopReason::None);
    const auto otherRecord = gallery::ParseRecord(ReadText(other / ".bildkranz-gallery"));
    ASSERT_TRUE(otherRecord);
    EXPECT_NE(otherRecord->key, record->key);
    EXPECT_NE(otherRecord->pictures[0].sourceKey, record->pictures[0].sourceKey);

    // Moved to another folder and touched, the pictures are the same: all reused.
    fs::create_directories(scratch.Path() / "moved");
    for (std::string& path : pictures) {
        const fs::path moved = scratch.Path() / "moved" / fs::path(path).filename();
        fs::rename(path, moved);
        fs::last_write_time(moved, fs::last_write_time(moved) + std::chrono::seconds(5));
        path = moved.string();
    }
    EXPECT_EQ(MakeGallery(Describe(pictures, target)).picturesReused, 3);
    // A changed content is made again, under a new file name, and its old files go.
    const fs::path oldPicture = JpegOf(target / "pictures", "p03");
    WriteBytes(pictures[2], GradientJpeg(50, 30));
    const GalleryResult changed = MakeGallery(Describe(pictures, target));
    EXPECT_EQ(changed.picturesWritten, 1);
    EXPECT_EQ(changed.picturesReused, 2);
    EXPECT_FALSE(fs::exists(oldPicture));
    EXPECT_EQ(DecodeFile(JpegOf(target / "pictures", "p03")).width, 50);
}

TEST(GalleryRecordTest, RecordWhoseKeysDoNotFitIsReplacedByARunThatRemakesItsPictures)
{
    // A record whose pictures are known under another key (or an older way of knowing them): its
    // files are still the program's own, its pictures are simply made again.
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 2);
    ASSERT_EQ(MakeGallery(Describe(pictures, target)).stop, StopReason::None);
    auto record = gallery::ParseRecord(ReadText(target / ".bildkranz-gallery"));
    ASSERT_TRUE(record);
    record->key = std::string(64, 'a');
    const std::string text = gallery::FormatRecord(*record);
    WriteBytes(target / ".bildkranz-gallery", {text.begin(), text.end()});

    const GalleryResult rerun = MakeGallery(Describe(pictures, target));
    ASSERT_EQ(rerun.stop, StopReason::None);
    EXPECT_EQ(rerun.picturesReused, 0);
    EXPECT_EQ(rerun.picturesWritten, 2);
    EXPECT_EQ(MakeGallery(Describe(pictures, target)).picturesReused, 2);
}

// A file is the program's only while it is exactly what it wrote there: one changed, linked from
// elsewhere, replaced by a link, or named by the record without proof is the user's, and the run
// stops before it writes anything.
TEST(GalleryRecordTest, FilesTheRecordCannotProveAreTheUsers)
{
    struct Case {
        const char* name;
        // Changes the earlier gallery in target; returns the name of the file that is the user's now.
        std::function<std::string(const fs::path& target, const fs::path& scratch)> change;
        bool otherList;  // the rerun makes a gallery of other pictures (so all earlier files would go)
    };
    const auto relative = [](const fs::path& file, const fs::path& target) {
        return fs::relative(file, target).string();
    };
    const Case cases[] = {
        {"an entry without proof added to the record",
         [](const fs::path& target, const fs::path&) {
             WriteBytes(target / "notes.txt", {'m', 'i', 'n', 'e'});
             std::ofstream(target / ".bildkranz-gallery", std::ios::app) << "file\tnotes.txt\n";
             return std::string("notes.txt");
         },
         true},
        {"an entry with the proof of the user's file of a name the gallery never has",
         [](const fs::path& target, const fs::path&) {
             const std::vector<std::uint8_t> notes = {'m', 'i', 'n', 'e'};
             WriteBytes(target / "notes.txt", notes);
             std::ofstream(target / ".bildkranz-gallery", std::ios::app)
                 << "file\tnotes.txt\t4\t" << gallery::ContentDigest(notes) << "\n";
             return std::string("notes.txt");
         },
         true},
        {"the user's notes saved over a thumbnail",
         [&](const fs::path& target, const fs::path&) {
             const fs::path thumbnail = JpegOf(target / "thumbs", "p01");
             WriteBytes(thumbnail, {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'});
             return relative(thumbnail, target);
         },
         true},
        {"a line added to the style sheet",
         [](const fs::path& target, const fs::path&) {
             std::ofstream(target / "style.css", std::ios::app) << "body { margin: 0 }\n";
             return std::string("style.css");
         },
         false},
        {"a picture page edited, its size kept",
         [](const fs::path& target, const fs::path&) {
             std::string page = ReadText(target / "pictures/p02.html");
             page[page.find("<title>") + 7] ^= 0x20;
             WriteBytes(target / "pictures/p02.html", {page.begin(), page.end()});
             return std::string("pictures/p02.html");
         },
         false},
        {"a picture hard-linked from elsewhere",
         [&](const fs::path& target, const fs::path& scratch) {
             const fs::path picture = JpegOf(target / "pictures", "p03");
             fs::create_hard_link(picture, scratch / "kept.jpg");
             return relative(picture, target);
         },
         true},
        {"a page replaced by a link to the user's file",
         [](const fs::path& target, const fs::path& scratch) {
             fs::copy_file(target / "index.html", scratch / "mine.html");
             fs::remove(target / "index.html");
             fs::create_symlink(scratch / "mine.html", target / "index.html");
             return std::string("index.html");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path target = scratch.Make("out");
        const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 4);
        ASSERT_EQ(MakeGallery(Describe({pictures.begin(), pictures.begin() + 3}, target)).stop, StopReason::None);
        const std::string users = c.change(target, scratch.Path());
        const auto before = Contents(scratch.Path());
        const GalleryResult result =
            MakeGallery(Describe(c.otherList ? std::vector<std::string>{pictures[3]}
                                             : std::vector<std::string>{pictures.begin(), pictures.begin() + 3},
                                 target));
        EXPECT_EQ(result.stop, StopReason::Clash);
        EXPECT_EQ(result.clashes, std::vector<std::string>{users});
        EXPECT_EQ(Contents(scratch.Path()), before);
        EXPECT_FALSE(HasTemporaries(target));
        EXPECT_NE(gallery::ResultText(result, gallery::Language::English).find(users), std::string::npos);
    }
}

TEST(GalleryRecordTest, ForeignFileOfAGalleryNameStopsBeforeAnyWrite)
{
    struct Case {
        const char* name;
        std::string foreign;
    };
    const Case cases[] = {
        {"an index page", "index.html"},
        {"a thumbnail", "thumbs/p02-0123abcd.jpg"},
        {"a picture, in other letters", "pictures/P03-89abcdef.jpg"},
        {"a picture page", "pictures/p01.html"},
        {"a file where a folder goes", "thumbs"},
        {"another program's record", ".bildkranz-gallery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path target = scratch.Make("out");
        fs::create_directories((target / c.foreign).parent_path());
        WriteBytes(target / c.foreign, {'u', 's', 'e', 'r'});
        const std::set<std::string> before = FilesUnder(target);
        const GalleryResult result = MakeGallery(Describe(MakePictures(scratch.Path() / "in", 3), target));
        EXPECT_EQ(result.stop, StopReason::Clash);
        EXPECT_EQ(result.clashes, std::vector<std::string>{c.foreign});
        EXPECT_EQ(FilesUnder(target), before);
        EXPECT_EQ(ReadText(target / c.foreign), "user");
        EXPECT_NE(gallery::ResultText(result, gallery::Language::English).find(c.foreign), std::string::npos);
    }
}

TEST(GalleryRecordTest, FileThatAppearsDuringTheRunIsNotReplaced)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    std::atomic<bool> placed{false};
    // The user saves a file of a gallery name while the pictures are being made.
    const auto progress = [&](const gallery::GalleryProgress&) {
        if (!placed.exchange(true))
            WriteBytes(target / "index.html", {'u', 's', 'e', 'r'});
    };
    const GalleryResult result = MakeGallery(Describe(MakePictures(scratch.Path() / "in", 5), target), progress);
    EXPECT_EQ(result.stop, StopReason::Clash);
    EXPECT_EQ(result.clashes, std::vector<std::string>{"index.html"});
    EXPECT_EQ(ReadText(target / "index.html"), "user");
    EXPECT_FALSE(HasTemporaries(target));
    const auto record = gallery::ParseRecord(ReadText(target / ".bildkranz-gallery"));
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->complete);
    const auto named = [&](const std::string& name) {
        return std::ranges::count(record->files, name, &gallery::RecordedFile::name);
    };
    EXPECT_EQ(named("index.html"), 0);
    EXPECT_EQ(named(fs::relative(JpegOf(target / "pictures", "p01"), target).string()), 1);
    // Once the user's file is gone, the next run completes the gallery.
    fs::remove(target / "index.html");
    EXPECT_EQ(MakeGallery(Describe(MakePictures(scratch.Path() / "in", 5), target)).stop, StopReason::None);
}

TEST(GalleryRecordTest, OnePictureAddedToManyRedoesOnlyThatOne)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 200, 320, 240);
    const std::string added = pictures.back();
    pictures.pop_back();
    GalleryDescription description = Describe(pictures, target);
    description.workers = 0;
    ASSERT_EQ(MakeGallery(description).stop, StopReason::None);
    // What makes the rerun cheap: the pictures and thumbnails kept are not written again.
    const auto pictureFiles = [&target] {
        std::map<fs::path, std::pair<ino_t, long long>> files;
        for (const char* folder : {"pictures", "thumbs"}) {
            for (const fs::directory_entry& entry : fs::directory_iterator(target / folder)) {
                struct stat status {};
                if (entry.path().extension() == ".jpg" && ::stat(entry.path().c_str(), &status) == 0)
                    files[entry.path()] = {status.st_ino,
                                           status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
            }
        }
        return files;
    };
    const auto before = pictureFiles();
    ASSERT_EQ(before.size(), 3u * 199);  // each its picture, thumbnail and thumbnail for twice the density
    description.pictures.push_back(added);
    const auto start = std::chrono::steady_clock::now();
    const GalleryResult result = MakeGallery(description);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.stop, StopReason::None);
    EXPECT_EQ(result.picturesWritten, 1);
    EXPECT_EQ(result.picturesReused, 199);
    EXPECT_TRUE(fs::exists(JpegOf(target / "pictures", "p200")));
    RecordProperty("rerun_seconds", std::to_string(took.count()));
    const auto after = pictureFiles();
    EXPECT_EQ(after.size(), 3u * 200);
    for (const auto& [file, identity] : before) {
        const auto now = after.find(file);
        ASSERT_NE(now, after.end()) << file << " is gone";
        EXPECT_EQ(now->second, identity) << file << " was written again";
    }

    // A changed source is made again, under its old page name.
    WriteBytes(pictures[4], GradientJpeg(240, 320));
    const GalleryResult changed = MakeGallery(description);
    EXPECT_EQ(changed.picturesWritten, 1);
    EXPECT_EQ(changed.picturesReused, 199);
    // New settings make every picture again.
    description.thumbnailSize = {100, 75};
    EXPECT_EQ(MakeGallery(description).picturesWritten, 200);
}

TEST(GalleryEngineTest, DamagedVanishedAndForeignPicturesAreLeftOutAndCounted)
{
    ScratchFolder scratch;
    std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 3);
    std::vector<std::uint8_t> truncated = GradientJpeg(400, 300);
    // A third of the data is left: enough to be recognised as a JPEG, too little to be decoded
    // whole.
    truncated.resize(truncated.size() / 3);
    WriteBytes(scratch.Path() / "in/damaged.jpg", truncated);
    WriteBytes(scratch.Path() / "in/text.jpg", {'h', 'e', 'l', 'l', 'o'});
    // The list becomes p01, damaged, vanished, p02, p03, text. The bad ones stand between good
    // ones on purpose, so that links and counts have something to skip.
    pictures.insert(pictures.begin() + 1, scratch / "in/damaged.jpg");
    pictures.insert(pictures.begin() + 2, scratch / "in/vanished.jpg");
    pictures.push_back(scratch / "in/text.jpg");
    const fs::path target = scratch.Make("out");
    const GalleryResult result = MakeGallery(Describe(pictures, target));
    ASSERT_EQ(result.stop, StopReason::None);
    EXPECT_EQ(result.picturesWritten, 3);
    // Entries come in the order of the list although four workers share the pictures, so they can
    // be checked by index.
    ASSERT_EQ(result.leftOut.size(), 3u);
    EXPECT_EQ(result.leftOut[0].reason, gallery::LeftOutReason::Damaged);
    EXPECT_EQ(result.leftOut[1].reason, gallery::LeftOutReason::Unreadable);
    EXPECT_EQ(result.leftOut[1].path, scratch / "in/vanished.jpg");
    EXPECT_EQ(result.leftOut[2].reason, gallery::LeftOutReason::NotAPicture);
    EXPECT_EQ(Count(ReadText(target / "index.html"), "<img "), 3);
    // The link passes over the two pictures left out between p01 and p02.
    EXPECT_NE(ReadText(target / "pictures/p01.html").find("href=\"p02.html\" rel=\"next\""), std::string::npos);
    // 17 characters reach to the end of "Seite" and leave out the time, which differs from run to
    // run.
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::German).substr(0, 17), "3 Bilder, 1 Seite");
    EXPECT_NE(gallery::ResultText(result, gallery::Language::German).find("3 Bilder nicht lesbar"), std::string::npos);
    EXPECT_NE(gallery::LeftOutDetails(result, gallery::Language::English).find("vanished.jpg: cannot be read"),
              std::string::npos);
}

// A list none of whose pictures can be made is no gallery: the run fails, names why, writes nothing
// and leaves an earlier gallery as it was.
TEST(GalleryEngineTest, ListWhosePicturesAllFailMakesNoGallery)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> earlier = MakePictures(scratch.Path() / "earlier", 2);
    ASSERT_EQ(MakeGallery(Describe(earlier, target)).stop, StopReason::None);
    const std::set<std::string> before = FilesUnder(target);
    const std::string index = ReadText(target / "index.html");
    WriteBytes(scratch.Path() / "in/text.jpg", {'h', 'e', 'l', 'l', 'o'});
    std::vector<std::uint8_t> truncated = GradientJpeg(400, 300);
    truncated.resize(truncated.size() / 3);
    WriteBytes(scratch.Path() / "in/damaged.jpg", truncated);
    const std::vector<std::string> failing = {scratch / "in/text.jpg", scratch / "in/damaged.jpg"};

    for (const fs::path& folder : {target, scratch.Make("fresh")}) {
        SCOPED_TRACE(folder.filename().string());
        const GalleryResult result = MakeGallery(Describe(failing, folder));
        EXPECT_EQ(result.stop, StopReason::NothingMade);
        EXPECT_EQ(result.picturesWritten, 0);
        EXPECT_EQ(result.leftOut.size(), 2u);
        EXPECT_EQ(gallery::ResultText(result, gallery::Language::German),
                  "Keines der Bilder konnte aufgenommen werden (2 Bilder nicht lesbar); es wurde nichts geschrieben.");
        EXPECT_FALSE(HasTemporaries(folder));
    }
    EXPECT_EQ(FilesUnder(target), before);
    EXPECT_EQ(ReadText(target / "index.html"), index);
    EXPECT_TRUE(fs::is_empty(scratch.Path() / "fresh"));
}

// At original size a JPEG is copied losslessly, which reads all its scans at full size: it must keep
// to the limits of a full decode as the fitted sizes do. The most scans a picture may have pass.
TEST(GalleryEngineTest, JpegBeyondTheDecodeLimitsIsLeftOutAtEverySize)
{
    const fs::path corpus = fs::path(BILDKRANZ_FIXTURE_DIR).parent_path() / "corpus/files";
    struct Row {
        const char* file;
        bool originalSize;
        std::optional<gallery::LeftOutReason> leftOut;
        BoxSize written;
    };
    const Row rows[] = {
        {"jpeg-4096x4096-500-scans.jpg", true, gallery::LeftOutReason::TooLarge, {}},
        {"jpeg-4096x4096-500-scans.jpg", false, gallery::LeftOutReason::Damaged, {}},
        {"jpeg-4096x4096-501-scans.jpg", true, gallery::LeftOutReason::TooLarge, {}},
        {"jpeg-progressive-2080-scans.jpg", true, gallery::LeftOutReason::TooLarge, {}},
        {"jpeg-one-scan-repeated-2000-times.jpg", true, gallery::LeftOutReason::TooLarge, {}},
        {"jpeg-header-20000x20000.jpg", true, gallery::LeftOutReason::TooLarge, {}},
        {"jpeg-header-16000x16000.jpg", true, gallery::LeftOutReason::Damaged, {}},  // within, data for 61 x 47
        {"jpeg-progressive-500-scans.jpg", true, std::nullopt, {61, 47}},
        {"jpeg-4000x3000-progressive.jpg", true, std::nullopt, {4000, 3000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.originalSize ? " at original size" : " fitted"));
        ScratchFolder scratch;
        const fs::path target = scratch.Make("out");
        const std::string name = fs::path(row.file).stem().string();
        GalleryDescription description = Describe({(corpus / row.file).string()}, target);
        description.originalSize = row.originalSize;
        const GalleryResult result = MakeGallery(description);
        // A list whose one picture is left out makes no gallery.
        ASSERT_EQ(result.stop, row.leftOut ? StopReason::NothingMade : StopReason::None);
        if (row.leftOut) {
            EXPECT_EQ(result.picturesWritten, 0);
            ASSERT_EQ(result.leftOut.size(), 1u);
            EXPECT_EQ(result.leftOut[0].reason, *row.leftOut);
            EXPECT_FALSE(fs::exists(JpegOf(target / "pictures", name)));
        } else {
            EXPECT_EQ(result.picturesWritten, 1);
            EXPECT_TRUE(result.leftOut.empty());
            const auto picture = DecodeFile(JpegOf(target / "pictures", name));
            EXPECT_EQ(picture.width, row.written.width);
            EXPECT_EQ(picture.height, row.written.height);
        }
    }
}

TEST(GalleryEngineTest, BitmapAndPngPicturesAreEncodedAsJpeg)
{
    ScratchFolder scratch;
    // A 2 x 2 24-bit bitmap, bottom-up: blue, white / red, green.
    const std::vector<std::uint8_t> bitmap = {'B', 'M', 70, 0,   0,   0,   0, 0, 0, 0, 54,  0, 0, 0,   40, 0, 0,  0,
                                              2,   0,   0,  0,   2,   0,   0, 0, 1, 0, 24,  0, 0, 0,   0,  0, 16, 0,
                                              0,   0,   0,  0,   0,   0,   0, 0, 0, 0, 0,   0, 0, 0,   0,  0, 0,  0,
                                              255, 0,   0,  255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0,  0};
    WriteBytes(scratch / "b.bmp", bitmap);
    ASSERT_EQ(system(("convert -size 30x20 xc:'#00ff00' " + (scratch / "g.png")).c_str()), 0);
    const fs::path target = scratch.Make("out");
    const GalleryResult result = MakeGallery(Describe({scratch / "b.bmp", scratch / "g.png"}, target));
    ASSERT_EQ(result.stop, StopReason::None);
    EXPECT_EQ(result.picturesWritten, 2);
    const auto bmp = DecodeFile(JpegOf(target / "pictures", "b"));
    EXPECT_EQ(bmp.width, 2);
    const auto png = DecodeFile(JpegOf(target / "pictures", "g"));
    ASSERT_EQ(png.width, 30);
    EXPECT_EQ(ColourAt(png, 15, 10), 'G');
}

// Bitmaps and PNGs of 16 bits a channel, large enough that the toolkit spreads their conversion over
// threads of its own, decoded by several workers at once: each picture keeps its own size and colour.
TEST(GalleryEngineTest, BitmapsAndPngsOnSeveralWorkersKeepTheirOwnPixels)
{
    ScratchFolder scratch;
    const std::vector<std::pair<const char*, char>> colours = {
        {"#ff0000", 'R'}, {"#00ff00", 'G'}, {"#0000ff", 'B'}, {"#ffffff", 'W'}};
    std::vector<std::string> pictures;
    std::vector<char> expected;
    for (int index = 0; index < 8; ++index) {
        const auto& [colour, letter] = colours[index % colours.size()];
        const fs::path path = scratch / ("p" + std::to_string(index) + (index % 2 == 0 ? ".png" : ".bmp"));
        const std::string make = "convert -size 640x480 xc:'" + std::string(colour) + "' -type TrueColor " +
                                 (index % 2 == 0 ? "-depth 16 PNG48:" : "BMP3:") + path.string();
        ASSERT_EQ(system(make.c_str()), 0) << make;
        pictures.push_back(path.string());
        expected.push_back(letter);
    }
    const fs::path target = scratch.Make("out");
    GalleryDescription description = Describe(pictures, target);
    description.pictureSize = {320, 240};
    const GalleryResult result = MakeGallery(description);
    ASSERT_EQ(result.stop, StopReason::None);
    EXPECT_EQ(result.picturesWritten, 8);
    // The JPEGs are named after p0 to p7, so in name order they are in the pictures' order; beside
    // each picture of 320 x 240 lies its version of twice the size, made from the same source.
    std::vector<fs::path> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(target / "pictures"))
        if (entry.path().extension() == ".jpg" && DecodeFile(entry.path()).width == 320)
            written.push_back(entry.path());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), pictures.size());
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        SCOPED_TRACE(written[index]);
        const auto picture = DecodeFile(written[index]);
        EXPECT_EQ(picture.height, 240);
        EXPECT_EQ(Corners(picture), std::string(4, expected[index]));
        EXPECT_EQ(ColourAt(picture, 160, 120), expected[index]);
    }
}

TEST(GalleryEngineTest, StopRequestRemovesEverythingOfTheNewRun)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 60, 400, 300);
    // An earlier gallery of the first five stays as it was.
    ASSERT_EQ(MakeGallery(Describe({pictures.begin(), pictures.begin() + 5}, target)).stop, StopReason::None);
    // Names are compared as a set, and the index page by content as well, because a new index.html
    // would have the same name as the old one.
    const std::set<std::string> before = FilesUnder(target);
    const std::string indexBefore = ReadText(target / "index.html");
    std::stop_source stop;
    GalleryDescription description = Describe(pictures, target);
    description.thumbnailSize = {80, 60};  // so that nothing is reused
    description.workers = 2;
    const GalleryResult result = MakeGallery(
        description,
        [&](const gallery::GalleryProgress& progress) {
            // Ten of 60 are done, so finished pictures already exist that have to be removed, and
            // others are still in work or waiting.
            if (progress.picturesDone == 10)
                stop.request_stop();
        },
        stop.get_token());
    EXPECT_EQ(result.stop, StopReason::Cancelled);
    EXPECT_EQ(FilesUnder(target), before);
    EXPECT_EQ(ReadText(target / "index.html"), indexBefore);
    EXPECT_FALSE(HasTemporaries(target));
}

// A stop request ends a decode at its next chunk: a run on large pictures ends soon after it, at a
// reduced size and at the original size (whose lossless copy comes after the decode), and leaves
// nothing behind.
TEST(GalleryEngineTest, StopRequestEndsALargeDecodeAtOnce)
{
    ScratchFolder scratch;
    // Noise, so that the decode has much entropy-coded data to read (about half a second unstopped).
    const auto noise = Draw(8000, 8000, [](int x, int y) {
        std::uint32_t hash = static_cast<std::uint32_t>(x) * 0x9e3779b1u ^ static_cast<std::uint32_t>(y) * 0x85ebca77u;
        hash ^= hash >> 15;
        hash *= 0x2c1b3c6du;
        hash ^= hash >> 12;
        return platform::MakePixel(static_cast<int>(hash & 0xff), static_cast<int>((hash >> 8) & 0xff),
                                   static_cast<int>((hash >> 16) & 0xff));
    });
    const std::vector<std::uint8_t> jpeg = *platform::EncodeJpeg(noise, 90);

    // The decoder itself: a stop asked once the header is read (the size is asked for then) ends the
    // decode at its next chunk, in a small part of the processor time of the whole decode.
    for (const int scaleDown : {1, 8}) {
        SCOPED_TRACE("decoded at 1/" + std::to_string(scaleDown));
        const auto size = [scaleDown](platform::DecodeSize full) {
            return platform::DecodeSize{full.width / scaleDown, full.height / scaleDown};
        };
        const double whole = test_support::CpuSecondsFor(
            [&] { EXPECT_FALSE(platform::DecodePictureForGallery(jpeg, size).pixels.IsEmpty()); });
        std::stop_source stopAtHeader;
        const double stopped = test_support::CpuSecondsFor([&] {
            const auto result = platform::DecodePictureForGallery(
                jpeg,
                [&](platform::DecodeSize full) {
                    stopAtHeader.request_stop();
                    return size(full);
                },
                stopAtHeader.get_token());
            EXPECT_TRUE(result.stopped);
        });
        EXPECT_LT(stopped, whole / 4) << stopped << " s against " << whole << " s for the whole decode";
    }

    std::vector<std::string> pictures;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        WriteBytes(scratch / name, jpeg);
        pictures.push_back(scratch / name);
    }
    for (const bool originalSize : {false, true}) {
        SCOPED_TRACE(originalSize ? "original size" : "1024 x 768");
        const fs::path target = scratch.Make(originalSize ? "original" : "reduced");
        GalleryDescription description = Describe(pictures, target);
        description.workers = 1;
        description.originalSize = originalSize;
        // The first picture is held at the gate; the stop is asked as the gate opens for the second,
        // whose decode alone takes longer than the bound.
        std::stop_source stop;
        std::chrono::steady_clock::time_point asked;
        std::optional<platform::TestGateHold> hold(std::in_place, platform::TestGate::GalleryPicture);
        std::jthread canceller([&] {
            ASSERT_TRUE(hold->WaitForArrivals(1));
            hold.reset();
            asked = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        const GalleryResult result = MakeGallery(description, {}, stop.get_token());
        const auto ended = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_EQ(result.stop, StopReason::Cancelled);
        EXPECT_LT(std::chrono::duration<double>(ended - asked).count(), 0.5);
        EXPECT_TRUE(result.leftOut.empty());
        EXPECT_TRUE(fs::is_empty(target)) << FilesUnder(target).size() << " files left";
    }
}

TEST(GalleryEngineTest, LeftoversOfAKilledRunAreClearedAndItsFilesAreNoClash)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 4);
    // What a run killed while moving its files into place leaves: a pending record that names the
    // files with their proofs, some of them there, and temporary files.
    fs::create_directories(target / "pictures");
    const std::vector<std::uint8_t> written = {1, 2, 3};
    const std::string digest = gallery::ContentDigest(written);
    const std::string picture = "pictures/p01-" + digest.substr(7, 8) + ".jpg";
    WriteBytes(target / picture, written);
    WriteBytes(target / "pictures/.bildkranz-tmp-abc123", {4, 5, 6});
    gallery::GalleryRecord pending;
    pending.complete = false;
    pending.files = {{picture, 3, digest}, {"pictures/p01.html", 10, digest}, {"index.html", 3, digest}};
    const std::string text = gallery::FormatRecord(pending);
    WriteBytes(target / ".bildkranz-gallery", {text.begin(), text.end()});
    const GalleryResult result = MakeGallery(Describe(pictures, target));
    ASSERT_EQ(result.stop, StopReason::None);
    EXPECT_FALSE(HasTemporaries(target));
    EXPECT_FALSE(fs::exists(target / picture));
    EXPECT_EQ(DecodeFile(JpegOf(target / "pictures", "p01")).width, 40);
    const auto record = gallery::ParseRecord(ReadText(target / ".bildkranz-gallery"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
}

// A foreign file that appears under one of the new gallery's names while the run makes its pictures
// is found when the files are put in place: the run stops there, says that part of the gallery was
// written, leaves the user's file as it is, and a run after the file is gone completes the gallery.
TEST(GalleryEngineTest, AClashWhileTheFilesArePutInPlaceSaysWhatWasWritten)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 3);
    std::optional<GalleryResult> result;
    {
        std::jthread run;  // joined after the gate opens again
        platform::TestGateHold hold(platform::TestGate::GalleryPicture);
        run = std::jthread([&] { result = MakeGallery(Describe(pictures, target)); });
        ASSERT_TRUE(hold.WaitForArrivals(1));
        WriteBytes(target / "index.html", {'m', 'i', 'n', 'e'});
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stop, StopReason::Clash);
    EXPECT_EQ(result->clashes, std::vector<std::string>{"index.html"});
    EXPECT_TRUE(result->partlyWritten);
    const std::string english = gallery::ResultText(*result, gallery::Language::English);
    EXPECT_NE(english.find("(index.html); only part of the gallery was written."), std::string::npos) << english;
    EXPECT_EQ(english.find("nothing"), std::string::npos) << english;
    EXPECT_NE(gallery::ResultText(*result, gallery::Language::German).find("nur ein Teil der Galerie"),
              std::string::npos);
    EXPECT_EQ(ReadText(target / "index.html"), "mine");
    EXPECT_FALSE(HasTemporaries(target));

    fs::remove(target / "index.html");
    const GalleryResult again = MakeGallery(Describe(pictures, target));
    ASSERT_EQ(again.stop, StopReason::None);
    EXPECT_FALSE(again.partlyWritten);
    EXPECT_TRUE(fs::exists(target / "index.html"));
    EXPECT_EQ(DecodeFile(JpegOf(target / "pictures", "p03")).width, 40);
}

// Each of these ends the run with its own reason and a text for the user.
TEST(GalleryEngineTest, StoppingErrorsAreNamedBeforeAnythingIsWritten)
{
    ScratchFolder scratch;
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 2);
    WriteBytes(scratch / "file", {'x'});
    struct Case {
        const char* name;
        std::string target;
        StopReason expected;
        const char* english;
    };
    // The first part of the path that cannot be followed decides the reason: below a missing
    // folder it is FolderMissing, below a plain file NotAFolder.
    const Case cases[] = {
        {"no folder given", "", StopReason::NoTarget, "No target folder given."},
        {"missing folder", scratch / "missing", StopReason::FolderMissing, "does not exist"},
        {"inside a missing folder", scratch / "missing/deeper", StopReason::FolderMissing, "does not exist"},
        {"a file instead of a folder", scratch / "file", StopReason::NotAFolder, "is not a folder"},
        {"below a file", scratch / "file/x", StopReason::NotAFolder, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GalleryDescription description = Describe(pictures, c.target);
        const GalleryResult result = MakeGallery(description);
        EXPECT_EQ(result.stop, c.expected);
        EXPECT_NE(gallery::ResultText(result, gallery::Language::English).find(c.english), std::string::npos);
        EXPECT_FALSE(gallery::ResultText(result, gallery::Language::German).empty());
    }
    GalleryDescription bad = Describe(pictures, scratch.Make("out"));
    // No columns means no place for any picture, so the description is refused although its target
    // is usable.
    bad.columns = 0;
    EXPECT_EQ(MakeGallery(bad).stop, StopReason::BadDescription);
    EXPECT_TRUE(fs::is_empty(scratch.Path() / "out"));
}

// The qualities asked for are the encoder's; a gallery made at other qualities is made again, and
// qualities outside 1 to 100 are refused before anything is written.
TEST(GalleryEngineTest, JpegQualitiesAreTheDescriptionsAndAChangeRemakesThePictures)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 1, 640, 480);
    const auto sizes = [&] {
        return std::pair(fs::file_size(JpegOf(target / "pictures", "p01")),
                         fs::file_size(JpegOf(target / "thumbs", "p01")));
    };
    GalleryDescription high = Describe(pictures, target);
    high.pictureSize = {400, 300};
    high.pictureQuality = 98;
    high.thumbnailQuality = 98;
    ASSERT_EQ(MakeGallery(high).stop, StopReason::None);
    const auto [highPicture, highThumbnail] = sizes();

    GalleryDescription low = high;
    low.pictureQuality = 10;
    low.thumbnailQuality = 10;
    const GalleryResult remade = MakeGallery(low);
    ASSERT_EQ(remade.stop, StopReason::None);
    EXPECT_EQ(remade.picturesWritten, 1);
    EXPECT_EQ(remade.picturesReused, 0);
    const auto [lowPicture, lowThumbnail] = sizes();
    EXPECT_LT(lowPicture, highPicture);
    EXPECT_LT(lowThumbnail, highThumbnail);
    EXPECT_EQ(MakeGallery(low).picturesReused, 1);

    for (const auto& [picture, thumbnail] : {std::pair(0, 80), std::pair(85, 101), std::pair(-5, 0)}) {
        GalleryDescription bad = Describe(pictures, scratch.Make("bad"));
        bad.pictureQuality = picture;
        bad.thumbnailQuality = thumbnail;
        EXPECT_EQ(MakeGallery(bad).stop, StopReason::BadDescription) << picture << " " << thumbnail;
        EXPECT_TRUE(fs::is_empty(scratch.Path() / "bad"));
    }
}

// An empty list makes no gallery: an earlier one stays as it was, and the status says why.
TEST(GalleryEngineTest, EmptyListWritesNothing)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier gallery" : "into an empty folder");
        ScratchFolder scratch;
        const fs::path target = scratch.Make("out");
        if (earlier) {
            ASSERT_EQ(MakeGallery(Describe(MakePictures(scratch.Path() / "in", 2), target)).stop, StopReason::None);
        }
        const auto before = Contents(target);
        const GalleryResult result = MakeGallery(Describe({}, target));
        EXPECT_EQ(result.stop, StopReason::NoPictures);
        EXPECT_EQ(Contents(target), before);
        EXPECT_EQ(fs::exists(target / "pictures"), earlier);
        EXPECT_EQ(gallery::ResultText(result, gallery::Language::English),
                  "The picture list is empty; nothing was written.");
        EXPECT_EQ(gallery::ResultText(result, gallery::Language::German),
                  "Die Bilderliste ist leer; es wurde nichts geschrieben.");
    }
}

// One run at a time in a folder: while another holds it, a run says the folder is busy and touches
// nothing (not even the other run's temporary files), or waits for it when asked to.
TEST(GalleryEngineTest, AnotherRunInTheFolderMakesItBusy)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 3);
    ASSERT_EQ(MakeGallery(Describe({pictures[0]}, target)).stop, StopReason::None);
    WriteBytes(target / "pictures/.bildkranz-tmp-live", {1});  // the other run's work in progress
    const auto before = Contents(target);
    std::optional<platform::FolderLock> other(platform::FolderLock::Acquire(target.string(), false, {}));
    ASSERT_EQ(other->Status(), platform::FolderLock::Outcome::Held);

    const GalleryResult busy = MakeGallery(Describe(pictures, target));
    EXPECT_EQ(busy.stop, StopReason::Busy);
    EXPECT_EQ(Contents(target), before);
    EXPECT_NE(gallery::ResultText(busy, gallery::Language::English).find("Another gallery is being written into"),
              std::string::npos);
    EXPECT_NE(gallery::ResultText(busy, gallery::Language::German).find("wird gerade eine andere Galerie geschrieben"),
              std::string::npos);
    // The same folder through a link is the same folder.
    fs::create_directory_symlink(target, scratch.Path() / "link");
    EXPECT_EQ(MakeGallery(Describe(pictures, scratch.Path() / "link")).stop, StopReason::Busy);

    // A run that waits ends its wait at a stop request, with nothing touched ...
    GalleryDescription waiting = Describe(pictures, target);
    waiting.waitIfBusy = true;
    {
        std::stop_source stop;
        GalleryResult result;
        std::jthread run([&] { result = MakeGallery(waiting, {}, stop.get_token()); });
        stop.request_stop();
        run.join();
        EXPECT_EQ(result.stop, StopReason::Cancelled);
        EXPECT_EQ(Contents(target), before);
    }
    // ... and goes on when the other run ends.
    GalleryResult result;
    std::jthread run([&] { result = MakeGallery(waiting); });
    fs::remove(target / "pictures/.bildkranz-tmp-live");
    other.reset();
    run.join();
    EXPECT_EQ(result.stop, StopReason::None);
    EXPECT_EQ(result.picturesWritten + result.picturesReused, 3);
}

// A run beside one held at the gate: it ends by itself, or it arrives at the gate as well, where it is
// stopped.
GalleryResult RunBeside(platform::TestGateHold& hold, const GalleryDescription& description)
{
    std::atomic<bool> ended{false};
    std::stop_source stop;
    GalleryResult result;
    std::jthread run([&] {
        result = MakeGallery(description, {}, stop.get_token());
        ended = true;
    });
    while (!ended && !hold.WaitForArrivals(2, std::chrono::seconds(0)))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.request_stop();
    run.join();
    return result;
}

// A run into a gallery's thumbs/ or pictures/ writes and clears temporary files there as the
// gallery's own run does: while either goes, the other is busy and touches nothing.
TEST(GalleryEngineTest, RunsIntoAGalleryAndIntoItsSubfolderExcludeEachOther)
{
    ScratchFolder scratch;
    const std::vector<std::string> pictures = MakePictures(scratch.Path() / "in", 3);
    for (const std::string inner : {"pictures", "thumbs"}) {
        SCOPED_TRACE(inner);
        const fs::path target = scratch.Make("out-" + inner);
        // The gallery's run, held after its first picture is in its temporary files.
        GalleryDescription outer = Describe(pictures, target);
        outer.workers = 1;
        GalleryResult outerResult;
        {
            std::jthread run;  // ends after the hold, which lets it go on
            std::optional<platform::TestGateHold> hold(std::in_place, platform::TestGate::GalleryPicture);
            run = std::jthread([&] { outerResult = MakeGallery(outer); });
            ASSERT_TRUE(hold->WaitForArrivals(1));
            ASSERT_TRUE(HasTemporaries(target));
            const auto before = FilesUnder(target);
            EXPECT_EQ(RunBeside(*hold, Describe({pictures[0]}, target / inner)).stop, StopReason::Busy);
            EXPECT_EQ(FilesUnder(target), before);
            hold.reset();
        }
        EXPECT_EQ(outerResult.stop, StopReason::None);
        EXPECT_FALSE(HasTemporaries(target));
    }
    // And the other way round: a run into the subfolder holds the gallery's run off.
    const fs::path target = scratch.Make("reverse");
    ASSERT_EQ(MakeGallery(Describe(pictures, target)).stop, StopReason::None);
    GalleryResult innerResult;
    {
        const GalleryDescription nested = Describe({pictures[0]}, target / "pictures");
        std::jthread run;
        std::optional<platform::TestGateHold> hold(std::in_place, platform::TestGate::GalleryPicture);
        run = std::jthread([&] { innerResult = MakeGallery(nested); });
        ASSERT_TRUE(hold->WaitForArrivals(1));
        const auto before = FilesUnder(target);
        EXPECT_EQ(RunBeside(*hold, Describe(pictures, target)).stop, StopReason::Busy);
        EXPECT_EQ(FilesUnder(target), before);
        hold.reset();
    }
    EXPECT_EQ(innerResult.stop, StopReason::None);
}

TEST(GalleryEngineTest, TargetRemovedDuringTheRunStopsIt)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Make("out");
    std::atomic<bool> removed{false};
    const auto progress = [&](const gallery::GalleryProgress&) {
        // The folder goes at the first report, when it has already passed the checks made at the
        // start.
        if (!removed.exchange(true))
            fs::remove_all(target);
    };
    GalleryDescription description = Describe(MakePictures(scratch.Path() / "in", 30, 200, 150), target);
    description.workers = 1;
    const GalleryResult result = MakeGallery(description, progress);
    EXPECT_EQ(result.stop, StopReason::FolderMissing);
    EXPECT_NE(gallery::ResultText(result, gallery::Language::German).find("existiert nicht"), std::string::npos);
    // The engine must not make the target again to store its files: a folder the user removed
    // stays removed.
    EXPECT_FALSE(fs::exists(target));
}

// Folders mounted for the test: a tiny tmpfs that fills up, and a read-only one. Root is needed to
// mount; elsewhere these cases are skipped.
class MountedFolder {
public:
    // The mount lasts as long as the object. The constructor makes the folder to mount on and
    // notes whether the mount worked instead of failing, so a test without the rights can skip
    // itself.
    MountedFolder(const fs::path& where, const std::string& options, unsigned long flags) : where_(where)
    {
        fs::create_directories(where);
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~MountedFolder()
    {
        // Detaches the folder at once, even if something still has a file open in it.
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path where_;
    bool mounted_ = false;
};

TEST(GalleryEngineTest, FullDiskStopsTheRunAndLeavesNothingHalfWritten)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Path() / "small";
    // Declared after scratch and so destroyed before it: the mount is gone by the time the scratch
    // folder is removed. With 600 KB the space runs out after about three of the eight pictures.
    MountedFolder disk(target, "size=600k", 0);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::vector<std::string> pictures;
    fs::create_directories(scratch.Path() / "in");
    for (unsigned index = 0; index < 8; ++index) {
        const std::string path = scratch / ("in/noise" + std::to_string(index) + ".jpg");
        // Each index gives different noise, and noise hardly compresses, so the files are large
        // for their 400 x 300 pixels.
        WriteBytes(path, NoiseJpeg(400, 300, index));  // about 200 KB each when written again
        pictures.push_back(path);
    }
    GalleryDescription description = Describe(pictures, target);
    // The box has the size of the pictures, so they are written at full size and use up the space
    // as planned.
    description.pictureSize = {400, 300};
    const GalleryResult result = MakeGallery(description);
    EXPECT_EQ(result.stop, StopReason::DiskFull);
    EXPECT_EQ(gallery::ResultText(result, gallery::Language::German),
              "Der Datenträger ist voll; die Galerie wurde nicht geschrieben.");
    EXPECT_FALSE(HasTemporaries(target));
    // Also covers the folders "pictures" and "thumbs" and the record: on a full disk the run still
    // has to clear away what it made.
    EXPECT_TRUE(fs::is_empty(target)) << "the folders the run made stay behind";
}

TEST(GalleryEngineTest, ReadOnlyFolderIsRefused)
{
    ScratchFolder scratch;
    const fs::path target = scratch.Path() / "readonly";
    // A mount option and not the permission bits of a folder: root, who is needed for mounting,
    // may write in spite of those bits but not on a read-only mount.
    MountedFolder disk(target, "size=100k", MS_RDONLY);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const GalleryResult result = MakeGallery(Describe(MakePictures(scratch.Path() / "in", 1), target));
    EXPECT_EQ(result.stop, StopReason::NoPermission);
    EXPECT_NE(gallery::ResultText(result, gallery::Language::English).find("No permission to write in"),
              std::string::npos);
}

}  // namespace
