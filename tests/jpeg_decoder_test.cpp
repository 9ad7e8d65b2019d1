#include "codecs/qt/jpeg_decoder.h"

#include "codecs/area_shrinker.h"
#include "codecs/jpeg_decoder.h"

#include "jpeg_scans.h"
#include "peak_memory.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name)
{
    const std::string path = std::string(BILDKRANZ_FIXTURE_DIR "/jpeg/") + name;
    std::ifstream file(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        ADD_FAILURE() << "missing fixture " << path;
    return bytes;
}

// The word as stored, so that the alpha byte is checked too (QImage::pixel() forces it to 0xff).
QRgb StoredWord(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

testing::AssertionResult PixelNear(const QImage& image, int x, int y, QRgb expected, int tolerance)
{
    const QRgb actual = StoredWord(image, x, y);
    const bool near = qAlpha(actual) == 255 && std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
                      std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
                      std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
    if (near)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << actual
                                       << ", expected about 0x" << (expected | 0xff000000u);
}

bool IsFrameMarker(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The offset of the first header segment whose marker passes the test, walking the segments in order.
template <typename MarkerTest>
std::optional<std::size_t> FindSegment(const Bytes& bytes, MarkerTest matches)
{
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        if (matches(bytes[at + 1]))
            return at;
        if (bytes[at + 1] == 0xDA)
            break;
        at += 2 + (std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    }
    return std::nullopt;
}

void PatchFrameSize(Bytes& bytes, int width, int height)
{
    const std::optional<std::size_t> frame = FindSegment(bytes, IsFrameMarker);
    ASSERT_TRUE(frame.has_value());
    bytes[*frame + 5] = static_cast<std::uint8_t>(height >> 8);
    bytes[*frame + 6] = static_cast<std::uint8_t>(height);
    bytes[*frame + 7] = static_cast<std::uint8_t>(width >> 8);
    bytes[*frame + 8] = static_cast<std::uint8_t>(width);
}

void Append(Bytes& bytes, std::initializer_list<std::uint8_t> more) { bytes.insert(bytes.end(), more); }

// side x side (512 unless told) mid grey, progressive: one DC scan, then the full AC band of that one component sent
// again and again. libjpeg accepts a repeated band without a warning, and each repeat is one EOB run
// over all 4096 blocks, two bytes of data: a cheap file that costs the decoder a pass per scan.
Bytes RepeatedScans(int scans, int side = 512)
{
    const auto high = static_cast<std::uint8_t>(side >> 8), low = static_cast<std::uint8_t>(side);
    const std::size_t blocks = static_cast<std::size_t>((side + 7) / 8) * static_cast<std::size_t>((side + 7) / 8);
    Bytes bytes{0xFF, 0xD8};
    Append(bytes, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    bytes.insert(bytes.end(), 64, 0x01);
    Append(bytes, {0xFF, 0xC2, 0x00, 0x0B, 0x08, high, low, high, low, 0x01, 0x01, 0x11, 0x00});
    // One code each, the single bit 0: DC difference category 0, and AC "EOB run of 2^12 + 12 bits".
    for (const std::uint8_t tableClass : {0x00, 0x10}) {
        Append(bytes, {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        bytes.insert(bytes.end(), 15, 0x00);
        bytes.push_back(tableClass == 0x00 ? 0x00 : 0xC0);
    }
    Append(bytes, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
    bytes.insert(bytes.end(), (blocks + 7) / 8, 0x00);  // one 0 bit per block
    for (int scan = 1; scan < scans; ++scan)
        Append(bytes, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00, 0x00, 0x07});  // 13 zero bits
    Append(bytes, {0xFF, 0xD9});
    return bytes;
}

// The processor time of the decode, against bounds that allow for sanitizer builds.
double SecondsToDecode(const Bytes& bytes, JpegDecodeResult& result, const MinimumOutputSize& minimum = {})
{
    return test_support::CpuSecondsFor([&] { result = DecodeJpeg(bytes, minimum); }) / test_support::kCpuSlowdown;
}

// The colours written into the 3 x 2 fixtures (make_fixtures.sh).
constexpr QRgb kThreeByTwoColours[2][3] = {
    {qRgb(200, 30, 40), qRgb(30, 180, 60), qRgb(40, 60, 200)},
    {qRgb(230, 220, 50), qRgb(250, 250, 250), qRgb(10, 10, 10)},
};

TEST(JpegDecoderTest, ColourFilesDecodeToTheColoursEncoded)
{
    struct Case {
        const char* file;
        bool sameCoefficientsAsBaseline;  // written by jpegtran from the baseline file
    };
    constexpr Case kCases[] = {
        {"baseline_3x2.jpg", true},   {"progressive_3x2.jpg", true},
        {"arithmetic_3x2.jpg", true}, {"arithmetic_progressive_3x2.jpg", true},
        {"rgb_3x2.jpg", false},
    };
    const QImage baseline = DecodeJpeg(ReadFixture("baseline_3x2.jpg")).image;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const JpegDecodeResult result = DecodeJpeg(ReadFixture(c.file));
        ASSERT_FALSE(result.image.isNull());
        EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
        EXPECT_EQ(result.image.size(), QSize(3, 2));
        EXPECT_EQ(result.fullSize, QSize(3, 2));
        EXPECT_EQ(result.warningCount, 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                EXPECT_TRUE(PixelNear(result.image, x, y, kThreeByTwoColours[y][x], 2));
        }
        if (c.sameCoefficientsAsBaseline) {
            EXPECT_EQ(result.image, baseline);
        }
    }
}

TEST(JpegDecoderTest, GreyscaleComesOutWithEqualRedGreenAndBlue)
{
    constexpr int kGreys[2][3] = {{0, 60, 120}, {180, 240, 255}};
    const JpegDecodeResult result = DecodeJpeg(ReadFixture("greyscale_3x2.jpg"));
    ASSERT_EQ(result.image.size(), QSize(3, 2));
    EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const QRgb word = StoredWord(result.image, x, y);
            EXPECT_EQ(qRed(word), qGreen(word));
            EXPECT_EQ(qRed(word), qBlue(word));
            EXPECT_TRUE(PixelNear(result.image, x, y, qRgb(kGreys[y][x], kGreys[y][x], kGreys[y][x]), 1));
        }
    }
}

TEST(JpegDecoderTest, CmykAndYcckComeOutInTheirColours)
{
    // Dark red (#cc0000) on the left half, blue on the right. Reading Adobe's inverted storage as plain
    // CMYK, or the other way round, turns these into dark cyan and yellow.
    constexpr const char* kFiles[] = {"cmyk_adobe_16x8.jpg", "cmyk_plain_16x8.jpg", "ycck_adobe_16x8.jpg"};
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        const JpegDecodeResult result = DecodeJpeg(ReadFixture(file));
        ASSERT_EQ(result.image.size(), QSize(16, 8));
        EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y) {
            EXPECT_TRUE(PixelNear(result.image, 0, y, qRgb(204, 0, 0), 3));
            EXPECT_TRUE(PixelNear(result.image, 4, y, qRgb(204, 0, 0), 3));
            EXPECT_TRUE(PixelNear(result.image, 11, y, qRgb(0, 0, 255), 3));
            EXPECT_TRUE(PixelNear(result.image, 15, y, qRgb(0, 0, 255), 3));
        }
    }
}

TEST(JpegDecoderTest, RestartMarkersBetweenMcusDecode)
{
    const Bytes bytes = ReadFixture("restart_32x32.jpg");
    int restartMarkers = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        restartMarkers += bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7;
    ASSERT_EQ(restartMarkers, 3);  // one between each two of the four MCUs

    const JpegDecodeResult result = DecodeJpeg(bytes);
    ASSERT_EQ(result.image.size(), QSize(32, 32));
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_TRUE(PixelNear(result.image, 8, 8, qRgb(200, 40, 40), 3));
    EXPECT_TRUE(PixelNear(result.image, 24, 8, qRgb(40, 180, 60), 3));
    EXPECT_TRUE(PixelNear(result.image, 8, 24, qRgb(40, 60, 200), 3));
    EXPECT_TRUE(PixelNear(result.image, 24, 24, qRgb(240, 240, 240), 3));
}

constexpr const char* kSmallFiles[] = {
    "baseline_3x2.jpg",  "progressive_3x2.jpg", "arithmetic_3x2.jpg",  "arithmetic_progressive_3x2.jpg",
    "greyscale_3x2.jpg", "rgb_3x2.jpg",         "cmyk_adobe_16x8.jpg", "ycck_adobe_16x8.jpg",
    "restart_32x32.jpg",
};

// Decodes the bytes both ways, from memory and from a device read in chunks, which must agree.
QImage DecodeBothWays(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options = {})
{
    const JpegDecodeResult fromMemory = DecodeJpeg(bytes, options);
    QByteArray copy(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    const JpegDecodeResult fromDevice = DecodeJpeg(device, options);
    EXPECT_EQ(fromMemory.image, fromDevice.image) << "memory and device disagree";
    EXPECT_EQ(fromMemory.fullSize, fromDevice.fullSize);
    EXPECT_EQ(fromMemory.warningCount, fromDevice.warningCount);
    return fromMemory.image;
}

bool IsArithmetic(const std::string& file) { return file.starts_with("arithmetic"); }

TEST(JpegDecoderTest, EveryPrefixCutInsideThePictureFailsAndOneLackingOnlyItsEndMarkerDecodes)
{
    // Cut anywhere before the end marker, the data ends before libjpeg has all it asks for. Without
    // the end marker (or with only its first byte) a Huffman-coded picture is complete; an arithmetic
    // one cannot be told apart from one cut short, so it fails.
    for (const char* file : kSmallFiles) {
        SCOPED_TRACE(file);
        const Bytes bytes = ReadFixture(file);
        ASSERT_GE(bytes.size(), 2u);
        ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
        ASSERT_EQ(bytes[bytes.size() - 1], 0xD9);
        const QImage whole = DecodeBothWays(bytes);
        ASSERT_FALSE(whole.isNull());
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(length);
            const QImage image = DecodeBothWays(std::span(bytes.data(), length));
            if (length >= bytes.size() - 2 && !IsArithmetic(file)) {
                EXPECT_EQ(image, whole);
            } else {
                EXPECT_TRUE(image.isNull());
            }
        }
    }
}

TEST(JpegDecoderTest, CutInsidePictureDataFailsButReportsFullSize)
{
    const Bytes bytes = ReadFixture("restart_32x32.jpg");
    const std::optional<std::size_t> scan = FindSegment(bytes, [](std::uint8_t marker) { return marker == 0xDA; });
    ASSERT_TRUE(scan.has_value());
    const std::size_t pictureData = *scan + 2 + (std::size_t{bytes[*scan + 2]} << 8 | bytes[*scan + 3]);
    const JpegDecodeResult result = DecodeJpeg(std::span(bytes.data(), (pictureData + bytes.size()) / 2));
    EXPECT_TRUE(result.image.isNull());
    EXPECT_EQ(result.fullSize, QSize(32, 32));
    EXPECT_GE(result.warningCount, 1);
}

TEST(JpegDecoderTest, EveryFlippedByteDecodesOrFailsCleanly)
{
    // Either outcome is fine; what counts is that nothing reads or writes out of bounds (the sanitizer
    // build runs this) and that a success is a whole RGB32 picture of the size its header gives.
    for (const char* file : kSmallFiles) {
        SCOPED_TRACE(file);
        const Bytes original = ReadFixture(file);
        for (std::size_t at = 2; at < original.size(); ++at) {
            for (const std::uint8_t mask : {0xFF, 0x10}) {
                Bytes bytes = original;
                bytes[at] ^= mask;
                const JpegDecodeResult result = DecodeJpeg(bytes);
                if (!result.image.isNull()) {
                    SCOPED_TRACE(at);
                    EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
                    EXPECT_EQ(result.image.size(), result.fullSize);
                }
            }
        }
    }
}

TEST(JpegDecoderTest, DamageThatLibjpegDecodesPastSucceedsWithWarnings)
{
    struct Case {
        const char* name;
        const char* file;
        void (*damage)(Bytes&);
        int intactRows;  // rows that still match the undamaged file's
    };
    const Case kCases[] = {
        {"junk between header segments", "baseline_3x2.jpg",
         [](Bytes& bytes) {
             const std::size_t afterFirstSegment = 4 + (std::size_t{bytes[4]} << 8 | bytes[5]);
             bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(afterFirstSegment), {1, 2, 3});
         },
         2},
        {"junk before the end marker", "baseline_3x2.jpg",
         [](Bytes& bytes) { bytes.insert(bytes.end() - 2, 32, 0x55); }, 2},
        {"restart marker out of sequence", "restart_32x32.jpg",
         [](Bytes& bytes) {
             for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
                 if (bytes[i] == 0xFF && bytes[i + 1] == 0xD1) {
                     bytes[i + 1] = 0xD5;
                     return;
                 }
             }
             ADD_FAILURE() << "no RST1 marker";
         },
         16},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = ReadFixture(c.file);
        const QImage undamaged = DecodeJpeg(bytes).image;
        c.damage(bytes);
        const JpegDecodeResult result = DecodeJpeg(bytes);
        ASSERT_FALSE(result.image.isNull());
        EXPECT_EQ(result.warningCount, 1);
        ASSERT_EQ(result.image.size(), undamaged.size());
        for (int y = 0; y < c.intactRows; ++y) {
            EXPECT_EQ(std::memcmp(result.image.constScanLine(y), undamaged.constScanLine(y),
                                  static_cast<std::size_t>(undamaged.width()) * 4),
                      0)
                << "row " << y;
        }
    }
}

