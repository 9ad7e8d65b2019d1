// The program's own decoder of a progressive file's DC scans, against libjpeg's decode of the same
// file at 1/8 scale (JpegDecodeOptions::ownDcDecoder false): the same outcome, the same size and the
// same pixels. The files are written by cjpeg at test time from a pattern drawn here.
#include "codecs/qt/jpeg_decoder.h"

#include "jpeg_scans.h"
#include "peak_memory.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A pattern of gradients, hard edges, saturated areas and noise, so that the DC coefficients take
// values all over their range, neighbours differ, and the colour conversion meets its limits.
std::string PatternPpm(int width, int height, bool grey)
{
    std::string ppm = (grey ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            const int noise = static_cast<int>((seed >> 16) % 41) - 20;
            const bool edge = ((x / 13) + (y / 11)) % 3 == 0;
            int red = edge ? 255 : x * 255 / std::max(width - 1, 1);
            int green = (x + y) % 64 < 8 ? 0 : y * 255 / std::max(height - 1, 1);
            int blue = edge ? 0 : 255 - red / 2;
            red = std::clamp(red + noise, 0, 255);
            green = std::clamp(green + noise, 0, 255);
            blue = std::clamp(blue - noise, 0, 255);
            if (grey) {
                ppm.push_back(static_cast<char>((red * 3 + green * 5 + blue * 2) / 10));
            } else {
                ppm.push_back(static_cast<char>(red));
                ppm.push_back(static_cast<char>(green));
                ppm.push_back(static_cast<char>(blue));
            }
        }
    }
    return ppm;
}

void Append(Bytes& bytes, std::initializer_list<std::uint8_t> more) { bytes.insert(bytes.end(), more); }

Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// cjpeg's output for the pattern; `scans` is a scan script for -scans, or empty for cjpeg's own.
Bytes Encode(int width, int height, bool grey, const std::string& options, const std::string& scans = {})
{
    TempFolder folder;
    EXPECT_TRUE(folder.Write("in.pnm", PatternPpm(width, height, grey)));
    std::string command = "cjpeg -quality 80 -progressive " + options;
    if (!scans.empty()) {
        EXPECT_TRUE(folder.Write("scans.txt", scans));
        command += " -scans " + (folder / "scans.txt");
    }
    command += " -outfile " + (folder / "out.jpg") + " " + (folder / "in.pnm");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(folder / "out.jpg");
}

JpegDecodeOptions Preview(bool ownDcDecoder)
{
    JpegDecodeOptions options;
    options.minimumOutput = [](QSize) { return QSize(1, 1); };
    options.memoryLimit = kMaxReducedDecodeBytes;
    options.ownDcDecoder = ownDcDecoder;
    return options;
}

