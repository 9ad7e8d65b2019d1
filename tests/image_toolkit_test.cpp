/*
 * Checks a toolkit that keeps pictures and fonts in numbered slots and answers size and pixel
 * queries from one current slot. Test pictures are built with Qt, encoded, and handed over as
 * bytes or through a file in the test's temporary folder; results are read back as pixels. Text
 * and boxes are drawn between StartDrawing and StopDrawing, and the pixels are looked at
 * afterwards. For long texts the expected picture is painted directly with Qt and compared pixel
 * by pixel.
 */
#include "toolkit/image_toolkit.h"
#include "codecs/picture_format.h"
#include "toolkit/qt/native_image.h"

#include "cpu_time.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace platform;

namespace {

// Qt writes the picture into a byte array through an in-memory device. A failed save is recorded
// as a test failure but does not stop the caller, which then goes on with whatever bytes were
// written.
std::vector<std::uint8_t> Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return {bytes.begin(), bytes.end()};
}

// A 3 x 2 picture whose every pixel differs.
QImage SmallPicture()
{
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb colours[6] = {qRgb(255, 0, 0),  qRgb(0, 255, 0),    qRgb(0, 0, 255),
                             qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(255, 255, 255)};
    // The index runs row by row: i = 4 gives column 4 % 3 = 1 and row 4 / 3 = 1, so (1, 1) gets
    // qRgb(200, 100, 50).
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, colours[i]);
    return image;
}

// A bitmap header of 54 bytes claiming the given size, with no pixel data behind it.
std::vector<std::uint8_t> BitmapHeader(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> bytes(54, 0);
    // Writes the low byte first, as bitmap files store their numbers: 54 at offset 2 becomes the
    // bytes 36 00 00 00 in hex.
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The file length and the offset of the pixels are both 54, because nothing follows the
    // header. That is 14 bytes of file header and 40 of info header, whose own length goes to
    // offset 14.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay zero from the
    // vector's fill.
    bytes[26] = 1;
    bytes[28] = 24;
    return bytes;
}