struct OversizedCase {
    const char* name;
    int width;
    int height;
    QSize minimum;  // empty: full size
    int expectedWarnings;
};

class OversizedHeaderTest : public testing::TestWithParam<OversizedCase> {};

// The header of the 3 x 2 file claims a larger picture, and the data lacks its end marker: a decoder
// that goes past the size checks reads the picture data, runs out and says so with two warnings, one
// for the end of the data and one for the Huffman decoder wanting more.
TEST_P(OversizedHeaderTest, FailsBeforeReadingPictureData)
{
    const OversizedCase& c = GetParam();
    Bytes bytes = ReadFixture("baseline_3x2.jpg");
    PatchFrameSize(bytes, c.width, c.height);
    bytes.erase(bytes.end() - 2, bytes.end());  // the end marker
    MinimumOutputSize minimum;
    if (!c.minimum.isEmpty())
        minimum = [&c](QSize) { return c.minimum; };

    JpegDecodeResult result;
    const double seconds = SecondsToDecode(bytes, result, minimum);
    EXPECT_TRUE(result.image.isNull());
    EXPECT_EQ(result.fullSize, QSize(c.width, c.height));
    EXPECT_EQ(result.warningCount, c.expectedWarnings);
    EXPECT_LT(seconds, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    JpegDecoderTest, OversizedHeaderTest,
    testing::Values(
        // 4.3e9 pixels, over the picture limit whatever the scale.
        OversizedCase{"Pixels65500x65500", 65500, 65500, {}, 0},
        OversizedCase{"Pixels65500x65500AtOneEighth", 65500, 65500, {1, 1}, 0},
        // 4e8 pixels pass; the 1.6 GB bitmap does not, but its eighth (2500 x 2500) does, and is decoded.
        OversizedCase{"Bitmap20000x20000", 20000, 20000, {}, 0},
        OversizedCase{"Bitmap20000x20000AtOneEighth", 20000, 20000, {2500, 2500}, 2}),
    [](const testing::TestParamInfo<OversizedCase>& row) { return std::string(row.param.name); });

struct ScanCountCase {
    const char* name;
    int scans;
    bool decodes;
};

class ScanCountTest : public testing::TestWithParam<ScanCountCase> {};

TEST_P(ScanCountTest, MoreScansThanTheLimitFailFast)
{
    const ScanCountCase& c = GetParam();
    JpegDecodeResult result;
    const double seconds = SecondsToDecode(RepeatedScans(c.scans), result);
    EXPECT_EQ(result.fullSize, QSize(512, 512));
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_LT(seconds, 1.0);
    if (c.decodes) {
        ASSERT_EQ(result.image.size(), QSize(512, 512));
        EXPECT_TRUE(PixelNear(result.image, 0, 0, qRgb(128, 128, 128), 0));
        EXPECT_TRUE(PixelNear(result.image, 511, 511, qRgb(128, 128, 128), 0));
    } else {
        EXPECT_TRUE(result.image.isNull());
    }
    // At 2/8 a decode that may stop early has what it needs after the second scan; the scans after
    // it count against the limit all the same.
    JpegDecodeOptions early;
    early.minimumOutput = [](QSize) { return QSize(128, 128); };
    early.firstPassesEnough = true;
    const QImage quick = DecodeBothWays(RepeatedScans(c.scans), early);
    EXPECT_EQ(quick.isNull(), !c.decodes);
    if (c.decodes) {
        EXPECT_EQ(quick.size(), QSize(128, 128));
    }
}

INSTANTIATE_TEST_SUITE_P(JpegDecoderTest, ScanCountTest,
                         testing::Values(ScanCountCase{"AtTheLimit", kMaxProgressiveScans, true},
                                         ScanCountCase{"OneOver", kMaxProgressiveScans + 1, false},
                                         ScanCountCase{"Thousands", 5000, false}),
                         [](const testing::TestParamInfo<ScanCountCase>& row) { return std::string(row.param.name); });

TEST(JpegDecoderTest, MinimumOutputSizePicksTheSmallestEighthThatCoversIt)
{
    struct Case {
        const char* file;
        QSize fullSize;
        std::optional<QSize> minimum;  // nullopt: no function
        QSize expected;
    };
    const Case kCases[] = {
        {"plain_64x48.jpg", {64, 48}, std::nullopt, {64, 48}},
        {"plain_64x48.jpg", {64, 48}, QSize(10, 10), {16, 12}},
        {"plain_64x48.jpg", {64, 48}, QSize(0, 0), {8, 6}},
        {"plain_64x48.jpg", {64, 48}, QSize(33, 1), {40, 30}},
        {"plain_64x48.jpg", {64, 48}, QSize(1, 25), {40, 30}},
        {"plain_64x48.jpg", {64, 48}, QSize(56, 42), {56, 42}},
        {"plain_64x48.jpg", {64, 48}, QSize(57, 1), {64, 48}},
        {"plain_64x48.jpg", {64, 48}, QSize(64, 48), {64, 48}},
        {"plain_64x48.jpg", {64, 48}, QSize(200, 100), {64, 48}},
        {"baseline_3x2.jpg", {3, 2}, QSize(1, 1), {1, 1}},  // libjpeg rounds up: 3/8 and 2/8 give 1
        {"baseline_3x2.jpg", {3, 2}, QSize(2, 1), {2, 1}},  // 3/8: 9/8 rounds up to 2, 6/8 to 1
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " minimum " +
                     (c.minimum ? std::to_string(c.minimum->width()) + "x" + std::to_string(c.minimum->height())
                                : std::string("none")));
        MinimumOutputSize minimum;
        QSize askedWith;
        if (c.minimum) {
            minimum = [&](QSize fullSize) {
                askedWith = fullSize;
                return *c.minimum;
            };
        }
        const JpegDecodeResult result = DecodeJpeg(ReadFixture(c.file), minimum);
        ASSERT_FALSE(result.image.isNull());
        EXPECT_EQ(result.image.size(), c.expected);
        EXPECT_EQ(result.fullSize, c.fullSize);
        if (c.minimum) {
            EXPECT_EQ(askedWith, c.fullSize);
        }
    }
}