JpegDecodeResult FromDevice(const Bytes& bytes, const JpegDecodeOptions& options)
{
    QByteArray copy(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    return DecodeJpeg(device, options);
}

// The most any channel of a pixel differs between two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max(
                {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

void ExpectSamePicture(const QImage& own, const QImage& libjpeg)
{
    EXPECT_EQ(own.isNull(), libjpeg.isNull());
    if (!own.isNull() && !libjpeg.isNull()) {
        EXPECT_EQ(own.size(), libjpeg.size());
        if (own.size() == libjpeg.size()) {
            EXPECT_EQ(MaxDifference(own, libjpeg), 0);
        }
    }
}

// Decodes the file at 1/8 both ways, from memory and from a device, against libjpeg alone. What
// libjpeg shows, the own path shows the same. A picture from the own DC decoder is what libjpeg makes
// of the file up to where the last DC scan's data ends (the own decoder reads no further, libjpeg
// reads on to the end of the image and fails on broken markers there); a file the own decoder left
// to libjpeg has libjpeg's outcome. Returns the own path's result.
JpegDecodeResult ExpectSameAsLibjpeg(const Bytes& bytes)
{
    const JpegDecodeResult libjpeg = DecodeJpeg(bytes, Preview(false));
    const JpegDecodeResult own = DecodeJpeg(bytes, Preview(true));
    const JpegDecodeResult ownFromDevice = FromDevice(bytes, Preview(true));
    EXPECT_FALSE(libjpeg.fromDcDecoder);
    EXPECT_EQ(own.fullSize, libjpeg.fullSize);
    if (!libjpeg.image.isNull())
        ExpectSamePicture(own.image, libjpeg.image);
    if (own.fromDcDecoder) {
        EXPECT_GT(own.dcDataEnd, 0);
        EXPECT_LE(own.dcDataEnd, static_cast<std::int64_t>(bytes.size()));
        const Bytes read(bytes.begin(),
                         bytes.begin() + static_cast<long>(std::clamp<std::int64_t>(
                                             own.dcDataEnd, 0, static_cast<std::int64_t>(bytes.size()))));
        ExpectSamePicture(own.image, DecodeJpeg(read, Preview(false)).image);
    } else {
        ExpectSamePicture(own.image, libjpeg.image);
    }
    EXPECT_EQ(ownFromDevice.image, own.image) << "memory and device disagree";
    EXPECT_EQ(ownFromDevice.fromDcDecoder, own.fromDcDecoder);
    EXPECT_EQ(ownFromDevice.dcDataEnd, own.dcDataEnd);
    return own;
}

// Scan scripts: DC scans one component at a time, with and without refinement, with AC scans between.
constexpr const char* kSeparateDcNoRefinement =
    "0: 0 0 0 0; 1: 0 0 0 0; 2: 0 0 0 0;\n"
    "0: 1 63 0 0; 1: 1 63 0 0; 2: 1 63 0 0;\n";
constexpr const char* kSeparateDcRefined =
    "0: 0 0 0 2; 1: 0 0 0 1; 0: 1 5 0 0; 2: 0 0 0 1;\n"
    "0: 0 0 2 1; 1: 1 63 0 0; 0: 0 0 1 0; 1: 0 0 1 0;\n"
    "2: 1 63 0 0; 0: 6 63 0 0; 2: 0 0 1 0;\n";
constexpr const char* kInterleavedTwiceRefined =
    "0 1 2: 0 0 0 2; 0: 1 63 0 0; 0 1 2: 0 0 2 1;\n"
    "1: 1 63 0 0; 2: 1 63 0 0; 0 1 2: 0 0 1 0;\n";
constexpr const char* kGreyRefined = "0: 0 0 0 1; 0: 1 63 0 0; 0: 0 0 1 0;\n";

struct FileCase {
    const char* name;
    int width;
    int height;
    bool grey;
    const char* options;
    const char* scans;
};

constexpr FileCase kFiles[] = {
    {"4:2:0, cjpeg's script (interleaved DC, refined)", 61, 47, false, "-sample 2x2", ""},
    {"4:4:4", 61, 47, false, "-sample 1x1", ""},
    {"4:2:2", 61, 47, false, "-sample 2x1", ""},
    {"4:4:0", 61, 47, false, "-sample 1x2", ""},
    {"grey", 61, 47, true, "-grayscale", ""},
    {"grey, refined", 45, 29, true, "", kGreyRefined},
    {"RGB without transform", 61, 47, false, "-rgb", ""},
    {"DC scans one component at a time, unrefined", 61, 47, false, "-sample 2x2", kSeparateDcNoRefinement},
    {"DC scans one component at a time, refined between AC scans", 61, 47, false, "-sample 2x1", kSeparateDcRefined},
    {"interleaved DC refined twice", 77, 35, false, "-sample 2x2", kInterleavedTwiceRefined},
    {"restart after every MCU", 61, 47, false, "-sample 2x2 -restart 1B", ""},
    {"restart after every MCU row, separate DC scans", 61, 47, false, "-sample 2x2 -restart 1", kSeparateDcRefined},
    {"restart every 3 MCUs, 4:4:4", 50, 20, false, "-sample 1x1 -restart 3B", ""},
    {"1 x 1", 1, 1, false, "-sample 2x2", ""},
    {"17 x 9, less than an MCU row", 17, 9, false, "-sample 2x2", ""},
    {"100 x 3", 100, 3, false, "-sample 2x1", ""},
    {"larger, 4:2:0", 803, 611, false, "-sample 2x2", ""},
};

TEST(JpegDcDecoderTest, DecodesAsLibjpegDoesAtOneEighth)
{
    for (const FileCase& file : kFiles) {
        SCOPED_TRACE(file.name);
        const Bytes bytes = Encode(file.width, file.height, file.grey, file.options, file.scans);
        ASSERT_FALSE(bytes.empty());
        const JpegDecodeResult own = ExpectSameAsLibjpeg(bytes);
        EXPECT_TRUE(own.fromDcDecoder) << "left to libjpeg";
        EXPECT_EQ(own.image.size(), QSize((file.width + 7) / 8, (file.height + 7) / 8));
        EXPECT_EQ(own.warningCount, 0);
    }
}

// The file with every quantisation table rewritten at 16 bits, its DC value replaced: products of
// coefficient and table beyond 16 bits, as only a hostile file has them.
Bytes WithDcQuantisation(const Bytes& bytes, std::uint16_t luma, std::uint16_t chroma)
{
    Bytes out(bytes.begin(), bytes.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (bytes[at + 1] != 0xDB) {
            out.insert(out.end(), bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at + 2 + length));
        } else {
            Bytes tables;
            for (std::size_t i = at + 4; i < at + 2 + length;) {
                const bool wide = (bytes[i] >> 4) != 0;
                const int index = bytes[i] & 15;
                tables.push_back(static_cast<std::uint8_t>(0x10 | index));
                for (int k = 0; k < 64; ++k) {
                    const std::size_t value = i + 1 + (wide ? 2 * k : k);
                    std::uint16_t q =
                        wide ? static_cast<std::uint16_t>(bytes[value] << 8 | bytes[value + 1]) : bytes[value];
                    if (k == 0)
                        q = index == 0 ? luma : chroma;
                    tables.push_back(static_cast<std::uint8_t>(q >> 8));
                    tables.push_back(static_cast<std::uint8_t>(q));
                }
                i += 1 + (wide ? 128 : 64);
            }
            Append(out, {0xFF, 0xDB, static_cast<std::uint8_t>((tables.size() + 2) >> 8),
                         static_cast<std::uint8_t>(tables.size() + 2)});
            out.insert(out.end(), tables.begin(), tables.end());
        }
        at += 2 + length;
    }
    out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.end());
    return out;
}