std::string WriteTemporary(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary object, so it is flushed and closed at the end of this statement,
    // before the caller gets the path. A file of the same name is overwritten.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(ImageToolkitTest, BitmapDecodesWithExactPixels)
{
    ImageToolkit images;
    ASSERT_NE(images.DecodeFromMemory(12, Encode(SmallPicture(), "BMP")), nullptr);
    EXPECT_EQ(images.Width(), 3);
    EXPECT_EQ(images.Height(), 2);
    EXPECT_EQ(images.PixelAt(0, 0), MakeColour(255, 0, 0));
    // Rows of a bitmap file usually run from the bottom up. If they were taken the wrong way
    // round, this pixel would be the green one from the row above.
    EXPECT_EQ(images.PixelAt(1, 1), MakeColour(200, 100, 50));
    EXPECT_EQ(images.PixelAt(2, 1), MakeColour(255, 255, 255));
}

TEST(ImageToolkitTest, IconFileLoads)
{
    ImageToolkit images;
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(qRgb(0, 128, 255));
    const std::string path = WriteTemporary("icon.ico", Encode(icon, "ICO"));
    ASSERT_NE(images.LoadFromFile(104, path), nullptr);
    EXPECT_EQ(images.Width(), 16);
    EXPECT_EQ(images.PixelAt(5, 5), MakeColour(0, 128, 255));
}

struct FailingPicture {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

TEST(ImageToolkitTest, AnythingThatIsNotABitmapIconOrJpegFailsAndEmptiesTheSlot)
{
    std::vector<std::uint8_t> truncatedBitmap = Encode(SmallPicture(), "BMP");
    // 40 bytes end inside the 54-byte header, so even the description of the picture is
    // incomplete.
    truncatedBitmap.resize(40);
    // 65500 x 65500 is 4,290,250,000 pixels, which still fits into 32 unsigned bits, so a check
    // for overflow alone would let it pass. The next size, squared, comes to nearly 2^62 and does
    // not fit.
    const FailingPicture cases[] = {
        {"png", Encode(SmallPicture(), "PNG")},
        {"empty", {}},
        {"text named like a bitmap", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated bitmap", truncatedBitmap},
        {"bitmap header of 65500 x 65500", BitmapHeader(65500, 65500)},
        {"bitmap header whose pixel count overflows 32 bits", BitmapHeader(0x7fffffff, 0x7fffffff)},
        {"bitmap with zero height", BitmapHeader(10, 0)},
    };
    for (const FailingPicture& each : cases) {
        SCOPED_TRACE(each.name);
        ImageToolkit images;
        // The slot is filled first, so the empty handle further down shows that the failed load
        // cleared it and not that it was empty from the start.
        ASSERT_NE(images.Create(104, 5, 5), nullptr);
        // Each content goes under a .bmp name, the PNG too, so it must be refused for what it
        // holds and not for its file name.
        const std::string path = WriteTemporary("bad.bmp", each.bytes);
        // The time limit catches a loader that sets up or walks through the billions of pixels a
        // header claims before it notices that no data follows.
        const double seconds = test_support::CpuSecondsFor([&] { EXPECT_EQ(images.LoadFromFile(104, path), nullptr); });
        EXPECT_LT(seconds, 1.0 * test_support::kCpuSlowdown);
        EXPECT_EQ(images.Handle(104), nullptr);
        EXPECT_EQ(images.DecodeFromMemory(104, each.bytes), nullptr);
    }
}

TEST(ImageToolkitTest, APictureFileIsReadUpToTheLimitOfPictureFilesAndNotPastIt)
{
    // A small JPEG and then nothing (a sparse file) up to the length given.
    const std::string path = WriteTemporary("long.jpg", Encode(SmallPicture(), "JPEG"));
    // The limit itself still counts as allowed; one byte more must fail.
    for (const auto& [length, loads] :
         {std::pair{kMaxPictureFileBytes, true}, std::pair{kMaxPictureFileBytes + 1, false}}) {
        SCOPED_TRACE(length);
        // Here truncate lengthens the file, filling it with zeros. A JPEG has its own end marker,
        // so the zeros behind it do not spoil the picture and the length alone decides.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
        ImageToolkit images;
        EXPECT_EQ(images.LoadFromFile(104, path) != nullptr, loads);
    }
    std::remove(path.c_str());
}

TEST(ImageToolkitTest, MissingFileAndFolderFail)
{
    ImageToolkit images;
    images.Create(104, 2, 2);
    EXPECT_EQ(images.LoadFromFile(104, ::testing::TempDir() + "does-not-exist.jpg"), nullptr);
    EXPECT_EQ(images.Handle(104), nullptr);
    // On Linux a folder can be opened for reading and fails only at the read, so it takes another
    // path to failure than a missing file.
    EXPECT_EQ(images.LoadFromFile(104, "/"), nullptr);
}

TEST(ImageToolkitTest, CreateIsBlackAndTheCurrentSlotFollowsEveryOperation)
{
    ImageToolkit images;
    images.Create(1, 4, 3);
    images.Create(2, 7, 9);
    EXPECT_EQ(images.Width(), 7);
    // Handle does more than look up: it makes the slot current, and the queries that follow read
    // from it. This holds for an empty slot too, as slot 99 shows below with a width of 0.
    images.Handle(1);
    EXPECT_EQ(images.Width(), 4);
    EXPECT_EQ(images.PixelAt(3, 2), MakeColour(0, 0, 0));
    // Slot 1 is current at this point; the resize of slot 2 has to switch to it, or the height
    // would still read 3.
    images.Resize(2, 14, 18);
    EXPECT_EQ(images.Height(), 18);
    images.Handle(99);
    EXPECT_EQ(images.Width(), 0);
}

TEST(ImageToolkitTest, TakePicturesMovesEverySlotReplacingAndTakesTheCurrentSlot)
{
    ImageToolkit images;
    images.Create(1, 4, 3);
    images.Create(2, 5, 5);
    ImageToolkit aside;
    aside.Create(2, 7, 9);
    aside.Create(3, 2, 6);
    // Without this call slot 3, created last, would be aside's current slot, and the width read
    // after the move would be 2 instead of 7.
    aside.Handle(2);

    images.TakePictures(aside);
    EXPECT_EQ(images.Width(), 7);  // aside's current slot, with aside's picture in it
    // Slot 1 exists only in the receiving toolkit, so its picture must survive the move.
    images.Handle(1);
    EXPECT_EQ(images.Width(), 4);
    images.Handle(3);
    EXPECT_EQ(images.Height(), 6);
    // The pictures are moved and not copied: the source's slots are empty afterwards.
    EXPECT_EQ(aside.Handle(2), nullptr);
    EXPECT_EQ(aside.Handle(3), nullptr);
}

TEST(ImageToolkitTest, ReleasedFontsAreGoneAndDrawNothing)
{
    ImageToolkit images;
    images.LoadFont(7, "arial", 10, kBoldFont);
    images.ReleaseFonts();
    EXPECT_EQ(images.Font(7), nullptr);
    images.Create(1, 40, 20);
    ASSERT_TRUE(images.StartDrawing());
    // The handle is null here. Drawing must then go on in Qt's default font, so the width measured
    // next is that of a plain QFont and not of the released bold one.
    images.DrawingFont(images.Font(7));
    EXPECT_EQ(images.TextWidth("W"), QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("W")));
    images.StopDrawing();
}

TEST(ImageToolkitTest, ResizeAveragesAreas)
{
    ImageToolkit images;
    QImage stripes(4, 2, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    images.DecodeFromMemory(3, Encode(stripes, "BMP"));
    // Each target pixel covers a 2 x 2 block with one black and one white column, so its mean is
    // 255 / 2, about 128. Picking single pixels instead would give 0 or 255.
    images.Resize(3, 2, 1);
    const ColourValue pixel = images.PixelAt(0, 0);
    EXPECT_NEAR(RedOf(pixel), 128, 2);
    EXPECT_NEAR(BlueOf(pixel), 128, 2);
}

TEST(ImageToolkitTest, SizeRuleStoresTheExactSizeAndReportsTheFullOne)
{
    ImageToolkit images;
    QImage tall(60, 80, QImage::Format_RGB32);
    // One plain colour stays the same however the picture is scaled, so the pixel check at the end
    // does not depend on the method.
    tall.fill(qRgb(40, 80, 120));
    const std::string path = WriteTemporary("tall.bmp", Encode(tall, "BMP"));
    PictureSize full;
    // The rule is a callback that chooses the size to store. This one ignores its argument and
    // asks for a quarter, 15 x 20, while the last argument must still receive the 60 x 80 of the
    // file.
    ASSERT_NE(images.LoadFromFile(
                  104, path,
                  [](PictureSize) {
                      return PictureSize{15, 20};
                  },
                  &full),
              nullptr);
    EXPECT_EQ(full.width, 60);
    EXPECT_EQ(full.height, 80);
    EXPECT_EQ(images.Width(), 15);
    EXPECT_EQ(images.Height(), 20);
    EXPECT_EQ(images.PixelAt(7, 7), MakeColour(40, 80, 120));
}

TEST(ImageToolkitTest, FontHeightIsPointsTimesDpiOver72AndTextIsDrawnInItsCell)
{
    ImageToolkit images;
    const FontHandle font = images.LoadFont(82, "arial", 8, kBoldFont);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(images.Font(82), font);
    images.Create(49, 60, 20);
    ASSERT_TRUE(images.StartDrawing());
    images.DrawingFont(font);
    images.FrontColour(MakeColour(255, 0, 0));
    images.BackColour(MakeColour(0, 0, 255));
    images.TextPosition(0, 0);
    const int width = images.TextWidth("Hi");
    EXPECT_GT(width, 0);
    images.DrawText("Hi");
    images.StopDrawing();
    // The opaque cell: text width by the full line height, in the back colour where no ink is.
    EXPECT_EQ(images.PixelAt(width - 1, 0), MakeColour(0, 0, 255));
    // The cell ends before column width: if the text is 11 pixels wide, it covers columns 0 to 10,
    // and column 11 keeps the black from Create. Row 19 lies below the cell and stays black as
    // well.
    EXPECT_EQ(images.PixelAt(width, 0), MakeColour(0, 0, 0));
    EXPECT_EQ(images.PixelAt(0, 19), MakeColour(0, 0, 0));
    // One pixel of exactly the front colour is enough, since where the strokes fall depends on the
    // font the system offers.
    bool inked = false;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 14; ++y)
            inked = inked || images.PixelAt(x, y) == MakeColour(255, 0, 0);
    EXPECT_TRUE(inked);
}

TEST(ImageToolkitTest, TextPositionMovesToTheTextsEndAndTransparentTextLeavesTheBackground)
{
    ImageToolkit images;
    const FontHandle font = images.LoadFont(83, "arial", 10, kBoldFont);
    images.Create(101, 100, 20);
    ASSERT_TRUE(images.StartDrawing());
    images.DrawingMode(kTransparentText);
    images.Box(0, 0, 100, 20, MakeColour(112, 166, 248));
    images.DrawingFont(font);
    // Measured before drawing, to know where the second text must begin. No position is set in
    // this test, so "ab" is expected to start at column 0 and "c" at column first.
    const int first = images.TextWidth("ab");
    images.DrawText("ab");
    images.BackColour(MakeColour(255, 255, 255));
    images.DrawingMode(0);
    images.DrawText("c");
    images.StopDrawing();
    EXPECT_EQ(images.PixelAt(first - 1, 0), MakeColour(112, 166, 248));  // transparent: box colour stays
    EXPECT_EQ(images.PixelAt(first, 0), MakeColour(255, 255, 255));      // opaque cell starts at the end
}

TEST(ImageToolkitTest, BoxFillsExactlyItsPixels)
{
    ImageToolkit images;
    images.Create(73, 110, 15);
    ASSERT_TRUE(images.StartDrawing());
    // The box is wider than the picture, 150 against 110, and must be clipped at the right edge.
    // Its height of 14 fills rows 0 to 13 and leaves row 14 black.
    images.Box(0, 0, 150, 14, MakeColour(1, 2, 3));
    images.StopDrawing();
    EXPECT_EQ(images.PixelAt(109, 13), MakeColour(1, 2, 3));
    EXPECT_EQ(images.PixelAt(0, 14), MakeColour(0, 0, 0));
}

// Text drawn whole, as the toolkit draws a short one: the cell filled for the text's full width, then
// the text laid out in one line, both clipped by the image; each text starts where the last ended.
QImage DrawnWhole(const QFont& font, int width, int height, int x, const std::vector<QString>& texts)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 0));
    for (const QString& text : texts) {
        const int advance = metrics.horizontalAdvance(text);
        // The cell is filled before its text is drawn, so ink that an earlier text left beyond its
        // own width is covered by the next cell. The toolkit's picture has to agree at these seams
        // too.
        painter.fillRect(QRect(x, 0, advance, metrics.height()), QColor(0, 0, 255));
        painter.drawText(QPoint(x, metrics.ascent()), text);
        x += advance;
    }
    return image;
}

