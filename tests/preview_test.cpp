// The preview: the size and place of the picture in the preview pane for pictures of every shape,
// the pixels it shows, and what stays or empties when a row cannot be shown or none is selected.
#include "interaction_fixture.h"

#include "interaction/picture_list.h"
#include "interaction/preview.h"
#include "toolkit/gadget_toolkit.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace gadget = app::gadget;
namespace fs = std::filesystem;
using namespace std::string_literals;

struct PreviewSizeCase {
    const char* name;
    platform::PictureSize full;
    platform::PictureSize shown;
};

// Only the height decides: above 250 the picture becomes 150 high and its width is width / height
// * 150, rounded to the nearest whole number with halves going to even. 600 by 800 gives 112.5 and
// so 112, 500 by 400 gives 187.5 and so 188, 1920 by 1080 gives 266.7 and so 267. 1000 by 200 is
// low enough to keep its full width.
constexpr std::array<PreviewSizeCase, 11> kPreviewSizes = {{
    {"Landscape", {640, 480}, {200, 150}},
    {"HalfGoesDownToEven", {600, 800}, {112, 150}},
    {"HalfGoesUpToEven", {500, 400}, {188, 150}},
    {"Wide", {1920, 1080}, {267, 150}},
    {"AtTheThresholdKept", {250, 250}, {250, 250}},
    {"OneAboveTheThreshold", {251, 251}, {150, 150}},
    {"LowAndWideKept", {1000, 200}, {1000, 200}},
    // The ratio is kept in single precision: 1/300 lies just above its exact value, so 0.5 + a
    // little rounds to 1 (in double precision it would be exactly 0.5 and go to 0).
    {"RatioInSinglePrecision", {1, 300}, {1, 150}},
    {"MoreThan300TimesAsHighGivesNoWidth", {1, 301}, {0, 150}},
    {"NothingLoaded", {0, 0}, {0, 0}},
    {"Square", {800, 800}, {150, 150}},
}};

TEST(PreviewSizeTest, TallPicturesShrinkTo150HighWithTheRatioRoundedToEven)
{
    for (const PreviewSizeCase& each : kPreviewSizes) {
        SCOPED_TRACE(each.name);
        const platform::PictureSize shown = interaction::PreviewSize(each.full);
        EXPECT_EQ(shown.width, each.shown.width);
        EXPECT_EQ(shown.height, each.shown.height);
    }
}

enum class Format { Bitmap, Jpeg };

struct PlacementCase {
    const char* name;
    int width, height;
    Format format;
    platform::GadgetRect expected;  // x, y inside the pane, shown width and height
};

// The figures put the pane's centre at (125, 100). The expected corner is x = 125 - width / 2 and
// y = 100 - height / 2 in integer division: a width of 225 gives 125 - 112 = 13, a width of 267
// gives 125 - 133 = -8. A negative corner means that the picture is larger than the pane and
// reaches past it on both sides.
const std::array<PlacementCase, 15> kPlacements = {{
    {"Landscape", 640, 480, Format::Bitmap, {25, 25, 200, 150}},
    {"LargeLandscape", 1024, 768, Format::Bitmap, {25, 25, 200, 150}},
    {"PortraitHalfToEven", 600, 800, Format::Bitmap, {69, 25, 112, 150}},
    {"WideThreeByTwo", 3000, 2000, Format::Bitmap, {13, 25, 225, 150}},
    {"WiderThanThePane", 1920, 1080, Format::Bitmap, {-8, 25, 267, 150}},
    {"JustAboveTheThreshold", 251, 251, Format::Bitmap, {50, 25, 150, 150}},
    {"AtTheThresholdHigherThanThePane", 200, 250, Format::Bitmap, {25, -25, 200, 250}},
    {"UnscaledLargerThanThePane", 320, 240, Format::Bitmap, {-35, -20, 320, 240}},
    {"LowAndVeryWide", 1000, 200, Format::Bitmap, {-375, 0, 1000, 200}},
    {"OneColumnThreeHundredHigh", 1, 300, Format::Bitmap, {125, 25, 1, 150}},
    // An odd size puts the picture's centre half a pixel right of and below the pane's.
    {"OddWidthAndHeight", 101, 201, Format::Bitmap, {75, 0, 101, 201}},
    {"JpegLandscape", 640, 480, Format::Jpeg, {25, 25, 200, 150}},
    {"JpegPortrait", 600, 800, Format::Jpeg, {69, 25, 112, 150}},
    {"JpegWideThreeByTwo", 3000, 2000, Format::Jpeg, {13, 25, 225, 150}},
    {"JpegWiderThanThePane", 1920, 1080, Format::Jpeg, {-8, 25, 267, 150}},
}};