// Products of coefficient and quantisation beyond 16 bits, as only a hostile file has them. A
// component transformed 1 x 1 comes out as libjpeg's C code computes it (16-bit multipliers, its
// range limit wrapping); 4:2:0 chroma, which libjpeg-turbo transforms 2 x 2 in SIMD code of 16-bit
// arithmetic, is left to libjpeg once its products leave the range of an 8-bit picture.
TEST(JpegDcDecoderTest, ProductsBeyondSixteenBitsComeOutAsLibjpegsDo)
{
    struct Case {
        const char* sampling;
        std::uint16_t luma;
        std::uint16_t chroma;
        bool own;  // decoded by the own DC decoder
    };
    for (const Case& c : {Case{"-sample 2x1", 40000, 40000, true}, Case{"-sample 1x1", 65535, 20000, true},
                          Case{"-sample 1x1", 300, 9000, true}, Case{"-sample 2x2", 40000, 16, true},
                          Case{"-sample 2x2", 16, 40000, false}, Case{"-sample 2x2", 300, 9000, false}}) {
        SCOPED_TRACE(std::string(c.sampling) + ", " + std::to_string(c.luma) + ", " + std::to_string(c.chroma));
        const JpegDecodeResult own =
            ExpectSameAsLibjpeg(WithDcQuantisation(Encode(61, 47, false, c.sampling), c.luma, c.chroma));
        EXPECT_EQ(own.fromDcDecoder, c.own);
    }
}

using test_support::JpegScan;
using test_support::ScansOf;

