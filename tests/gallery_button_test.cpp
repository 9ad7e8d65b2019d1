// The gallery button on a whole offscreen program: the settings on the window make the gallery,
// the status line tells the outcome in the language on screen, a second press cancels, closing the
// program stops a run, and the GUI thread stays free meanwhile.
#include "interaction_fixture.h"

#include "app/language_switch.h"
#include "app/program.h"
#include "gallery_test_support.h"
#include "interaction/gallery_button.h"
#include "platform/test_gate.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <chrono>

namespace {

namespace gadget = app::gadget;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class GalleryButtonTest : public InteractionFixture {
protected:
    void SetUp() override
    {
        StartWithShippedData();
        QCursor::setPos(0, 0);
    }

    // count pictures of width x height in a folder of the scratch space, as a user's folder
    fs::path MakePictureFolder(int count, int width, int height)
    {
        const fs::path pictures = scratch.Make("pictures");
        const std::vector<std::uint8_t> jpeg = gallery_test::GradientJpeg(width, height);
        for (int index = 1; index <= count; ++index)
            gallery_test::WriteBytes(pictures / ("photo" + std::to_string(100 + index) + ".jpg"), jpeg);
        return pictures;
    }

    void FillListFrom(const fs::path& pictures)
    {
        dialogs.folderReplies = {pictures.string()};
        Click(gadget::kFolderButton);
    }

    void ChooseTarget(const fs::path& target)
    {
        dialogs.folderReplies = {target.string()};
        Click(gadget::kTargetFolderButton);
    }

    // Lets posted work run until the run's result is shown; the longest wait between two passes of
    // the GUI thread's event processing goes to longestGap.
    bool WaitForResult(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return PumpWhile([this] { return program.state.galleryRunning; }, limit);
    }