TEST(JpegDecoderTest, ScaledOutputKeepsThePicture)
{
    const JpegDecodeResult result = DecodeJpeg(ReadFixture("plain_64x48.jpg"), [](QSize) { return QSize(10, 10); });
    ASSERT_EQ(result.image.size(), QSize(16, 12));
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 11), QPoint(15, 11)})
        EXPECT_TRUE(PixelNear(result.image, corner.x(), corner.y(), qRgb(0x33, 0x66, 0x99), 2));
}

using test_support::JpegScan;
using test_support::ScansOf;

JpegDecodeOptions AtEighths(int eighths, QSize full)
{
    JpegDecodeOptions options;
    options.minimumOutput = [=](QSize) {
        return QSize((full.width() * eighths + 7) / 8, (full.height() * eighths + 7) / 8);
    };
    return options;
}

// The mean of the absolute differences of all channels of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// At 1/8 scale a luma block becomes one pixel, made from its DC coefficient alone: a progressive file
// is read only up to the end of its DC refinement scan, without its AC scans. A greyscale picture comes
// out exactly as the baseline file with the same coefficients gives it; 4:2:0 chroma, which the full
// decode transforms 2 x 2 with its lowest AC coefficients, comes out close. Full size and the other
// scales still need every scan.
TEST(JpegDecoderTest, ProgressiveAtOneEighthReadsOnlyTheDcScans)
{
    struct Case {
        const char* baseline;
        const char* progressive;
        double meanDifference;  // at most, against the baseline file at 1/8
    };
    const QSize full(128, 96);
    for (const Case& c : {Case{"pattern_grey_128x96.jpg", "pattern_grey_progressive_128x96.jpg", 0.0},
                          Case{"pattern_128x96.jpg", "pattern_progressive_128x96.jpg", 6.0}}) {
        SCOPED_TRACE(c.progressive);
        const Bytes baseline = ReadFixture(c.baseline);
        const Bytes progressive = ReadFixture(c.progressive);
        const QImage expected = DecodeBothWays(baseline, AtEighths(1, full));
        ASSERT_EQ(expected.size(), QSize(16, 12));
        const QImage eighth = DecodeBothWays(progressive, AtEighths(1, full));
        ASSERT_EQ(eighth.size(), expected.size());
        EXPECT_LE(MeanDifference(eighth, expected), c.meanDifference);
        EXPECT_EQ(DecodeBothWays(progressive, AtEighths(2, full)), DecodeBothWays(baseline, AtEighths(2, full)));
        EXPECT_EQ(DecodeBothWays(progressive), DecodeBothWays(baseline));

        const std::vector<JpegScan> scans = ScansOf(progressive);
        std::size_t refinement = scans.size();
        for (std::size_t i = 0; i < scans.size(); ++i) {
            if (scans[i].spectralStart == 0 && scans[i].successiveHigh > 0)
                refinement = i;
        }
        ASSERT_LT(refinement + 1, scans.size()) << "no DC refinement scan before the last";
        {
            SCOPED_TRACE("cut right behind the DC refinement scan");
            const std::span cut(progressive.data(), scans[refinement].dataEnd);
            EXPECT_EQ(DecodeBothWays(cut, AtEighths(1, full)), eighth);
            EXPECT_TRUE(DecodeBothWays(cut, AtEighths(2, full)).isNull());
            EXPECT_TRUE(DecodeBothWays(cut).isNull());
        }
        {
            SCOPED_TRACE("cut inside the DC refinement scan");
            const std::span cut(progressive.data(), (scans[refinement].dataStart + scans[refinement].dataEnd) / 2);
            EXPECT_TRUE(DecodeBothWays(cut, AtEighths(1, full)).isNull());
        }
    }
}

