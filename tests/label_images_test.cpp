// The pictures of text: the fonts, the 30 label images read pixel by pixel, DrawTextBlock's line
// layout and the credits image.
#include "program_fixture.h"

#include "app/numbers.h"
#include "app/skin.h"
#include "toolkit/qt/native_image.h"
#include "window/label_images.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QScreen>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Reads pictures of text back pixel by pixel and compares them with cells measured from the same
// fonts. A test writes its data files first and then calls Start, or it only loads the fonts.
// images.Handle then picks the picture that Width, Height and PixelAt report on. The label tests
// sort pixels into text cell, box and the rest through Read, or compare them with a picture
// painted by QPainter. The text block tests draw on a canvas of their own, which must be closed
// with StopDrawing before it is read.
constexpr platform::ColourValue kBlack = 0;
constexpr platform::ColourValue kWhite = platform::MakeColour(255, 255, 255);
// The background expected when the skin file sets no other.
// LabelsShowExactlyTheirWholeCaptionsShortOrLong repeats it as QColor(112, 166, 248), so both must
// change together.
constexpr platform::ColourValue kDefaultBackground = platform::MakeColour(112, 166, 248);
// A text colour that black margins cannot be mistaken for.
constexpr platform::ColourValue kRedText = platform::MakeColour(255, 0, 0);
// Sets only this one value, so the background is still expected to be kDefaultBackground.
constexpr const char* kRedTextSkin = "schrot=255\n";

// caption is the index into the German or English caption table, and german picks the table. The
// box may be wider than the image, which then clips it.
struct ExpectedLabel {
    int image;
    int width, height;
    int caption;
    bool german;
    int boxWidth, boxHeight;  // 0 x 0: no box
};

// Captions 1 to 15 come in pairs, German before English: the German image is 49 + 2 * (caption -
// 1), so caption 13 has images 73 and 74. Boxes begin with caption 13.
constexpr auto kExpectedLabels = std::to_array<ExpectedLabel>({
    {49, 47, 14, 1, true, 0, 0},      {50, 57, 14, 1, false, 0, 0},     {51, 63, 14, 2, true, 0, 0},
    {52, 68, 14, 2, false, 0, 0},     {53, 80, 14, 3, true, 0, 0},      {54, 66, 14, 3, false, 0, 0},
    {55, 68, 14, 4, true, 0, 0},      {56, 46, 14, 4, false, 0, 0},     {57, 171, 15, 5, true, 0, 0},
    {58, 135, 15, 5, false, 0, 0},    {59, 89, 14, 6, true, 0, 0},      {60, 67, 14, 6, false, 0, 0},
    {61, 156, 14, 7, true, 0, 0},     {62, 146, 14, 7, false, 0, 0},    {63, 98, 14, 8, true, 0, 0},
    {64, 103, 14, 8, false, 0, 0},    {65, 68, 14, 9, true, 0, 0},      {66, 61, 14, 9, false, 0, 0},
    {67, 56, 14, 10, true, 0, 0},     {68, 69, 14, 10, false, 0, 0},    {69, 75, 14, 11, true, 0, 0},
    {70, 69, 14, 11, false, 0, 0},    {71, 150, 14, 12, true, 0, 0},    {72, 128, 14, 12, false, 0, 0},
    {73, 110, 15, 13, true, 150, 14}, {74, 80, 15, 13, false, 110, 14}, {75, 36, 15, 14, true, 86, 15},
    {76, 36, 14, 14, false, 110, 14}, {77, 43, 15, 15, true, 86, 15},   {78, 40, 14, 15, false, 110, 14},
});

// The last character of a text may reach one pixel past the text's width (a bold "W" or "r" does):
// that column may carry a little of the text's ink, though never the cell's background.
bool IsGlyphOverhang(const QRect& cell, int x, int y, platform::ColourValue pixel, platform::ColourValue background)
{
    // QRect::right() is the last column inside, so a cell 47 wide at 0 has right() 46 and its
    // overhang in column 47. An empty cell is ruled out first, because with width 0 right() is -1
    // and column 0 would pass for overhang.
    return !cell.isEmpty() && x == cell.right() + 1 && y >= cell.top() && y <= cell.bottom() && pixel != background;
}

