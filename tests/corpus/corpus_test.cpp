// The picture corpus: every file that manifest.tsv lists goes through the image toolkit three ways,
// loading from its file, loading with a size rule (the preview's path, which decodes a JPEG at a
// reduced scale) and decoding its bytes from memory, and must give exactly what the manifest says:
// a picture of the given size, or a failure that leaves the slot empty even though it held a
// picture before. In optimised builds without sanitizers no call may take a second or more. A
// picture must also not depend on what the memory it was decoded into held before: a pixel that
// the file does not describe must not show leftovers of the heap.
#include "../cpu_time.h"
#include "../private_runtime_folder.h"
#include "../temp_folder.h"
#include "app/preference_file.h"
#include "codecs/qt/bitmap_decoder.h"
#include "codecs/qt/jpeg_decoder.h"
#include "toolkit/application.h"
#include "toolkit/image_toolkit.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kCorpusDir = BILDKRANZ_CORPUS_DIR;
constexpr bool kTimeLimited = BILDKRANZ_CORPUS_TIME_LIMITED != 0;
constexpr double kSecondsPerCall = 1.0;
constexpr platform::ImageId kSlot = 7;

struct Outcome {
    bool valid = false;  // false when the manifest's text was neither "fail" nor "ok WxH"
    bool decodes = false;
    int width = 0;
    int height = 0;
};

Outcome ParseOutcome(const std::string& text)
{
    if (text == "fail")
        return {true, false, 0, 0};
    Outcome outcome;
    char separator = 0;
    std::istringstream in(text);
    std::string ok;
    if (in >> ok >> outcome.width >> separator >> outcome.height && ok == "ok" && separator == 'x' &&
        outcome.width > 0 && outcome.height > 0 && (in >> std::ws).eof()) {
        outcome.valid = true;
        outcome.decodes = true;
    }
    return outcome;
}

struct CorpusFile {
    std::string name;  // a name ending in "/" stands for a folder of that name
    Outcome fromFile;
    Outcome fromMemory;
    std::string what;
};

// Names the file in GoogleTest's messages instead of dumping the bytes of the row.
void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.name; }

std::vector<CorpusFile> ReadManifest()
{
    std::vector<CorpusFile> files;
    std::ifstream manifest(kCorpusDir / "manifest.tsv");
    std::string line;
    std::getline(manifest, line);  // the column names
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        fields.resize(4);
        files.push_back({fields[0], ParseOutcome(fields[1]), ParseOutcome(fields[2]), fields[3]});
    }
    return files;
}

bool IsFolder(const CorpusFile& file) { return !file.name.empty() && file.name.back() == '/'; }

// Exactly the file's bytes in a buffer of exactly that size, so that a read past the end is a
// heap overflow that AddressSanitizer reports.
std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bytes.shrink_to_fit();
    return bytes;
}

// Processor time, so that the limit per call holds on a busy machine too.
template <typename Call>
double SecondsFor(Call&& call)
{
    return test_support::CpuSecondsFor(call);
}

// Checks the toolkit after one call: the outcome, what the slot and the size queries show, the time.
void ExpectOutcome(platform::ImageToolkit& images, platform::ImageHandle handle, const Outcome& expected,
                   double seconds)
{
    if (expected.decodes) {
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(images.Handle(kSlot), handle);
        EXPECT_EQ(images.Width(), expected.width);
        EXPECT_EQ(images.Height(), expected.height);
    } else {
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(images.Handle(kSlot), nullptr) << "the slot still holds a picture";
        EXPECT_EQ(images.Width(), 0);
        EXPECT_EQ(images.Height(), 0);
    }
    if (kTimeLimited) {
        EXPECT_LT(seconds, kSecondsPerCall);
    }
}

// Every call starts on a slot that holds a picture, so that a failure must be seen to empty it.
void FillSlot(platform::ImageToolkit& images) { ASSERT_NE(images.Create(kSlot, 3, 2), nullptr); }

// The size rule of the check: a third of each side, at least one pixel.
platform::PictureSize Third(platform::PictureSize full)
{
    return {std::max(1, full.width / 3), std::max(1, full.height / 3)};
}

// The pixels of the current slot, row by row.
std::vector<platform::ColourValue> Pixels(const platform::ImageToolkit& images)
{
    std::vector<platform::ColourValue> pixels;
    pixels.reserve(static_cast<std::size_t>(images.Width()) * static_cast<std::size_t>(images.Height()));
    for (int y = 0; y < images.Height(); ++y) {
        for (int x = 0; x < images.Width(); ++x)
            pixels.push_back(images.PixelAt(x, y));
    }
    return pixels;
}

// glibc fills every new allocation with the complement of this byte; 0 turns that off. Under
// AddressSanitizer, which has an allocator of its own, it changes nothing.
void FillNewMemoryWith(int byte) { mallopt(M_PERTURB, byte); }