// The tests follow one path: write files into `pictures`, put them in the list through a scripted
// dialog reply, select a row, ask for the preview and wait for it, then read the gadget's geometry
// and the image slot. Helpers that assert return void, as the fatal assertions require.
class PreviewTest : public InteractionFixture {
protected:
    void SetUp() override
    {
        StartWithShippedData();
        pictures = folder.Path() / "pictures";
        fs::create_directories(pictures);
    }

    // A picture file of the given size, its left half in `left` and its right half in `right`.
    std::string WritePicture(const std::string& name, int width, int height, Format format,
                             QColor left = QColor(200, 40, 90), QColor right = QColor(20, 180, 60))
    {
        QImage picture(width, height, QImage::Format_RGB32);
        // The whole picture gets the right colour first, then the left half is painted over it.
        // With an odd width the middle column keeps the right colour, and a picture one pixel wide
        // has no left colour at all, since 1 / 2 is 0.
        picture.fill(right);
        QPainter painter(&picture);
        painter.fillRect(0, 0, width / 2, height, left);
        painter.end();
        const std::string path = PathText(pictures / name);
        EXPECT_TRUE(picture.save(QString::fromStdString(path), format == Format::Jpeg ? "JPEG" : "BMP")) << path;
        return path;
    }

    void ListFiles(const std::vector<std::string>& paths)
    {
        dialogs.fileReplies = {paths};
        interaction::PickFiles(program);
        ASSERT_EQ(gadgets.CountRows(gadget::kPictureList), static_cast<int>(paths.size()));
    }

    void Preview(int row)
    {
        gadgets.SetState(gadget::kPictureList, row);
        interaction::ShowPreview(program);
        // ShowPreview only asks for the picture; the pane changes once FinishPreview has let the
        // result in. It also returns true for a picture that could not be decoded, since that
        // result is delivered too and empties the pane.
        ASSERT_TRUE(FinishPreview());
    }

    // Lists a good picture and previews it, so that a test can see the preview go or stay.
    void ShowGoodPreview()
    {
        ListFiles({WritePicture("good.bmp", 640, 480, Format::Bitmap)});
        Preview(0);
        ASSERT_EQ(gadgets.Geometry(gadget::kPreviewPicture).width, 200);
    }

    static void ExpectRect(const platform::GadgetRect& actual, const platform::GadgetRect& expected)
    {
        EXPECT_EQ(actual.x, expected.x);
        EXPECT_EQ(actual.y, expected.y);
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
    }

    // An empty pane still has its picture gadget, now 0 by 0 at the pane's centre (125, 100). The
    // image slot must be empty as well, and no message may have been shown.
    void ExpectEmptyPane()
    {
        ASSERT_TRUE(gadgets.Exists(gadget::kPreviewPicture));
        ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), {125, 100, 0, 0});
        EXPECT_EQ(images.Handle(app::image::kPreview), nullptr);
        EXPECT_TRUE(dialogs.messages.empty());
    }

    fs::path pictures;
};

TEST_F(PreviewTest, PictureIsShownAtItsPreviewSizeCentredInThePane)
{
    std::vector<std::string> paths;
    for (const PlacementCase& each : kPlacements) {
        paths.push_back(WritePicture(std::string(each.name) + (each.format == Format::Jpeg ? ".jpg" : ".bmp"),
                                     each.width, each.height, each.format));
    }
    // All files are listed at once and row n is taken for placement n, so the list has to keep the
    // order of the paths. Every preview after the first also replaces the one before.
    ListFiles(paths);
    for (std::size_t row = 0; row < kPlacements.size(); ++row) {
        const PlacementCase& each = kPlacements[row];
        SCOPED_TRACE(each.name);
        Preview(static_cast<int>(row));
        ASSERT_TRUE(gadgets.Exists(gadget::kPreviewPicture));
        EXPECT_TRUE(Widget(gadget::kPreviewPane)->isAncestorOf(Widget(gadget::kPreviewPicture)));
        ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), each.expected);
        ASSERT_NE(images.Handle(app::image::kPreview), nullptr);
        // The slot holds the picture at its shown size, not at the size of the file: 200 by 150
        // for a file of 640 by 480.
        EXPECT_EQ(images.Width(), each.expected.width);
        EXPECT_EQ(images.Height(), each.expected.height);
    }
}