    // Lets posted work run while the condition holds; false when it still holds at the limit.
    template <typename Condition>
    bool PumpWhile(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        const auto start = Clock::now();
        auto last = start;
        while (condition() && Clock::now() - start < limit) {
            gadgets.WaitForEvent(5);
            const auto now = Clock::now();
            longestGap = std::max(longestGap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        return !condition();
    }

    // Presses the button with the run held at the gate after its first pictures, and lets the GUI
    // thread work until a worker is there: the run is then surely still going.
    void StartHeldRun(platform::TestGateHold& hold)
    {
        Click(gadget::kGalleryButton);
        ASSERT_TRUE(PumpWhile([&hold] { return !hold.WaitForArrivals(1, std::chrono::seconds(0)); }))
            << "no picture of the run was made";
        ASSERT_TRUE(program.state.galleryRunning);
    }

    std::string Status() const { return gadgets.GetText(gadget::kGalleryStatus); }

    gallery_test::ScratchFolder scratch;
    double longestGap = 0;
};

TEST_F(GalleryButtonTest, SettingsOnTheWindowMakeTheGalleryInTheLanguageOnScreen)
{
    FillListFrom(MakePictureFolder(7, 400, 300));
    ASSERT_EQ(gadgets.CountRows(gadget::kPictureList), 7);
    static_cast<QLineEdit*>(Widget(gadget::kTitleField))->setText(QStringLiteral("Ferien & Meer"));
    static_cast<QPlainTextEdit*>(Widget(gadget::kDescriptionField))->setPlainText(QStringLiteral("Zeile 1\nZeile 2"));
    gadgets.SetState(gadget::kPictureSizeList, 1);    // 640 x 480
    gadgets.SetState(gadget::kThumbnailSizeList, 2);  // 100 x 75
    gadgets.SetState(gadget::kFirstSpin, 3);
    gadgets.SetState(gadget::kSecondSpin, 2);
    gadgets.SetState(gadget::kPlacementList, 1);  // navigation below
    Click(gadget::kUpperOption);                  // with file names
    dialogs.colourReplies = {platform::MakeColour(0x20, 0x30, 0x40), platform::MakeColour(0xf0, 0xe0, 0xd0)};
    Click(gadget::kFirstSwatch);
    Click(gadget::kSecondSwatch);
    const fs::path target = scratch.Make("web");
    ChooseTarget(target);
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Galerie erstellen");

    Click(gadget::kGalleryButton);
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Abbrechen");
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(Status().starts_with("7 Bilder, 2 Seiten in ")) << Status();
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Galerie erstellen");
    EXPECT_EQ(gadgets.GetState(gadget::kGalleryProgress), 7);

    const std::string index = gallery_test::ReadText(target / "index.html");
    EXPECT_NE(index.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(index.find("<h1>Ferien &amp; Meer</h1>"), std::string::npos);
    EXPECT_NE(index.find("Zeile 1<br>\nZeile 2"), std::string::npos);
    EXPECT_EQ(gallery_test::Count(index, "<img "), 6);
    EXPECT_NE(index.find("<span class=\"caption\">photo101</span>"), std::string::npos);
    EXPECT_LT(index.find("</ul>"), index.find("<nav"));
    EXPECT_EQ(gallery_test::Count(gallery_test::ReadText(target / "index-2.html"), "<img "), 1);
    const std::string style = gallery_test::ReadText(target / "style.css");
    EXPECT_NE(style.find("--back: #203040;"), std::string::npos);
    EXPECT_NE(style.find("--ink: #f0e0d0;"), std::string::npos);
    // Three columns of 100 pixels with their two gaps at most.
    EXPECT_NE(style.find("max-width: 332px;"), std::string::npos);
    const auto picture = gallery_test::DecodeFile(gallery_test::JpegOf(target / "pictures", "photo101"));
    const auto thumbnail = gallery_test::DecodeFile(gallery_test::JpegOf(target / "thumbs", "photo101"));
    EXPECT_EQ(picture.width, 400);  // smaller than 640 x 480: kept
    EXPECT_EQ(thumbnail.width, 100);
    EXPECT_EQ(thumbnail.height, 75);
    EXPECT_NE(gallery_test::ReadText(target / "pictures/photo102.html").find(">Weiter</a>"), std::string::npos);

    Click(gadget::kEnglishFlag);
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Create gallery");
    Click(gadget::kGalleryButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(Status().starts_with("7 pictures, 2 pages in ")) << Status();
    EXPECT_NE(gallery_test::ReadText(target / "index.html").find("<html lang=\"en\">"), std::string::npos);
    const std::string page = gallery_test::ReadText(target / "pictures/photo102.html");
    EXPECT_NE(page.find(">Next</a>"), std::string::npos);
    EXPECT_NE(page.find(">Previous</a>"), std::string::npos);
    EXPECT_EQ(page.find("Weiter"), std::string::npos);
}

TEST_F(GalleryButtonTest, StoppingErrorsAndLeftOutPicturesShowInTheStatusLine)
{
    const fs::path pictures = MakePictureFolder(2, 40, 30);
    gallery_test::WriteBytes(pictures / "broken.jpg", {0xff, 0xd8, 0xff});
    FillListFrom(pictures);
    gadgets.SetText(gadget::kTargetFolderField, (scratch.Path() / "nowhere").string());
    Click(gadget::kGalleryButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_NE(Status().find("existiert nicht"), std::string::npos) << Status();
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Galerie erstellen");

    ChooseTarget(scratch.Make("web"));
    Click(gadget::kGalleryButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(Status().starts_with("2 Bilder, 1 Seite in ")) << Status();
    EXPECT_TRUE(Status().ends_with(", 1 Bild nicht lesbar")) << Status();
    EXPECT_NE(Widget(gadget::kGalleryStatus)->toolTip().indexOf(QStringLiteral("broken.jpg: beschädigt")), -1);
}

TEST_F(GalleryButtonTest, SecondPressCancelsAndLeavesNothingOfTheRun)
{
    FillListFrom(MakePictureFolder(60, 1600, 1200));
    const fs::path target = scratch.Make("web");
    ChooseTarget(target);
    platform::TestGateHold hold(platform::TestGate::GalleryPicture);
    StartHeldRun(hold);
    ASSERT_EQ(gadgets.GetText(gadget::kGalleryButton), "Abbrechen");
    const auto pressed = Clock::now();
    Click(gadget::kGalleryButton);
    ASSERT_TRUE(WaitForResult());
    const double stopping = std::chrono::duration<double>(Clock::now() - pressed).count();
    // Workers still decoding give up at their next chunk; half a second holds on a loaded machine.
    EXPECT_LT(stopping, 0.5);
    EXPECT_EQ(Status(), "Abgebrochen; es wurde nichts geschrieben.");
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Galerie erstellen");
    EXPECT_TRUE(fs::is_empty(target));
    RecordProperty("cancel_seconds", std::to_string(stopping));
    RecordProperty("longest_gui_gap_ms", std::to_string(longestGap));
    // The GUI thread was never kept from its events for long while the workers ran. The bound allows
    // for a machine whose every core is busy; the benchmark of the GUI gap gives the real figure.
    EXPECT_LT(longestGap, 250.0);
}

TEST_F(GalleryButtonTest, EndingTheProgramDuringARunStopsItCleanly)
{
    FillListFrom(MakePictureFolder(60, 1600, 1200));
    const fs::path target = scratch.Make("web");
    ChooseTarget(target);
    platform::TestGateHold hold(platform::TestGate::GalleryPicture);
    StartHeldRun(hold);
    const auto start = Clock::now();
    EXPECT_THROW(app::EndProgram(program), app::ProgramEnded);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
    EXPECT_FALSE(program.state.galleryThread.joinable());
    EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(GalleryButtonTest, CaptionsFallBackWhereTheLanguageFileLacksThem)
{
    folder.Write("english.dat", "lang1=Basic settings\r\nlang5=Create gallery\r\n");
    Click(gadget::kEnglishFlag);
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Create gallery");
    folder.Write("deutsch.dat", "lang1=Grundeinstellungen\r\nGalerie1=Galerie machen\r\n");
    Click(gadget::kGermanFlag);
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Galerie machen");
}

TEST_F(GalleryButtonTest, DescriptionFollowsTheListsOfSizes)
{
    struct Case {
        int pictureEntry, thumbnailEntry;
        bool original;
        gallery::BoxSize picture, thumbnail;
    };
    const Case cases[] = {
        {0, 0, false, {400, 300}, {160, 120}}, {1, 1, false, {640, 480}, {120, 90}},
        {2, 2, false, {800, 600}, {100, 75}},  {3, 3, false, {1024, 768}, {80, 60}},
        {4, 0, true, {1024, 768}, {160, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictureEntry);
        gadgets.SetState(gadget::kPictureSizeList, c.pictureEntry);
        gadgets.SetState(gadget::kThumbnailSizeList, c.thumbnailEntry);
        const gallery::GalleryDescription description = interaction::DescribeGallery(program);
        EXPECT_EQ(description.originalSize, c.original);
        if (!c.original) {
            EXPECT_EQ(description.pictureSize.width, c.picture.width);
            EXPECT_EQ(description.pictureSize.height, c.picture.height);
        }
        EXPECT_EQ(description.thumbnailSize.width, c.thumbnail.width);
        EXPECT_EQ(description.thumbnailSize.height, c.thumbnail.height);
    }
    // At start: 4 x 4, no captions (the lower mark is chosen), navigation on top, white on black.
    const gallery::GalleryDescription start = interaction::DescribeGallery(program);
    EXPECT_EQ(start.columns, 4);
    EXPECT_EQ(start.rows, 4);
    EXPECT_FALSE(start.captions);
    EXPECT_TRUE(start.navigationOnTop);
    EXPECT_EQ(start.background.red, 255);
    EXPECT_EQ(start.text.red, 0);
}

}  // namespace