// Pictures this large come from memory mapped fresh, which is zero whatever was there before, so
// comparing them tells nothing and costs time.
constexpr long kLargestComparedPicture = 1 << 20;

class CorpusTest : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusTest, GivesWhatTheManifestSays)
{
    const CorpusFile& file = GetParam();
    SCOPED_TRACE(file.name + ": " + file.what);
    ASSERT_TRUE(file.fromFile.valid && file.fromMemory.valid) << "unreadable expectation in manifest.tsv";

    // A corpus entry that is a folder is made in a temporary one, since the repository cannot keep
    // an empty folder.
    TempFolder scratch;
    fs::path path = kCorpusDir / "files" / file.name;
    if (IsFolder(file)) {
        path = scratch / file.name;
        ASSERT_TRUE(fs::create_directory(path));
    } else {
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
    }

    platform::ImageToolkit images;
    platform::ImageHandle handle = nullptr;

    FillSlot(images);
    double seconds = SecondsFor([&] { handle = images.LoadFromFile(kSlot, path.string()); });
    {
        SCOPED_TRACE("loaded from the file");
        ExpectOutcome(images, handle, file.fromFile, seconds);
        RecordProperty("from_file_ms", static_cast<int>(seconds * 1000));
    }

    FillSlot(images);
    platform::PictureSize fullSize{-1, -1};
    seconds = SecondsFor([&] { handle = images.LoadFromFile(kSlot, path.string(), Third, &fullSize); });
    {
        SCOPED_TRACE("loaded from the file at a third of its size");
        Outcome shrunk = file.fromFile;
        if (shrunk.decodes) {
            const platform::PictureSize wanted = Third({shrunk.width, shrunk.height});
            shrunk.width = wanted.width;
            shrunk.height = wanted.height;
            EXPECT_EQ(fullSize.width, file.fromFile.width);
            EXPECT_EQ(fullSize.height, file.fromFile.height);
        } else {
            EXPECT_EQ(fullSize.width, 0);
            EXPECT_EQ(fullSize.height, 0);
        }
        ExpectOutcome(images, handle, shrunk, seconds);
        RecordProperty("shrunk_ms", static_cast<int>(seconds * 1000));
    }

    if (file.fromFile.decodes && long{file.fromFile.width} * file.fromFile.height <= kLargestComparedPicture) {
        SCOPED_TRACE("loaded twice into memory that held different bytes");
        FillNewMemoryWith(0x55);
        images.LoadFromFile(kSlot, path.string());
        const std::vector<platform::ColourValue> first = Pixels(images);
        FillNewMemoryWith(0xaa);
        images.LoadFromFile(kSlot, path.string());
        const std::vector<platform::ColourValue> second = Pixels(images);
        FillNewMemoryWith(0);
        ASSERT_EQ(first.size(), second.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < first.size(); ++i)
            differing += first[i] != second[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "pixels that show what the memory held before";
    }

    const std::vector<std::uint8_t> bytes = IsFolder(file) ? std::vector<std::uint8_t>{} : ReadBytes(path);
    FillSlot(images);
    seconds = SecondsFor([&] { handle = images.DecodeFromMemory(kSlot, bytes); });
    {
        SCOPED_TRACE("decoded from memory");
        ExpectOutcome(images, handle, file.fromMemory, seconds);
        RecordProperty("from_memory_ms", static_cast<int>(seconds * 1000));
    }
}

// The header fields that say how a bitmap stores its pixels.
struct StoredAs {
    int bits = 0;
    int compression = -1;
};

StoredAs StorageOf(const std::vector<std::uint8_t>& bytes)
{
    auto at = [&](std::size_t offset, int length) {
        std::uint32_t value = 0;
        for (int i = length - 1; i >= 0; --i)
            value = value << 8 | (offset + i < bytes.size() ? bytes[offset + i] : 0);
        return value;
    };
    if (bytes.size() < 30)
        return {};
    if (at(14, 4) == 12)
        return {static_cast<int>(at(24, 2)), 0};
    return {static_cast<int>(at(28, 2)), static_cast<int>(at(30, 4))};
}

bool IsBitmap(const CorpusFile& file) { return file.name.starts_with("bmp-") && file.fromFile.decodes; }

// Every bitmap of the corpus that decodes, read whole by the program's reader, read whole by Qt's,
// and streamed through the shrink of a preview.
class CorpusBitmapTest : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(CorpusBitmapTest, StreamedShrinkMatchesTheWholePictureShrunk)
{
    const CorpusFile& file = GetParam();
    SCOPED_TRACE(file.name + ": " + file.what);
    const fs::path path = kCorpusDir / "files" / file.name;
    QFile whole(QString::fromStdString(path.string()));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QSize fullSize;
    const QImage picture = platform::DecodeBitmap(whole, &fullSize);
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(fullSize, picture.size());