// What one label image holds, counted over all its pixels.
struct LabelPixels {
    // Smoothed glyph edges match neither pure colour, so this count and backgroundInCell need not
    // add up to the cell's area.
    int textColour = 0;        // pixels of exactly the text colour inside the text cell
    int backgroundInCell = 0;  // pixels of exactly the background colour inside the text cell
    int blackInCell = 0;       // must stay 0: the cell is painted
    int wrongInBox = 0;        // box pixels outside the cell that are not the background colour
    int wrongOutside = 0;      // pixels outside cell and box that are not black (overhang apart)
    // Counted over the whole image, cell and box included, so 0 means that no black is left
    // anywhere.
    int black = 0;
    bool blackBottomRow = true;
};

class LabelImagesTest : public ProgramFixture {
protected:
    // Dereferences the font's handle, so the fonts must be loaded before the call.
    int LineHeight(int font) { return QFontMetrics(images.Font(font)->font).height(); }

    int TextWidth(int font, const std::string& text)
    {
        // images.TextWidth takes no font and measures in the one set here. The font stays set
        // afterwards, so a test that draws next must not count on an earlier choice.
        images.DrawingFont(images.Font(font));
        return images.TextWidth(text);
    }

    std::string Caption(const ExpectedLabel& label) const
    {
        return label.german ? program.state.captionsGerman[label.caption]
                            : program.state.captionsEnglish[label.caption];
    }

    // Classifies every pixel of the current image: inside the text cell (the text's width by the
    // line height at the top left), inside the box, or elsewhere.
    LabelPixels Read(int width, int height, const QRect& cell, const QRect& box, platform::ColourValue text,
                     platform::ColourValue background)
    {
        // Works on whichever image is current, so the caller must have called images.Handle for
        // it. Width and height must be that image's own.
        LabelPixels pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const platform::ColourValue pixel = images.PixelAt(x, y);
                pixels.black += pixel == kBlack;
                if (y == height - 1 && pixel != kBlack)
                    pixels.blackBottomRow = false;
                // The cell is tested before the box because both start at the top left and
                // overlap; the other way round, the text's own pixels would count as wrong in the
                // box. Overhang is forgiven only outside the box: within it, each pixel beside the
                // cell must be exactly the background.
                if (cell.contains(x, y)) {
                    pixels.textColour += pixel == text;
                    pixels.backgroundInCell += pixel == background;
                    pixels.blackInCell += pixel == kBlack;
                } else if (box.contains(x, y)) {
                    pixels.wrongInBox += pixel != background;
                } else if (!IsGlyphOverhang(cell, x, y, pixel, background)) {
                    pixels.wrongOutside += pixel != kBlack;
                }
            }
        }
        return pixels;
    }
};

TEST_F(LabelImagesTest, FontsAreBoldArialAtTheirCharacterHeights)
{
    window::LoadFonts(program);
    struct Font {
        int id;
        int points;
    };
    constexpr std::array<Font, 3> kFonts = {{{82, 8}, {83, 10}, {84, 11}}};
    // Taken from the screen the test runs on, so the expected pixel sizes follow its resolution.
    const double dotsPerInch = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    for (const Font& font : kFonts) {
        SCOPED_TRACE("font " + std::to_string(font.id));
        const platform::FontHandle handle = images.Font(font.id);
        ASSERT_NE(handle, nullptr);
        // A point is 1/72 inch. At 96 dots per inch, 8, 10 and 11 points give 10.67, 13.33 and
        // 14.67, rounded to 11, 13 and 15 pixels.
        EXPECT_EQ(handle->font.pixelSize(), std::lround(font.points * dotsPerInch / 72.0));
        EXPECT_EQ(handle->font.weight(), QFont::Bold);
        EXPECT_FALSE(handle->font.italic());
        EXPECT_FALSE(handle->font.underline());
        // QFont::family() returns the name that was asked for, not the font the system found, so
        // this holds without Arial installed too. The comparison is case-sensitive.
        EXPECT_EQ(handle->font.family(), QStringLiteral("arial"));
    }
    // An id without a font gives a null handle; DrawTextBlock is tested with this same id below.
    EXPECT_EQ(images.Font(0), nullptr);
}