TEST_F(PreviewTest, PaneShowsThePicturesOwnPixels)
{
    const QColor left(200, 40, 90);
    const QColor right(20, 180, 60);
    ListFiles({WritePicture("halves.bmp", 640, 480, Format::Bitmap, left, right)});
    Preview(0);
    QWidget* picture = Widget(gadget::kPreviewPicture);
    QWidget* pane = Widget(gadget::kPreviewPane);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(pane->isAncestorOf(picture));
    const auto paneColour = [&](int x, int y) {
        // Picture coordinates are turned into pane coordinates, so the colour is read from what
        // the pane displays. The picture sits at (25, 25), so (50, 75) in it is (75, 100) in the
        // pane.
        const QPoint at = picture->mapTo(pane, QPoint(x, y));
        return PixelOf(gadget::kPreviewPane, at.x(), at.y());
    };
    // Shown 200 wide, the colours meet at column 100; columns 50 and 150 lie well away from that
    // edge, where scaling could mix them. The exact comparison needs a bitmap, since JPEG could
    // shift the colours slightly.
    EXPECT_EQ(paneColour(50, 75), platform::MakeColour(left.red(), left.green(), left.blue()));
    EXPECT_EQ(paneColour(150, 75), platform::MakeColour(right.red(), right.green(), right.blue()));
    // Above the picture the pane shows its own background.
    const platform::ColourValue above = paneColour(50, -10);
    EXPECT_NE(above, platform::MakeColour(left.red(), left.green(), left.blue()));
    EXPECT_NE(above, -1);
}

TEST_F(PreviewTest, RowsThatCannotBeShownEmptyThePaneWithoutAMessage)
{
    struct Case {
        const char* name;
        std::function<void()> listAndSelect;
    };
    const std::vector<Case> cases = {
        {"PngIsNotDecoded",
         [this] {
             const std::string path = PathText(pictures / "picture.png");
             QImage png(64, 48, QImage::Format_RGB32);
             png.fill(Qt::blue);
             // A whole, readable file, so the pane empties because of the format and not because
             // of damage.
             ASSERT_TRUE(png.save(QString::fromStdString(path), "PNG"));
             ListFiles({path});
         }},
        {"DamagedJpeg",
         [this] {
             const fs::path path = pictures / "damaged.jpg";
             // The s suffix makes this a std::string of full length; a plain literal would be
             // written only up to its first zero byte.
             std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01garbage"s;
             ListFiles({PathText(path)});
         }},
        {"FileGoneAfterListing",
         [this] {
             const std::string path = WritePicture("gone.bmp", 64, 48, Format::Bitmap);
             ListFiles({path});
             fs::remove(path);
         }},
        {"FolderNamedLikeAJpeg",
         [this] {
             const fs::path only = pictures / "only-a-folder";
             // A folder, not a file: it gets a row because of its name, and the failure only comes
             // when the row is previewed.
             fs::create_directories(only / "x.jpg");
             dialogs.folderReplies = {PathText(only)};
             interaction::PickFolder(program);
             ASSERT_EQ(gadgets.GetCell(gadget::kPictureList, 0, 0), "x.jpg");
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Every case starts from a picture on show, because a pane that was empty already would
        // prove nothing.
        ShowGoodPreview();
        each.listAndSelect();
        Preview(0);
        ExpectEmptyPane();
    }
}

TEST_F(PreviewTest, PictureFarHigherThanWideShowsNothingOrASliver)
{
    // Both widths round to nothing: 1 / 301 * 150 is about 0.498 and 2 / 1000 * 150 is 0.3.
    ListFiles({WritePicture("needle.bmp", 1, 301, Format::Bitmap), WritePicture("pole.bmp", 2, 1000, Format::Bitmap)});
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        Preview(row);
        ASSERT_TRUE(gadgets.Exists(gadget::kPreviewPicture));
        const platform::GadgetRect shown = gadgets.Geometry(gadget::kPreviewPicture);
        EXPECT_LE(shown.width, 1);
        // With no width the height has no visible effect, so both 0 and the preview height of 150
        // are accepted.
        EXPECT_TRUE(shown.height == 0 || shown.height == 150) << shown.height;
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(PreviewTest, NoSelectedRowOrARefilledListKeepsThePreview)
{
    ShowGoodPreview();
    // The QPointer turns null when the widget is deleted, which tells a kept gadget from one made
    // anew; a plain pointer could not show that.
    const QPointer<QWidget> shown = Widget(gadget::kPreviewPicture);
    const QImage before = shown->grab().toImage();

    gadgets.SetState(gadget::kPictureList, -1);
    interaction::ShowPreview(program);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(Widget(gadget::kPreviewPicture), shown.data());

    dialogs.fileReplies = {{WritePicture("other.bmp", 320, 240, Format::Bitmap)}};
    interaction::PickFiles(program);
    ASSERT_EQ(gadgets.GetCell(gadget::kPictureList, 0, 0), PathText(pictures / "other.bmp"));
    ASSERT_FALSE(shown.isNull());
    ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), {25, 25, 200, 150});
    EXPECT_EQ(shown->grab().toImage(), before);
    ASSERT_NE(images.Handle(app::image::kPreview), nullptr);
    EXPECT_EQ(images.Width(), 200);

    // The next preview replaces the gadget.
    Preview(0);
    EXPECT_TRUE(shown.isNull());
    ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), {-35, -20, 320, 240});
}