    const platform::PictureSize third = Third({picture.width(), picture.height()});
    const QImage expected = platform::ShrinkByAreas(picture, QSize(third.width, third.height));
    ASSERT_FALSE(expected.isNull());
    platform::ImageToolkit images;
    ASSERT_NE(images.LoadFromFile(kSlot, path.string(), Third), nullptr);
    ASSERT_EQ(images.Width(), expected.width());
    ASSERT_EQ(images.Height(), expected.height());
    std::size_t differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb pixel = expected.pixel(x, y);
            differing += images.PixelAt(x, y) != platform::MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel)) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0u) << "pixels of the streamed shrink that differ";
}

// Where the pixels are palette indices, 24-bit colours or 8-bit channels of 32 bits, the program's
// reader gives exactly what Qt's reader gives; 16 bits and bit fields it widens to the full range,
// which Qt's does not.
TEST_P(CorpusBitmapTest, ProgramsReaderMatchesQtsWhereQtsIsRight)
{
    const CorpusFile& file = GetParam();
    SCOPED_TRACE(file.name + ": " + file.what);
    const fs::path path = kCorpusDir / "files" / file.name;
    const StoredAs stored = StorageOf(ReadBytes(path));
    if (stored.compression != 0 || stored.bits == 16)
        GTEST_SKIP() << "run-length data (Qt's reader for both) or 16 bits";
    QFile ours(QString::fromStdString(path.string()));
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    QSize fullSize;
    const QImage picture = platform::DecodeBitmap(ours, &fullSize);
    QImageReader reader(QString::fromStdString(path.string()), "bmp");
    const QImage fromQt = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(fromQt.isNull());
    EXPECT_EQ(picture, fromQt);
}

std::vector<CorpusFile> Bitmaps()
{
    std::vector<CorpusFile> bitmaps;
    for (const CorpusFile& file : ReadManifest()) {
        if (IsBitmap(file))
            bitmaps.push_back(file);
    }
    return bitmaps;
}

std::string TestName(const ::testing::TestParamInfo<CorpusFile>& info)
{
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(ReadManifest()), TestName);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusBitmapTest, ::testing::ValuesIn(Bitmaps()), TestName);

// The check of a JPEG's markers against the limits of a full decode, which guards what reads a file
// at full size without the decoder (a lossless copy): every JPEG that decodes whole is within them,
// and exactly the files that break a limit are beyond them, each found from its markers alone.
TEST(CorpusLimitCheckTest, AgreesWithTheFullDecodeOnEveryJpeg)
{
    const std::set<std::string> beyond = {
        "jpeg-progressive-2080-scans.jpg", "jpeg-progressive-694-scans.jpg", "jpeg-progressive-501-scans.jpg",
        "jpeg-4096x4096-501-scans.jpg",    "jpeg-4096x4096-500-scans.jpg",   "jpeg-one-scan-repeated-2000-times.jpg",
        "jpeg-header-65500x65500.jpg",     "jpeg-header-65535x65535.jpg",    "jpeg-header-20000x20000.jpg",
    };
    int jpegs = 0;
    for (const CorpusFile& file : ReadManifest()) {
        if (IsFolder(file))
            continue;
        const std::vector<std::uint8_t> bytes = ReadBytes(kCorpusDir / "files" / file.name);
        if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
            continue;
        SCOPED_TRACE(file.name + ": " + file.what);
        ++jpegs;
        const platform::JpegLimitCheck check = platform::CheckJpegLimits(bytes);
        if (!platform::DecodeJpeg(bytes).image.isNull()) {
            EXPECT_EQ(check, platform::JpegLimitCheck::Within);
        }
        EXPECT_EQ(check == platform::JpegLimitCheck::Beyond, beyond.contains(file.name));
    }
    EXPECT_GT(jpegs, 60);
}

// The inputs kept from the fuzz targets' findings (fuzz/regressions/<target>/), replayed here on
// every test run, not only when the fuzzers run: each picture goes through the toolkit the three
// ways the corpus does. What one gives is not written down, but it must come within the time
// limit, a failure must leave the slot empty, and the sized load must agree with the full one.
const fs::path kFuzzRegressionsDir = BILDKRANZ_FUZZ_REGRESSIONS_DIR;

std::vector<fs::path> KeptInputs(const std::string& target)
{
    // A target without findings has no folder: git keeps no empty folders.
    std::vector<fs::path> inputs;
    if (!fs::is_directory(kFuzzRegressionsDir / target))
        return inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzRegressionsDir / target)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<fs::path> KeptPictures()
{
    std::vector<fs::path> pictures = KeptInputs("bitmap_icon");
    const std::vector<fs::path> jpegs = KeptInputs("jpeg");
    pictures.insert(pictures.end(), jpegs.begin(), jpegs.end());
    return pictures;
}