TEST_F(LabelImagesTest, EveryLabelShowsItsTextInItsCellAndBlackBeyond)
{
    folder.CopyShippedDataFiles();
    // Written after the copy, so that this skin stands whatever the copy put there, and before
    // Start.
    folder.Write("skin.ini", kRedTextSkin);
    Start();
    const int lineHeight = LineHeight(app::font::kLabels);
    for (const ExpectedLabel& label : kExpectedLabels) {
        SCOPED_TRACE("image " + std::to_string(label.image));
        const std::string caption = Caption(label);
        // An empty caption would give a cell of no width, and the counts inside it would say
        // nothing.
        ASSERT_FALSE(caption.empty());
        const QRect cell(0, 0, TextWidth(app::font::kLabels, caption), lineHeight);
        images.Handle(label.image);
        ASSERT_EQ(images.Width(), label.width);
        ASSERT_EQ(images.Height(), label.height);

        const LabelPixels pixels = Read(label.width, label.height, cell, QRect(0, 0, label.boxWidth, label.boxHeight),
                                        kRedText, kDefaultBackground);
        EXPECT_GT(pixels.textColour, 0);
        EXPECT_GT(pixels.backgroundInCell, 0);
        EXPECT_EQ(pixels.blackInCell, 0);
        EXPECT_EQ(pixels.wrongInBox, 0);
        EXPECT_EQ(pixels.wrongOutside, 0);
        // Boxes differ in how much they cover. Images 73 and 74 are 15 rows high with a box of 14,
        // so row 14 stays black. From 75 on the box is at least as large as the image: 86 x 15
        // over 36 x 15 for image 75, which leaves no black pixel.
        if (label.boxWidth == 0) {
            // Every label without a box is taller than the line and wider than its shipped text.
            EXPECT_LT(lineHeight, label.height);
            EXPECT_LT(cell.width(), label.width);
            EXPECT_TRUE(pixels.blackBottomRow);
        } else if (label.image <= 74) {
            EXPECT_TRUE(pixels.blackBottomRow);
        } else {
            EXPECT_EQ(pixels.black, 0);
        }
    }
}

TEST_F(LabelImagesTest, MissingCaptionsLeaveLabelsBlackOrInTheirBoxColour)
{
    folder.Write("skin.ini", kRedTextSkin);
    Start();
    for (const ExpectedLabel& label : kExpectedLabels) {
        SCOPED_TRACE("image " + std::to_string(label.image));
        images.Handle(label.image);
        ASSERT_EQ(images.Width(), label.width);
        ASSERT_EQ(images.Height(), label.height);
        // With an empty cell each pixel belongs to the box or to the outside, so any stray text
        // shows up as wrong. A label with a 0 x 0 box must be black throughout.
        const LabelPixels pixels = Read(label.width, label.height, QRect(),
                                        QRect(0, 0, label.boxWidth, label.boxHeight), kRedText, kDefaultBackground);
        EXPECT_EQ(pixels.wrongInBox, 0);
        EXPECT_EQ(pixels.wrongOutside, 0);
    }
}

TEST_F(LabelImagesTest, CaptionLongerThanItsImageIsCutAtTheRightEdge)
{
    // The only caption in this test, far wider than the 47 pixels of its label.
    folder.Write("deutsch.dat", "Bildtext1=Eine viel zu lange Beschriftung\n");
    Start();
    images.Handle(app::image::GermanLabel(1));
    ASSERT_EQ(images.Width(), 47);
    ASSERT_EQ(images.Height(), 14);
    const int lineHeight = LineHeight(app::font::kLabels);
    for (int y = 0; y < 14; ++y) {
        // Column 46 is the last of 47. The cut text's cell must reach it in each row of the line
        // and leave the rows below black: with a line height of 13, rows 0 to 12 are coloured and
        // row 13 is black.
        EXPECT_EQ(images.PixelAt(46, y) == kBlack, y >= lineHeight) << "row " << y;
    }
}