// Rows selected faster than their pictures decode: the pane goes straight to the last row's
// picture, or empties for a last row that cannot be shown; an overtaken picture is never shown.
TEST_F(PreviewTest, OfThreeRequestsInARowOnlyTheLastIsShown)
{
    struct Case {
        const char* name;
        int lastRow;
        platform::GadgetRect expected;
    };
    const std::string png = PathText(pictures / "last.png");
    QImage(64, 48, QImage::Format_RGB32).save(QString::fromStdString(png), "PNG");
    ListFiles({WritePicture("large.bmp", 4000, 3000, Format::Bitmap),
               WritePicture("middle.jpg", 1920, 1080, Format::Jpeg), WritePicture("last.bmp", 600, 800, Format::Bitmap),
               png});
    const std::vector<Case> cases = {
        {"LastIsShown", 2, {69, 25, 112, 150}},
        {"FailedLastEmptiesThePane", 3, {125, 100, 0, 0}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The middle picture is on show at first, 267 wide, so neither expected result can be
        // mistaken for a pane left unchanged.
        Preview(1);
        const QPointer<QWidget> before = Widget(gadget::kPreviewPicture);
        for (int row : {0, 1, each.lastRow}) {
            gadgets.SetState(gadget::kPictureList, row);
            interaction::ShowPreview(program);
        }
        // Until the newest picture is ready the pane keeps what it showed.
        EXPECT_FALSE(before.isNull());
        ASSERT_TRUE(FinishPreview());
        EXPECT_TRUE(before.isNull());
        ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), each.expected);
        const QPointer<QWidget> shown = Widget(gadget::kPreviewPicture);
        // No older picture follows: the loop runs on and the pane stays as it is.
        EXPECT_FALSE(FinishPreview(std::chrono::milliseconds(500)));
        EXPECT_EQ(Widget(gadget::kPreviewPicture), shown.data());
        ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), each.expected);
        if (each.expected.width == 0)
            ExpectEmptyPane();
    }
}

TEST_F(PreviewTest, FolderModeFindsTheFileThroughTheFolderAndTheRowsName)
{
    // Written in the opposite order to the rows, and with different sizes: b.bmp shows as 150 by
    // 150 and a.jpg as 200 by 150, so a row matched to the wrong file fails.
    WritePicture("b.bmp", 251, 251, Format::Bitmap);
    WritePicture("a.jpg", 640, 480, Format::Jpeg);
    dialogs.folderReplies = {PathText(pictures)};
    interaction::PickFolder(program);
    // In folder mode the cell holds the bare name, not the full path as after PickFiles, so the
    // preview has to join it to the chosen folder.
    ASSERT_EQ(gadgets.GetCell(gadget::kPictureList, 0, 0), "a.jpg");
    ASSERT_EQ(gadgets.GetCell(gadget::kPictureList, 1, 0), "b.bmp");
    Preview(1);
    ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), {50, 25, 150, 150});
    Preview(0);
    ExpectRect(gadgets.Geometry(gadget::kPreviewPicture), {25, 25, 200, 150});
}

}  // namespace