// Checks one call on an input whose outcome is not known: either a picture in the slot or an empty
// slot, within the time limit. Gives the picture's size (0 x 0 for a failure).
platform::PictureSize ExpectSomeOutcome(platform::ImageToolkit& images, platform::ImageHandle handle, double seconds)
{
    EXPECT_EQ(images.Handle(kSlot), handle);
    if (handle) {
        EXPECT_GT(images.Width(), 0);
        EXPECT_GT(images.Height(), 0);
    } else {
        EXPECT_EQ(images.Width(), 0) << "the slot still holds a picture";
        EXPECT_EQ(images.Height(), 0);
    }
    if (kTimeLimited) {
        EXPECT_LT(seconds, kSecondsPerCall);
    }
    return {images.Width(), images.Height()};
}

class FuzzRegressionTest : public ::testing::TestWithParam<fs::path> {};

TEST_P(FuzzRegressionTest, KeptPictureGoesThroughEveryWayOfLoading)
{
    const fs::path& path = GetParam();
    SCOPED_TRACE(path.string());
    platform::ImageToolkit images;
    platform::ImageHandle handle = nullptr;

    FillSlot(images);
    double seconds = SecondsFor([&] { handle = images.LoadFromFile(kSlot, path.string()); });
    const platform::PictureSize full = ExpectSomeOutcome(images, handle, seconds);

    FillSlot(images);
    platform::PictureSize fullSize{-1, -1};
    seconds = SecondsFor([&] { handle = images.LoadFromFile(kSlot, path.string(), Third, &fullSize); });
    {
        SCOPED_TRACE("loaded from the file at a third of its size");
        const platform::PictureSize shrunk = ExpectSomeOutcome(images, handle, seconds);
        EXPECT_EQ(fullSize.width, full.width);
        EXPECT_EQ(fullSize.height, full.height);
        if (full.width > 0) {
            EXPECT_EQ(shrunk.width, Third(full).width);
            EXPECT_EQ(shrunk.height, Third(full).height);
        } else {
            EXPECT_EQ(handle, nullptr);
        }
    }

    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    FillSlot(images);
    seconds = SecondsFor([&] { handle = images.DecodeFromMemory(kSlot, bytes); });
    {
        SCOPED_TRACE("decoded from memory");
        ExpectSomeOutcome(images, handle, seconds);
    }
}

std::string RegressionName(const ::testing::TestParamInfo<fs::path>& info)
{
    std::string name = info.param.parent_path().filename().string() + "_" + info.param.filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzRegressionTest, ::testing::ValuesIn(KeptPictures()), RegressionName);

TEST(FuzzRegressionFolderTest, KeptSettingsFilesReadWithoutALineFeedInAnyText)
{
    const std::vector<fs::path> inputs = KeptInputs("preference_file");
    if (inputs.empty())
        GTEST_SKIP() << "no kept input for the settings reader";
    for (const fs::path& path : inputs) {
        SCOPED_TRACE(path.string());
        app::PreferenceFile file;
        ASSERT_TRUE(file.Open(path.string()));
        for (const char* key : {"rot", "gruen", "blau", "lang1", "Bildtext1", ""}) {
            EXPECT_EQ(file.ReadText(key, "").find('\n'), std::string::npos) << key;
            file.ReadNumber(key, 0.0f);
        }
        file.Close();
    }
}

// Every kept input lies in the folder of a target that the replay above knows.
TEST(FuzzRegressionFolderTest, KeptInputsLieInTheFoldersOfKnownTargets)
{
    std::set<std::string> targets;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzRegressionsDir))
        targets.insert(entry.path().filename().string());
    const std::set<std::string> known = {"bitmap_icon", "jpeg", "preference_file", "gallery_inputs"};
    for (const std::string& target : targets)
        EXPECT_TRUE(known.contains(target)) << target;
    EXPECT_FALSE(KeptPictures().empty());
}

// The manifest and the folder must not drift apart: a file without a row would never be checked,
// a row without a file would fail only as a missing file.
TEST(CorpusManifestTest, ListsEveryFileOfTheCorpusOnce)
{
    std::multiset<std::string> listed;
    for (const CorpusFile& file : ReadManifest()) {
        if (!IsFolder(file))
            listed.insert(file.name);
    }
    std::multiset<std::string> present;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCorpusDir / "files"))
        present.insert(entry.path().filename().string());
    EXPECT_FALSE(present.empty());
    EXPECT_EQ(listed, present);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const test_support::PrivateRuntimeFolder runtime;
    ::testing::InitGoogleTest(&argc, argv);
    const platform::Application application("corpus_tests");
    return RUN_ALL_TESTS();
}