// The label as drawn with its whole caption: black, the box, then the text's cell for the text's
// full width and the text, in the skin's colours, all clipped by the label.
QImage LabelDrawnWhole(const ExpectedLabel& label, const QFont& font, const QString& caption, QColor text,
                       QColor background)
{
    QImage image(label.width, label.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // A label without a box passes 0 x 0 here, which paints nothing. The order matters: the cell
    // goes over the box, and the text over both.
    painter.fillRect(QRect(0, 0, label.boxWidth, label.boxHeight), background);
    const QFontMetrics metrics(font);
    painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(caption), metrics.height()), background);
    painter.setFont(font);
    painter.setPen(text);
    // drawText takes the baseline, not the top, so the ascent as y puts the top of the line at row
    // 0.
    painter.drawText(QPoint(0, metrics.ascent()), caption);
    return image;
}

// The German captions are the shipped ones; every English caption is repeated to over 20,000
// characters, of which only the start can show.
TEST_F(LabelImagesTest, LabelsShowExactlyTheirWholeCaptionsShortOrLong)
{
    folder.CopyShippedDataFiles();
    folder.Write("skin.ini", kRedTextSkin);
    std::string english = "; long captions\r\n";
    // One more than the captions, so that the caption number is the index; entry 0 stays empty.
    std::vector<std::string> longCaptions(21);
    for (int number = 1; number <= 20; ++number) {
        const std::string piece = "Caption " + std::to_string(number) + " \xE4 ";
        // Whole pieces are added until the length is reached: for number 1 a piece has 12
        // characters, so 1667 of them make 20,004. Each caption ends in a blank, which must
        // survive reading, as the captions are compared in full below.
        while (longCaptions[number].size() < 20'000)
            longCaptions[number] += piece;
        english += "Bildtext" + std::to_string(number) + "=" + longCaptions[number] + "\r\n";
    }
    folder.Write("english.dat", english);
    Start();
    const QFont font = images.Font(app::font::kLabels)->font;
    for (const ExpectedLabel& label : kExpectedLabels) {
        SCOPED_TRACE("image " + std::to_string(label.image));
        const std::string caption = Caption(label);
        if (!label.german) {
            ASSERT_EQ(caption, longCaptions[label.caption]);
        }
        // The shipped files are Windows-1252, as is every long caption with its "\xE4".
        const QString shown = QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
        const QImage expected = LabelDrawnWhole(label, font, shown, QColor(255, 0, 0), QColor(112, 166, 248));
        images.Handle(label.image);
        ASSERT_EQ(images.Width(), label.width);
        ASSERT_EQ(images.Height(), label.height);
        int differing = 0;
        for (int y = 0; y < label.height; ++y) {
            for (int x = 0; x < label.width; ++x) {
                const QRgb pixel = expected.pixel(x, y);
                // The colour is rebuilt from its channels because QRgb and ColourValue need not
                // order them alike. Differences are counted, so a bad label fails once and not at
                // each pixel.
                differing += images.PixelAt(x, y) != platform::MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(TextBlockLineStep, IsTwiceTheAverageCharacterWidthRoundedDown)
{
    struct Case {
        int width, characters, step;
    };
    // The width is doubled before the division: 40 px over 7 characters is 80 / 7 = 11, whereas
    // rounding the average first would give 5 * 2 = 10. 38 px gives 76 / 7 = 10, and a width of 0
    // gives a step of 0.
    constexpr std::array<Case, 5> kCases = {{{110, 20, 11}, {40, 7, 11}, {39, 7, 11}, {38, 7, 10}, {0, 5, 0}}};
    for (const Case& each : kCases) {
        SCOPED_TRACE(std::to_string(each.width) + " px, " + std::to_string(each.characters) + " characters");
        EXPECT_EQ(window::TextBlockLineStep(each.width, each.characters), each.step);
    }
}

class TextBlockTest : public LabelImagesTest {
protected:
    static constexpr platform::ImageId kCanvas = 200;

    // The fonts are all that DrawTextBlock needs here, so these tests write no data files and do
    // not call Start.
    void SetUp() override { window::LoadFonts(program); }

    // Leaves the drawing open in red on white. The test draws, then calls StopDrawing and
    // Handle(kCanvas) before it reads pixels. Untouched canvas is expected to be black, so a
    // painted white cell stands out from it.
    void StartCanvas(int width, int height)
    {
        images.Create(kCanvas, width, height);
        ASSERT_TRUE(images.StartDrawing());
        images.FrontColour(kRedText);
        images.BackColour(kWhite);
        images.DrawingMode(0);
    }
};

TEST_F(TextBlockTest, NoFontOrNoTextDrawsNothingAndReturnsZero)
{
    StartCanvas(80, 40);
    // A valid font is set on purpose: the call with font 0 must still draw nothing, so the font
    // argument decides and not the font set before.
    images.DrawingFont(images.Font(app::font::kCredits));
    EXPECT_EQ(window::DrawTextBlock(program, 0, 0, 0, "WW\nWW"), 0);
    EXPECT_EQ(window::DrawTextBlock(program, app::font::kCredits, 0, 0, ""), 0);
    images.StopDrawing();
    images.Handle(kCanvas);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(images.PixelAt(x, y), kBlack) << x << ", " << y;
    }
}

TEST_F(TextBlockTest, LinesFollowEachOtherByTheLineStepEmptyOnesIncluded)
{
    constexpr int kFont = app::font::kContact;
    constexpr int kLeft = 5;
    constexpr int kTop = 3;
    // One line, an empty line in the middle, lines of unequal length, and an empty first line.
    const std::vector<std::string> kTexts = {"WWWW", "WWWW\n\nWWWW", "WW\nWWWW\nW", "\nWW"};
    const int lineHeight = LineHeight(kFont);
    for (const std::string& text : kTexts) {
        SCOPED_TRACE("text \"" + text + "\"");
        // The step comes from the whole text, with its line breaks counted as characters:
        // "WW\nWWWW\nW" has 9, so the step is twice its width divided by 9.
        const int step = window::TextBlockLineStep(TextWidth(kFont, text), static_cast<int>(text.size()));
        // Lines far enough apart that a line drawn at the wrong place shows.
        ASSERT_GE(step, lineHeight);
        std::vector<QRect> cells;
        std::size_t start = 0;
        // Splits the text at its line breaks. An empty line adds no cell but still raises line:
        // "WWWW\n\nWWWW" gives cells at kTop and kTop + 2 * step.
        for (int line = 0;; ++line) {
            const std::size_t end = text.find('\n', start);
            const std::string current = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!current.empty())
                cells.emplace_back(kLeft, kTop + line * step, TextWidth(kFont, current), lineHeight);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        const int width = kLeft + TextWidth(kFont, "WWWW") + 10;
        // The texts have at most three lines, so the last starts at 2 * step. The third step
        // leaves room in which a line placed too low would still be seen.
        const int height = kTop + 3 * step + lineHeight + 5;
        StartCanvas(width, height);
        EXPECT_EQ(window::DrawTextBlock(program, kFont, kLeft, kTop, text), 1);
        images.StopDrawing();
        images.Handle(kCanvas);
        int wrong = 0;
        int textPixels = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const platform::ColourValue pixel = images.PixelAt(x, y);
                bool inCell = false;
                bool overhang = false;
                for (const QRect& cell : cells) {
                    inCell = inCell || cell.contains(x, y);
                    overhang = overhang || IsGlyphOverhang(cell, x, y, pixel, kWhite);
                }
                // Inside a cell only black is wrong, since text and background mix there. Outside,
                // anything but black is wrong unless it is overhang; pure white never passes as
                // overhang, so a cell painted too wide is caught.
                wrong += inCell ? pixel == kBlack : (pixel != kBlack && !overhang);
                textPixels += pixel == kRedText;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(textPixels, 0);
    }
}

TEST_F(LabelImagesTest, CreditsImageIsBlackTextOnTheSkinBackground)
{
    StartWithShippedData();
    images.Handle(app::image::kCredits);
    ASSERT_EQ(images.Width(), 200);
    ASSERT_EQ(images.Height(), 390);
    std::array<bool, 390> rowHasText{};
    int background = 0;
    for (int y = 0; y < 390; ++y) {
        for (int x = 0; x < 200; ++x) {
            const platform::ColourValue pixel = images.PixelAt(x, y);
            // Any pixel that is not exactly the background marks its row, so faint glyph edges
            // count as text too.
            rowHasText[static_cast<std::size_t>(y)] =
                rowHasText[static_cast<std::size_t>(y)] || pixel != kDefaultBackground;
            background += pixel == kDefaultBackground;
        }
    }
    EXPECT_GT(background, 0);
    // The range excludes its end, so neighbouring blocks can share a boundary: (0, 40) and (40, 40
    // + creditsLine) both leave row 40 to the second.
    const auto anyTextIn = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            if (rowHasText[static_cast<std::size_t>(y)])
                return true;
        }
        return false;
    };
    const int creditsLine = LineHeight(app::font::kCredits);
    const int contactLine = LineHeight(app::font::kContact);
    EXPECT_TRUE(anyTextIn(0, 40));                   // the first block, three lines
    EXPECT_TRUE(anyTextIn(40, 40 + creditsLine));    // the first line of hyphens
    EXPECT_FALSE(anyTextIn(40 + creditsLine, 185));  // nothing between the two lines of hyphens
    EXPECT_TRUE(anyTextIn(185, 185 + creditsLine));  // the second line of hyphens
    EXPECT_FALSE(anyTextIn(185 + creditsLine, 205));
    EXPECT_TRUE(anyTextIn(205, 205 + contactLine));  // the contact lines
    EXPECT_FALSE(anyTextIn(300, 390));               // below them: background only
    // The row checks accept any colour other than the background; this count makes sure that the
    // text is really black.
    int blackInFirstBlock = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x)
            blackInFirstBlock += images.PixelAt(x, y) == kBlack;
    }
    EXPECT_GT(blackInFirstBlock, 0);
}

}  // namespace