TEST(JpegDecoderTest, ProgressiveAtOneEighthSkipsTheDataOfScansItDoesNotNeed)
{
    const QSize full(128, 96);
    const Bytes progressive = ReadFixture("pattern_grey_progressive_128x96.jpg");
    const QImage expected = DecodeBothWays(progressive, AtEighths(1, full));
    Bytes noisy = progressive;
    std::uint32_t seed = 12345;
    for (const JpegScan& scan : ScansOf(progressive)) {
        if (scan.spectralStart == 0)
            continue;
        for (std::size_t at = scan.dataStart; at < scan.dataEnd; ++at) {
            seed = seed * 1103515245 + 12345;
            noisy[at] = static_cast<std::uint8_t>((seed >> 16) % 255);  // never 0xFF
        }
    }
    const JpegDecodeResult eighth = DecodeJpeg(noisy, AtEighths(1, full));
    EXPECT_EQ(eighth.image, expected);
    EXPECT_EQ(eighth.warningCount, 0);
    const JpegDecodeResult whole = DecodeJpeg(noisy);
    EXPECT_TRUE(whole.image.isNull() || whole.warningCount > 0) << "the noise was not read at full size";
}

// At 2/8 scale a block becomes 2 x 2 pixels, made from the top-left 2 x 2 square of its coefficients:
// with firstPassesEnough a progressive file is read up to the scans that bring those in once (here
// the DC scan, the first luma band and the two chroma scans), and its refinements and higher bands
// are not decoded. Without it, or once a file's data ends early, every scan counts as before.
TEST(JpegDecoderTest, ProgressiveAtTwoEighthsWithFirstPassesReadsOnlyTheScansItNeeds)
{
    struct Case {
        const char* baseline;
        const char* progressive;
        std::size_t neededScans;
        double meanDifference;  // at most, against the baseline file at 2/8
    };
    const QSize full(128, 96);
    for (const Case& c : {Case{"pattern_grey_128x96.jpg", "pattern_grey_progressive_128x96.jpg", 2, 1.5},
                          Case{"pattern_128x96.jpg", "pattern_progressive_128x96.jpg", 4, 3.0}}) {
        SCOPED_TRACE(c.progressive);
        const Bytes progressive = ReadFixture(c.progressive);
        JpegDecodeOptions early = AtEighths(2, full);
        early.firstPassesEnough = true;
        const QImage expected = DecodeBothWays(ReadFixture(c.baseline), AtEighths(2, full));
        ASSERT_EQ(expected.size(), QSize(32, 24));
        const QImage quick = DecodeBothWays(progressive, early);
        ASSERT_EQ(quick.size(), expected.size());
        EXPECT_NE(quick, expected) << "every scan was read";
        EXPECT_LE(MeanDifference(quick, expected), c.meanDifference);

        const std::vector<JpegScan> scans = ScansOf(progressive);
        ASSERT_GT(scans.size(), c.neededScans);
        Bytes noisy = progressive;
        std::uint32_t seed = 54321;
        for (std::size_t i = c.neededScans; i < scans.size(); ++i) {
            for (std::size_t at = scans[i].dataStart; at < scans[i].dataEnd; ++at) {
                seed = seed * 1103515245 + 12345;
                noisy[at] = static_cast<std::uint8_t>((seed >> 16) % 255);  // never 0xFF
            }
        }
        const JpegDecodeResult skipped = DecodeJpeg(noisy, early);
        EXPECT_EQ(skipped.image, quick) << "a scan past the needed ones was decoded";
        EXPECT_EQ(skipped.warningCount, 0);
        const JpegDecodeResult whole = DecodeJpeg(noisy, AtEighths(2, full));
        EXPECT_TRUE(whole.image.isNull() || whole.image != expected) << "the noise was not read by the full decode";

        // Cut anywhere, the file stands or fails as it does when every scan is read: a picture only
        // where just its end-of-image marker is missing.
        for (std::size_t length = 0; length < progressive.size(); ++length) {
            SCOPED_TRACE(length);
            const std::span cut(progressive.data(), length);
            EXPECT_EQ(DecodeBothWays(cut, early), DecodeBothWays(cut, AtEighths(2, full)));
        }
    }
}