Bytes Cut(const Bytes& bytes, std::size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

// Damage in the scans the preview reads: whatever libjpeg makes of it, the own path makes of it too
// (it leaves every file it does not take whole to libjpeg), and the outcome that case expects.
TEST(JpegDcDecoderTest, DamagedFilesHaveLibjpegsOutcome)
{
    const Bytes clean = Encode(61, 47, false, "-sample 2x2", kSeparateDcRefined);
    const Bytes restarts = Encode(61, 47, false, "-sample 2x2 -restart 1B");
    const std::vector<JpegScan> scans = ScansOf(clean);
    ASSERT_GE(scans.size(), 8u);
    const JpegScan& firstDc = scans[0];
    const JpegScan& lastDc = scans[scans.size() - 1];  // the refinement of component 2 ends the script
    ASSERT_EQ(lastDc.spectralStart, 0);
    enum class Outcome { Shows, Fails };
    struct Case {
        const char* name;
        Bytes bytes;
        Outcome outcome;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"cut in the first DC scan", Cut(clean, (firstDc.dataStart + firstDc.dataEnd) / 2), Outcome::Fails});
    cases.push_back({"cut in the last DC refinement", Cut(clean, lastDc.dataStart + 1), Outcome::Fails});
    cases.push_back({"cut right behind the last DC refinement", Cut(clean, lastDc.dataEnd), Outcome::Shows});
    cases.push_back({"cut before the last DC scan", Cut(clean, lastDc.at), Outcome::Fails});
    {
        // Nearly all ones: no code of the table; libjpeg decodes past them as zero, out of step with
        // the data from there, which then runs short.
        Bytes bad = clean;
        for (std::size_t at = firstDc.dataStart + 2; at < firstDc.dataStart + 6; ++at)
            bad[at] = 0xFE;
        cases.push_back({"bad Huffman codes in the first DC scan", bad, Outcome::Fails});
    }
    {
        Bytes reordered(clean.begin(), clean.begin() + static_cast<long>(firstDc.at));
        reordered.insert(reordered.end(), clean.begin() + static_cast<long>(lastDc.at),
                         clean.begin() + static_cast<long>(lastDc.dataEnd));
        reordered.insert(reordered.end(), clean.begin() + static_cast<long>(firstDc.at), clean.end());
        cases.push_back({"a DC refinement before its first scan", reordered, Outcome::Shows});
    }
    {
        Bytes acFirst(clean.begin(), clean.begin() + static_cast<long>(firstDc.at));
        acFirst.insert(acFirst.end(), clean.begin() + static_cast<long>(scans[2].at),
                       clean.begin() + static_cast<long>(scans[2].dataEnd));
        ASSERT_NE(scans[2].spectralStart, 0);
        acFirst.insert(acFirst.end(), clean.begin() + static_cast<long>(firstDc.at), clean.end());
        cases.push_back({"an AC scan first, before its Huffman table", acFirst, Outcome::Fails});
    }
    {
        Bytes wrongRestart = restarts;
        for (std::size_t at = ScansOf(restarts)[0].dataStart; at + 1 < wrongRestart.size(); ++at) {
            if (wrongRestart[at] == 0xFF && wrongRestart[at + 1] == 0xD2) {
                wrongRestart[at + 1] = 0xD5;
                break;
            }
        }
        cases.push_back({"a restart marker with the wrong number", wrongRestart, Outcome::Shows});
    }
    {
        Bytes missingRestart = restarts;
        for (std::size_t at = ScansOf(restarts)[0].dataStart; at + 1 < missingRestart.size(); ++at) {
            if (missingRestart[at] == 0xFF && missingRestart[at + 1] == 0xD3) {
                missingRestart.erase(missingRestart.begin() + static_cast<long>(at),
                                     missingRestart.begin() + static_cast<long>(at) + 2);
                break;
            }
        }
        cases.push_back({"a restart marker missing", missingRestart, Outcome::Shows});
    }
    {
        Bytes stray = clean;  // bytes between a DC scan and the next marker
        stray.insert(stray.begin() + static_cast<long>(scans[1].at), {0x12, 0x34});
        cases.push_back({"stray bytes after a scan", stray, Outcome::Shows});
    }
    {
        Bytes noEnd = clean;
        noEnd.resize(noEnd.size() - 2);
        cases.push_back({"no end marker", noEnd, Outcome::Shows});
    }
    {
        Bytes secondFrame = clean;  // a second frame header where a scan should be
        const std::size_t at = scans[1].at;
        secondFrame[at + 1] = 0xC2;
        cases.push_back({"a frame header between the scans", secondFrame, Outcome::Fails});
    }
    {
        // Its bits overflow 256 codes, which libjpeg fails as it reads on to the end of the image.
        Bytes brokenTable(clean.begin(), clean.begin() + static_cast<long>(lastDc.dataEnd));
        Append(brokenTable, {0xFF, 0xC4, 0x00, 0x14, 0x10, 0xFF, 0xC2});
        brokenTable.insert(brokenTable.end(), 14, 0x00);
        brokenTable.push_back(0x01);
        brokenTable.insert(brokenTable.end(), clean.begin() + static_cast<long>(lastDc.dataEnd), clean.end());
        ASSERT_TRUE(DecodeJpeg(brokenTable, Preview(false)).image.isNull());
        cases.push_back({"a broken Huffman table behind the last DC scan", brokenTable, Outcome::Shows});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegDecodeResult own = ExpectSameAsLibjpeg(c.bytes);
        EXPECT_EQ(own.image.isNull(), c.outcome == Outcome::Fails);
    }
}