// The labels of the tab "Design": each as wide as its text (from the language file, or built in
// where the file lacks the key), all in the skin's colours with no black left.
TEST_F(LabelImagesTest, DesignLabelsAreTheirTextsInTheSkinColours)
{
    folder.CopyShippedDataFiles();
    folder.Write("skin.ini", kRedTextSkin);
    // Holds a single key, so English label 2 must show this text while labels 1 and 3 fall back to
    // their built-in ones.
    folder.Write("english.dat", "Design2=Date from file\n");
    Start();
    struct Expected {
        platform::ImageId image;
        const char* text;
    };
    const Expected expected[] = {
        {app::image::GermanDesignLabel(1), "Bildseiten"},
        {app::image::GermanDesignLabel(4), "Original zum Herunterladen"},
        {app::image::EnglishDesignLabel(1), "Picture pages"},
        {app::image::EnglishDesignLabel(2), "Date from file"},
        {app::image::EnglishDesignLabel(3), "Show the description"},
    };
    for (const Expected& label : expected) {
        SCOPED_TRACE(label.text);
        // The image must be exactly this wide, so unlike the numbered labels it has no column to
        // spare for overhang.
        const int width = TextWidth(app::font::kLabels, label.text);
        images.Handle(label.image);
        ASSERT_EQ(images.Width(), width);
        ASSERT_EQ(images.Height(), window::kDesignLabelHeight);
        // The box is the whole image, so no pixel lies outside it and wrongOutside needs no check.
        // Rows below the text line must have the background colour.
        const LabelPixels pixels =
            Read(width, window::kDesignLabelHeight, QRect(0, 0, width, LineHeight(app::font::kLabels)),
                 QRect(0, 0, width, window::kDesignLabelHeight), kRedText, kDefaultBackground);
        EXPECT_GT(pixels.textColour, 0);
        EXPECT_EQ(pixels.black, 0);
        EXPECT_EQ(pixels.wrongInBox, 0);
    }
}