// 13000 x 13000 grey from one DC scan of 330 kB: at 1/8 scale the picture is 10 MB, but its
// coefficients take 338 MB, which the full-size limit allows and a reduced decode does not.
// With shrinkTo the rows go into the area shrink as libjpeg makes them: the picture is exactly the
// decoded output shrunk whole, on every route (libjpeg at any scale, the DC scans of a progressive
// file through the program's decoder or libjpeg, the first passes), and data cut short still fails.
TEST(JpegDecoderTest, RowsShrunkAsTheyComeOutAreTheDecodedOutputShrunk)
{
    struct Case {
        const char* file;
        int eighths;
        bool ownDcDecoder;
        bool firstPassesEnough;
    };
    const Case cases[] = {
        {"pattern_128x96.jpg", 8, true, false},
        {"pattern_128x96.jpg", 4, true, false},
        {"pattern_grey_128x96.jpg", 2, true, false},
        {"pattern_progressive_128x96.jpg", 1, true, false},
        {"pattern_progressive_128x96.jpg", 1, false, false},
        {"pattern_progressive_128x96.jpg", 2, true, true},
        {"cmyk_adobe_16x8.jpg", 8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.eighths) + "/8");
        const Bytes bytes = ReadFixture(c.file);
        platform::JpegPixelsOptions options;
        options.minimumOutput = [&c](PictureSize picture) {
            return PictureSize{(picture.width * c.eighths + 7) / 8, (picture.height * c.eighths + 7) / 8};
        };
        options.ownDcDecoder = c.ownDcDecoder;
        options.firstPassesEnough = c.firstPassesEnough;
        const platform::JpegPixelsResult whole = platform::DecodeJpegPixels(bytes, options);
        ASSERT_FALSE(whole.pixels.IsEmpty());
        const PictureSize output = whole.pixels.Size();
        // A size no larger either way shrinks; the same size or a larger one keeps the output.
        for (const PictureSize target : {PictureSize{std::max(1, output.width * 2 / 7), std::max(1, output.height / 3)},
                                         PictureSize{output.width, std::max(1, output.height - 1)}, output,
                                         PictureSize{output.width + 1, output.height}}) {
            SCOPED_TRACE(std::to_string(target.width) + " x " + std::to_string(target.height));
            platform::JpegPixelsOptions shrinking = options;
            shrinking.shrinkTo = [&](PictureSize picture) {
                EXPECT_EQ(picture, whole.fullSize);
                return target;
            };
            const platform::JpegPixelsResult shrunk = platform::DecodeJpegPixels(bytes, shrinking);
            const bool shrinks = platform::FitsShrink(output, target) && target != output;
            const platform::PixelBuffer expected =
                shrinks ? platform::ShrinkByAreas(whole.pixels, target) : whole.pixels;
            ASSERT_EQ(shrunk.pixels.Size(), expected.Size());
            for (int y = 0; y < expected.height; ++y)
                ASSERT_TRUE(std::equal(expected.Row(y), expected.Row(y) + expected.width, shrunk.pixels.Row(y)))
                    << "row " << y;
        }
    }
    {
        SCOPED_TRACE("cut inside the picture data");
        Bytes cut = ReadFixture("pattern_128x96.jpg");
        cut.resize(cut.size() * 2 / 3);
        platform::JpegPixelsOptions shrinking;
        shrinking.shrinkTo = [](PictureSize) { return PictureSize{20, 15}; };
        EXPECT_TRUE(platform::DecodeJpegPixels(cut, shrinking).pixels.IsEmpty());
        platform::MemorySource source(cut);
        EXPECT_TRUE(platform::DecodeJpegPixels(source, shrinking).pixels.IsEmpty());
    }
}