// Every JPEG of the corpus and every kept fuzz finding, at 1/8: whatever the current path makes of
// it, the own one makes of it too.
TEST(JpegDcDecoderTest, CorpusAndFuzzFindingsHaveLibjpegsOutcome)
{
    int files = 0, taken = 0;
    for (const char* folder :
         {BILDKRANZ_FIXTURE_DIR "/../corpus/files", BILDKRANZ_FIXTURE_DIR "/../../fuzz/regressions/jpeg"}) {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
            const Bytes bytes = ReadFile(entry.path().string());
            if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
                continue;
            SCOPED_TRACE(entry.path().filename().string());
            ++files;
            taken += ExpectSameAsLibjpeg(bytes).fromDcDecoder ? 1 : 0;
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_GT(taken, 5) << "the own decoder took none of the progressive files";
    std::printf("%d files, %d pictures from the own DC decoder\n", files, taken);
}

// 22000 x 22000 claimed, one DC scan over the whole picture and then 499 AC scans: libjpeg's
// coefficients would take 968 MB, so a preview fails it, quickly and within its bound; the own
// decoder does not take what libjpeg could not hold.
TEST(JpegDcDecoderTest, AHugeClaimFailsWithinThePreviewBound)
{
    constexpr int kSide = 22000;
    const auto high = static_cast<std::uint8_t>(kSide >> 8), low = static_cast<std::uint8_t>(kSide & 0xFF);
    Bytes bytes{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    bytes.insert(bytes.end(), 64, 0x01);
    Append(bytes, {0xFF, 0xC2, 0x00, 0x11, 0x08, high, low, high, low, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03,
                   0x11, 0x00});
    for (const std::uint8_t tableClass : {0x00, 0x10}) {
        Append(bytes, {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        bytes.insert(bytes.end(), 15, 0x00);
        bytes.push_back(tableClass == 0x00 ? 0x00 : 0xC0);
    }
    Append(bytes, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
    const std::size_t mcus = static_cast<std::size_t>((kSide + 15) / 16) * static_cast<std::size_t>((kSide + 15) / 16);
    bytes.insert(bytes.end(), mcus * 6 / 8 + 1, 0x00);  // one 0 bit per block
    for (int scan = 1; scan < 500; ++scan) {
        Append(bytes, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00, 0x00, 0x07});
    }
    Append(bytes, {0xFF, 0xD9});

    const std::optional<test_support::PeakOfCall> peak =
        test_support::MeasurePeak([&] { return !DecodeJpeg(bytes, Preview(true)).image.isNull(); });
    ASSERT_TRUE(peak.has_value()) << "the decode did not come back";
    EXPECT_FALSE(peak->succeeded);
    EXPECT_LT(peak->peakBytes, kMaxReducedDecodeBytes);
    EXPECT_LT(peak->cpuSeconds, 2.0 * test_support::kCpuSlowdown);
    EXPECT_TRUE(DecodeJpeg(bytes, Preview(false)).image.isNull());
}

}  // namespace
}  // namespace platform