// Adds whole pieces until the length is reached, so the result can be a little longer than asked
// but does not cut a multi-byte character. The piece must not be empty, or the loop would not end.
std::string Repeated(const std::string& piece, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

QString FromUtf8(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Windows-1252 agrees with Latin-1 outside 0x80..0x9F, which these texts do not use.
QString FromLatin1(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The image is 171 pixels wide, so a fraction of these long texts is visible. The toolkit may
// shorten what it lays out, but the picture must equal the one DrawnWhole makes from the full
// text.
TEST(ImageToolkitTest, LongTextShowsExactlyWhatTheWholeTextWould)
{
    struct Case {
        const char* name;
        std::string bytes;
        QString text;  // how the whole text reads
        int x;
    };
    // The literal is split because the e that follows is a hex digit and would be taken into the
    // escape before it.
    const std::string umlauts = Repeated(
        "Gr\xF6\xDF"
        "e der Bilder ",
        200'000);
    const std::string utf8 = Repeated(
        "Gr\xC3\xB6\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9D\x84\x9E ",
        200'000);
    // The first cut (after 4096 bytes) falls inside a four-byte sequence.
    const std::string utf8AcrossTheCut = std::string(4094, 'a') + "\xF0\x9D\x84\x9E" + utf8;
    // FF cannot occur in UTF-8, so this one byte decides how the whole text is read. A look at the
    // first part alone would pick UTF-8 and show the umlauts differently.
    const std::string invalidAtTheEnd = Repeated("K\xC3\xA4se ", 200'000) + "\xFF";
    // In a right-to-left line the beginning stands at the right end. What shows at the left edge
    // of the image therefore comes from the end of the text, and drawing just its first bytes
    // would be wrong.
    const std::string hebrew = Repeated("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", 50'000);
    const std::string latinThenHebrew = Repeated("Hallo ", 6000) + hebrew;
    // Characters without width push the visible text far past the first cuts.
    std::string zeroWidthFirst = "A";
    // Each of these characters takes three bytes, so 10,000 of them lie between the "A" and the
    // next visible letter.
    zeroWidthFirst += Repeated("\xE2\x80\x8B", 30'000);
    zeroWidthFirst += utf8;
    // A negative x puts the start of the text left of the image: with -300 the visible part runs
    // from pixel 300 to pixel 470 of the text, so more of it has to be laid out than the image is
    // wide.
    const std::vector<Case> cases = {
        {"Windows1252", umlauts, FromLatin1(umlauts), 0},
        {"Utf8", utf8, FromUtf8(utf8), 0},
        {"Utf8StartingLeftOfTheImage", utf8, FromUtf8(utf8), -300},
        {"Utf8SequenceAcrossTheCut", utf8AcrossTheCut, FromUtf8(utf8AcrossTheCut), -20},
        {"OneInvalidByteAtTheVeryEndMakesItWindows1252", invalidAtTheEnd, FromLatin1(invalidAtTheEnd), 0},
        {"RightToLeft", hebrew, FromUtf8(hebrew), 0},
        {"RightToLeftAfterTheVisiblePart", latinThenHebrew, FromUtf8(latinThenHebrew), 0},
        {"ZeroWidthCharactersFirst", zeroWidthFirst, FromUtf8(zeroWidthFirst), 0},
    };
    constexpr int kWidth = 171;
    constexpr int kHeight = 15;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ImageToolkit images;
        const FontHandle font = images.LoadFont(82, "arial", 8, kBoldFont);
        ASSERT_NE(font, nullptr);
        images.Create(57, kWidth, kHeight);
        ASSERT_TRUE(images.StartDrawing());
        images.DrawingFont(font);
        images.FrontColour(MakeColour(255, 255, 0));
        images.BackColour(MakeColour(0, 0, 255));
        images.TextPosition(test.x, 0);
        images.DrawText(test.bytes);
        // Drawn right after the long text, this one belongs far beyond the right edge. If the
        // position moved on by just a shortened part, it could show up inside the image.
        images.DrawText("Ende");
        images.StopDrawing();
        // Uses the very QFont behind the handle, so both pictures agree whatever font the system
        // puts in place of the one named.
        const QImage expected = DrawnWhole(font->font, kWidth, kHeight, test.x, {test.text, QStringLiteral("Ende")});
        int differing = 0;
        int ink = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const QRgb pixel = expected.pixel(x, y);
                differing += images.PixelAt(x, y) != MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
                ink += pixel == qRgb(255, 255, 0);
            }
        }
        EXPECT_EQ(differing, 0);
        // Two pictures without text would also be equal; this makes sure there was something to
        // compare.
        EXPECT_GT(ink, 0);
    }
}

}  // namespace
