/*
 * Checks the bitmap decoder on pictures whose exact bytes the tests control: colour values,
 * refusal of damaged data, shrinking and memory use. BitFieldBitmap builds a small valid file in
 * memory, tests overwrite single header fields with Put to turn it into another kind, and Decode
 * passes the result to DecodeBitmap. Offsets given to Put count from the start of the file, so
 * they stay valid for every variant. The two memory tests decode with the options from Preview
 * inside MeasurePeak and check the outcome together with the peak.
 */
#include "codecs/qt/bitmap_decoder.h"

#include "peak_memory.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, as bitmap files store numbers: 66 in four bytes at 10 becomes 42 00
// 00 00 in hexadecimal. The buffer grows with zeros when needed, so header fields that are never
// written read as 0. The length must not exceed 4, since a shift by 32 is undefined.
void Put(Bytes& bytes, std::size_t at, std::uint32_t value, int length)
{
    if (bytes.size() < at + static_cast<std::size_t>(length))
        bytes.resize(at + static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A bottom-up bitmap of one row with a V3 header and bit fields behind it (red, green, blue masks),
// holding the given pixels of 16 or 32 bits.
Bytes BitFieldBitmap(int bits, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                     std::initializer_list<std::uint32_t> pixels)
{
    Bytes bytes;
    // File header, information header and three masks: pixels start at 66.
    const std::uint32_t pixelOffset = 14 + 40 + 12;
    bytes.push_back('B');
    bytes.push_back('M');
    // The fields in order: pixel offset at 10, header size at 14, width at 18, height at 22,
    // planes at 26, bits per pixel at 28, compression at 30. The tests patch them by these
    // offsets. A positive height means bottom-up rows.
    Put(bytes, 10, pixelOffset, 4);
    Put(bytes, 14, 40, 4);
    Put(bytes, 18, static_cast<std::uint32_t>(pixels.size()), 4);
    Put(bytes, 22, 1, 4);
    Put(bytes, 26, 1, 2);
    Put(bytes, 28, static_cast<std::uint32_t>(bits), 2);
    Put(bytes, 30, 3, 4);  // bit fields
    Put(bytes, 54, red, 4);
    Put(bytes, 58, green, 4);
    Put(bytes, 62, blue, 4);
    std::size_t at = pixelOffset;
    for (const std::uint32_t pixel : pixels) {
        Put(bytes, at, pixel, bits / 8);
        at += static_cast<std::size_t>(bits / 8);
    }
    // Rounds the row up to whole 32-bit units: one 16-bit pixel gives (16 + 31) / 32 * 4 = 4
    // bytes, two of them padding. Without pixels the row is empty and the file ends behind the
    // masks.
    const std::size_t rowBytes = (pixels.size() * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    bytes.resize(pixelOffset + rowBytes);  // a row is padded to a multiple of four bytes
    Put(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    return bytes;
}

// The buffer keeps a pointer to the byte array, so the copy must outlive the device. A failed
// decode comes back as a null image; the full size is dropped.
QImage Decode(const Bytes& bytes, const BitmapDecodeOptions& options = {})
{
    QByteArray copy(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QSize fullSize;
    return DecodeBitmap(device, &fullSize, options);
}

// The pixel is the raw stored value, the expected colour the one after widening.
struct ChannelCase {
    const char* name;
    int bits;
    std::uint32_t red, green, blue;
    std::uint32_t pixel;
    QRgb expected;
};

// Every channel is widened to 0..255 by v * 255 / max, rounded, whatever its width: all ones give 255.
TEST(BitmapDecoderTest, BitFieldChannelsOfAnyWidthScaleToTheFullRange)
{
    // In "5-6-5 steps" red is 1 * 255 / 31 = 8.2, green 32 * 255 / 63 = 129.5 and blue 30 * 255 /
    // 31 = 246.8, giving 8, 130, 247. The 32-bit channel needs a product wider than 32 bits to
    // reach 128, and an empty mask must give 0 without dividing by its maximum of 0.
    const ChannelCase kCases[] = {
        {"5-6-5 white", 16, 0xf800, 0x07e0, 0x001f, 0xffff, qRgb(255, 255, 255)},
        {"5-6-5 steps", 16, 0xf800, 0x07e0, 0x001f, (1u << 11) | (32u << 5) | 30u, qRgb(8, 130, 247)},
        {"5-5-5 white", 16, 0x7c00, 0x03e0, 0x001f, 0x7fff, qRgb(255, 255, 255)},
        {"4-4-4 in 16 bits", 16, 0x0f00, 0x00f0, 0x000f, 0x0f71, qRgb(255, 119, 17)},
        {"1-bit channels", 16, 0x0004, 0x0002, 0x0001, 0x0005, qRgb(255, 0, 255)},
        {"8-8-8 in 32 bits", 32, 0xff0000, 0x00ff00, 0x0000ff, 0x123456, qRgb(0x12, 0x34, 0x56)},
        {"10-10-10-2 white", 32, 0x3ff00000, 0x000ffc00, 0x000003ff, 0xffffffff, qRgb(255, 255, 255)},
        {"10-10-10-2 half", 32, 0x3ff00000, 0x000ffc00, 0x000003ff, (512u << 20) | (256u << 10) | 1023u,
         qRgb(128, 64, 255)},
        {"11-11-10", 32, 0xffe00000, 0x001ffc00, 0x000003ff, (2047u << 21) | (1024u << 10) | 0u, qRgb(255, 128, 0)},
        {"7-18-7", 32, 0x01fc0000, 0x0003ffff, 0xfe000000, (127u << 18) | 131072u | (1u << 25), qRgb(255, 128, 2)},
        {"a 32-bit channel", 32, 0xffffffff, 0, 0, 0x80000000, qRgb(128, 0, 0)},
        {"masks all 0", 32, 0, 0, 0, 0xffffffff, qRgb(0, 0, 0)},
    };
    for (const ChannelCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QImage image = Decode(BitFieldBitmap(c.bits, c.red, c.green, c.blue, {c.pixel}));
        ASSERT_EQ(image.size(), QSize(1, 1));
        EXPECT_EQ(image.pixel(0, 0), c.expected) << std::hex << image.pixel(0, 0);
    }
}

TEST(BitmapDecoderTest, SixteenBitsWithoutBitFieldsAreFiveFiveFiveAtTheFullRange)
{
    // The second pixel expects 31, 16 and 1 of 31: 255, 131.6 rounded to 132, and 8.2 rounded to
    // 8. The pixel offset stays 66, so the reader must skip the twelve mask bytes.
    Bytes bytes = BitFieldBitmap(16, 0, 0, 0, {0x7fff, (31u << 10) | (16u << 5) | 1u});
    Put(bytes, 30, 0, 4);  // no compression: 5-5-5, the masks unread
    const QImage image = Decode(bytes);
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 132, 8));
}

// Pixel data cut short or missing fails, whichever reader would have read it.
TEST(BitmapDecoderTest, MissingPixelsFail)
{
    Bytes offsetPastEnd = BitFieldBitmap(32, 0xff0000, 0xff00, 0xff, {0x123456});
    // The file has 70 bytes, so an offset of 71 lies beyond its end.
    Put(offsetPastEnd, 10, static_cast<std::uint32_t>(offsetPastEnd.size() + 1), 4);
    EXPECT_TRUE(Decode(offsetPastEnd).isNull());
    // Three 32-bit pixels fill twelve bytes without padding, so the byte removed belongs to a
    // pixel. In a padded row the cut would only take padding.
    Bytes rowCut = BitFieldBitmap(32, 0xff0000, 0xff00, 0xff, {1, 2, 3});
    rowCut.pop_back();
    EXPECT_TRUE(Decode(rowCut).isNull());
}

TEST(BitmapDecoderTest, ShrinkByAreasGivesTheRoundedMeanOfWhatEachPixelCovers)
{
    // 3 x 2 to 2 x 1: the middle column is split half and half between the two output pixels.
    QImage picture(3, 2, QImage::Format_RGB32);
    const int reds[2][3] = {{0, 90, 200}, {30, 10, 255}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            picture.setPixel(x, y, qRgb(reds[y][x], 7, 255));
    }
    const QImage shrunk = ShrinkByAreas(picture, QSize(2, 1));
    ASSERT_EQ(shrunk.size(), QSize(2, 1));
    // Left: (0 + 30) * 2/3 + (90 + 10) * 1/3 over 2 rows = (60 + 100) / 6 = 26.67.
    EXPECT_EQ(qRed(shrunk.pixel(0, 0)), 27);
    // Right: (90 + 10) * 1/3 + (200 + 255) * 2/3 over 2 = (100 + 910) / 6 = 168.33.
    EXPECT_EQ(qRed(shrunk.pixel(1, 0)), 168);
    // Green and blue are the same everywhere, so weighting and rounding must not shift them.
    EXPECT_EQ(qGreen(shrunk.pixel(1, 0)), 7);
    EXPECT_EQ(qBlue(shrunk.pixel(1, 0)), 255);
    // An unchanged size gives the picture back as it was; a side larger than the original is
    // refused with a null image.
    EXPECT_EQ(ShrinkByAreas(picture, picture.size()), picture);
    EXPECT_TRUE(ShrinkByAreas(picture, QSize(4, 1)).isNull());
}

BitmapDecodeOptions Preview()
{
    BitmapDecodeOptions preview;
    // Fixes the height at 150 and keeps the proportions: 12000 x 8000 gives 12000 * 150 / 8000 =
    // 225 wide. The lower bound keeps a very narrow picture from getting width 0.
    preview.outputSize = [](QSize full) { return QSize(std::max(1, full.width() * 150 / full.height()), 150); };
    preview.memoryLimit = kMaxReducedDecodeBytes;
    return preview;
}

// A preview of a picture that claims more than its memory bound fails at once.
TEST(BitmapDecoderTest, AReducedDecodeFailsAHugeRunLengthClaimWithinItsMemoryBound)
{
    // 16000 x 16000, run-length data of one end-of-picture code: a 1 GB picture from 60 bytes.
    Bytes bytes = BitFieldBitmap(32, 0, 0, 0, {});
    Put(bytes, 18, 16000, 4);
    Put(bytes, 22, 16000, 4);
    Put(bytes, 28, 8, 2);
    Put(bytes, 30, 1, 4);  // 8-bit run-length data
    Put(bytes, 46, 1, 4);  // one colour
    // Cuts off the masks, so that the single palette entry takes their place at 54 and the data
    // starts at 58. The bytes 0 and 1 that follow are the end-of-picture code.
    bytes.resize(54);
    Put(bytes, 54, 0x00ffffff, 4);
    Put(bytes, 10, 58, 4);
    bytes.push_back(0);
    bytes.push_back(1);
    const std::optional<test_support::PeakOfCall> peak =
        test_support::MeasurePeak([&] { return !Decode(bytes, Preview()).isNull(); });
    ASSERT_TRUE(peak.has_value());
    EXPECT_FALSE(peak->succeeded);
    // Staying below the bound shows that the claimed picture was not allocated before being
    // refused.
    EXPECT_LT(peak->peakBytes, kMaxReducedDecodeBytes);
}

// A sparse file of 288 MB, 12000 x 8000 at 24 bits: its preview streams through a few rows at a time.
TEST(BitmapDecoderTest, APreviewOfALargeBitmapHoldsOnlyAFewRows)
{
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "sparse-12000x8000.bmp";
    Bytes header = BitFieldBitmap(24, 0, 0, 0, {});
    Put(header, 18, 12000, 4);
    Put(header, 22, 8000, 4);
    Put(header, 30, 0, 4);
    header.resize(54);
    Put(header, 10, 54, 4);
    // A row of 36000 bytes is already a multiple of four, so no padding is added.
    const std::uintmax_t size = 54 + std::uintmax_t{12000} * 3 * 8000;
    Put(header, 2, static_cast<std::uint32_t>(size), 4);
    // The temporary stream closes at the end of this statement, so the header is written before
    // resize_file extends the file. The added bytes read as zero, hence the black pixel expected
    // below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 54);
    std::filesystem::resize_file(path, size);

    const std::optional<test_support::PeakOfCall> peak = test_support::MeasurePeak([&] {
        QFile file(QString::fromStdString(path.string()));
        QSize fullSize;
        const QImage image = file.open(QIODevice::ReadOnly) ? DecodeBitmap(file, &fullSize, Preview()) : QImage();
        return image.size() == QSize(225, 150) && fullSize == QSize(12000, 8000) &&
               image.pixel(224, 149) == qRgb(0, 0, 0);
    });
    // Removed before the assertions, so that a failed one does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(peak.has_value());
    EXPECT_TRUE(peak->succeeded);
    EXPECT_LT(peak->peakBytes, std::int64_t{8} << 20);
}

}  // namespace
}  // namespace platform