TEST(JpegDecoderTest, AReducedDecodeFailsAHugeClaimWithinItsMemoryBound)
{
    const Bytes bytes = RepeatedScans(1, 13000);
    JpegDecodeOptions preview = AtEighths(1, QSize(13000, 13000));
    preview.memoryLimit = kMaxReducedDecodeBytes;
    const std::optional<test_support::PeakOfCall> bounded =
        test_support::MeasurePeak([&] { return !DecodeJpeg(bytes, preview).image.isNull(); });
    ASSERT_TRUE(bounded.has_value()) << "the decode did not come back";
    EXPECT_FALSE(bounded->succeeded);
    EXPECT_LT(bounded->peakBytes, kMaxReducedDecodeBytes);

    // libjpeg alone, which holds all the coefficients; the own DC decoder holds one a block.
    JpegDecodeOptions unboundedLibjpeg = AtEighths(1, QSize(13000, 13000));
    unboundedLibjpeg.ownDcDecoder = false;
    const std::optional<test_support::PeakOfCall> unbounded =
        test_support::MeasurePeak([&] { return !DecodeJpeg(bytes, unboundedLibjpeg).image.isNull(); });
    ASSERT_TRUE(unbounded.has_value());
    EXPECT_TRUE(unbounded->succeeded);
    EXPECT_GT(unbounded->peakBytes, kMaxReducedDecodeBytes) << "the file no longer tells the bound apart";
    const std::optional<test_support::PeakOfCall> own =
        test_support::MeasurePeak([&] { return !DecodeJpeg(bytes, AtEighths(1, QSize(13000, 13000))).image.isNull(); });
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->succeeded);
    EXPECT_LT(own->peakBytes, 32 << 20);
}

TEST(JpegDecoderTest, InputThatIsNotJpegFails)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes noMarkers{0xFF, 0xD8};
    for (int i = 0; i < 64; ++i)
        noMarkers.push_back(static_cast<std::uint8_t>(i));
    Bytes shiftedJpeg = ReadFixture("baseline_3x2.jpg");
    shiftedJpeg.insert(shiftedJpeg.begin(), 0x00);
    const Case kCases[] = {
        {"empty", {}},
        {"one byte", {0xFF}},
        {"start marker only", {0xFF, 0xD8}},
        {"start and end markers", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"start marker, then no marker at all", noMarkers},
        {"JPEG one byte late", shiftedJpeg},
        {"bitmap magic", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}},
        {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const JpegDecodeResult result = DecodeJpeg(c.bytes);
        EXPECT_TRUE(result.image.isNull());
        EXPECT_TRUE(result.fullSize.isEmpty());
    }
}

}  // namespace
}  // namespace platform
