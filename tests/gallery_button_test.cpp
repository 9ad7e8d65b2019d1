// The gallery button on a whole offscreen program: the settings on the window make the gallery,
// the status line tells the outcome in the language on screen (and again after a switch), a later
// press cancels but the second click of a double-click does not, typed targets, the button that
// opens the gallery, the note about a target among the pictures, closing the program stops a run,
// and the GUI thread stays free meanwhile.
#include "interaction_fixture.h"

#include "app/language_switch.h"
#include "app/program.h"
#include "gallery_test_support.h"
#include "interaction/gallery_button.h"
#include "system/test_gate.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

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
        // Presses a test makes one after another are separate presses, however quick, unless the
        // test sets a double-click interval of its own.
        doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        SetDoubleClickInterval(0);
    }

    void TearDown() override
    {
        SetDoubleClickInterval(doubleClickInterval);
        if (home)
            setenv("HOME", home->c_str(), 1);
    }

    static void SetDoubleClickInterval(int milliseconds)
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(milliseconds);
    }

    // The home folder the program sees, for the rest of the test.
    void SetHome(const fs::path& homeFolder)
    {
        if (!home)
            home = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", homeFolder.c_str(), 1);
    }

    // A double-click of the mouse on the gadget, as the window system delivers it: two presses and
    // releases at one place, the second press within the double-click interval.
    void DoubleClickWithTheMouse(int id)
    {
        static_cast<QTabWidget*>(Widget(gadget::kTabPanel))->setCurrentIndex(4);
        QWidget* widget = Widget(id);
        ASSERT_TRUE(widget->isVisible());
        QWindow* window = Window()->windowHandle();
        ASSERT_NE(window, nullptr);
        QTest::mouseDClick(window, Qt::LeftButton, {}, widget->mapTo(Window(), widget->rect().center()));
    }

    // count pictures of width x height in a folder of the scratch space, as a user's folder
    fs::path MakePictureFolder(int count, int width, int height)
    {
        // The picture is encoded once and the same bytes are written count times, which keeps the
        // setup short even for 300 large files.
        const fs::path pictures = scratch.Make("pictures");
        const std::vector<std::uint8_t> jpeg = gallery_test::GradientJpeg(width, height);
        // Numbering from 101 keeps three digits for the counts used here, so the order by name is
        // also the order by number: photo101 comes first and photo400 is the last of 300.
        for (int index = 1; index <= count; ++index)
            gallery_test::WriteBytes(pictures / ("photo" + std::to_string(100 + index) + ".jpg"), jpeg);
        return pictures;
    }

    void FillListFrom(const fs::path& pictures)
    {
        // The reply has to be in place before the click, because the click is what asks for the
        // folder.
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
        return PumpWhile([this] { return program.state.galleryRun.Running(); }, limit);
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
        ASSERT_TRUE(program.state.galleryRun.Running());
    }

    // Types the target into the emptied field key by key, then the loop's passes for its events.
    void TypeTarget(const std::string& text)
    {
        auto* field = static_cast<QLineEdit*>(Widget(gadget::kTargetFolderField));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromStdString(text));
        DeliverQueuedEvents();
    }

    std::string Status() const { return gadgets.GetText(gadget::kGalleryStatus); }
    static QString OpenButtonCaption()
    {
        return static_cast<QAbstractButton*>(Widget(gadget::kGalleryOpenButton))->text();
    }
    static std::string StatusTooltip() { return Widget(gadget::kGalleryStatus)->toolTip().toStdString(); }

    gallery_test::ScratchFolder scratch;
    double longestGap = 0;
    int doubleClickInterval = 0;
    std::optional<std::string> home;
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
    EXPECT_NE(Status().find(", 1 Bild nicht lesbar; Galerie in "), std::string::npos) << Status();
    EXPECT_NE(Widget(gadget::kGalleryStatus)->toolTip().indexOf(QStringLiteral("broken.jpg: beschädigt")), -1);

    // A list of which no picture can be made is no success.
    const fs::path onlyBroken = scratch.Make("only-broken");
    gallery_test::WriteBytes(onlyBroken / "broken.jpg", {0xff, 0xd8, 0xff});
    FillListFrom(onlyBroken);
    ChooseTarget(scratch.Make("web-2"));
    Click(gadget::kGalleryButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(Status(),
              "Keines der Bilder konnte aufgenommen werden (1 Bild nicht lesbar); es wurde nichts geschrieben.");
    EXPECT_TRUE(fs::is_empty(scratch.Path() / "web-2"));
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
    EXPECT_FALSE(program.state.galleryRun.HasThread());
    EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(GalleryButtonTest, DoubleClickMakesOneGalleryAndDoesNotCancelIt)
{
    FillListFrom(MakePictureFolder(40, 800, 600));
    const fs::path target = scratch.Make("web");
    ChooseTarget(target);
    SetDoubleClickInterval(400);
    DoubleClickWithTheMouse(gadget::kGalleryButton);
    const std::vector<int> delivered = DeliverQueuedEvents();
    // Both clicks reached the program as presses of the button; the second is let go.
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), gadget::kGalleryButton), 2);
    EXPECT_EQ(program.state.galleryRun.Number(), 1);
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(Status().starts_with("40 Bilder, 3 Seiten in ")) << Status();
    EXPECT_TRUE(fs::exists(target / "index.html"));
    EXPECT_EQ(program.state.galleryRun.Number(), 1);
}

TEST_F(GalleryButtonTest, TypedTargetsExpandTheHomeFolderAndRefuseRelativePaths)
{
    const fs::path homeFolder = scratch.Make("home");
    SetHome(homeFolder);
    fs::create_directory(homeFolder / "web");
    // A folder of the relative name in the working folder, where such a path would otherwise lead.
    fs::create_directory(folder.Path() / "web");
    FillListFrom(MakePictureFolder(2, 40, 30));
    struct Case {
        const char* typed;
        fs::path madeIn;  // empty: refused
    };
    const Case cases[] = {
        {"~/web", homeFolder / "web"}, {"~", homeFolder}, {"web", {}}, {"./web", {}}, {"~nobody/web", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        gadgets.SetText(gadget::kTargetFolderField, c.typed);
        Click(gadget::kGalleryButton);
        if (c.madeIn.empty()) {
            EXPECT_FALSE(program.state.galleryRun.Running());
            EXPECT_EQ(Status(),
                      "Der Zielordner \u201e" + std::string(c.typed) +
                          "\u201c ist kein voller Pfad: bitte mit / oder ~/ beginnen oder mit \u201e...\u201c "
                          "w\u00e4hlen.");
            continue;
        }
        ASSERT_TRUE(WaitForResult());
        EXPECT_TRUE(Status().ends_with("; Galerie in \u201e" + c.madeIn.string() + "\u201c")) << Status();
        EXPECT_TRUE(fs::exists(c.madeIn / "index.html"));
    }
    EXPECT_TRUE(fs::is_empty(folder.Path() / "web"));
    EXPECT_FALSE(fs::exists(folder.Path() / "~"));
}

TEST_F(GalleryButtonTest, AfterARunTheStatusNamesTheFolderAndTheOpenButtonOffersItsIndexPage)
{
    const fs::path pictures = MakePictureFolder(2, 40, 30);
    gallery_test::WriteBytes(pictures / "broken.jpg", {0xff, 0xd8, 0xff});
    FillListFrom(pictures);
    const fs::path target = scratch.Make("web");
    gadgets.SetText(gadget::kTargetFolderField, target.string());
    EXPECT_FALSE(Widget(gadget::kGalleryOpenButton)->isEnabled());
    Click(gadget::kGalleryButton);
    ASSERT_TRUE(WaitForResult());
    const std::string index = (target / "index.html").string();
    EXPECT_EQ(Status(), Status().substr(0, Status().find(';')) + "; Galerie in \u201e" + target.string() + "\u201c");
    EXPECT_EQ(StatusTooltip(),
              index + "\n\nNicht aufgenommen:\n" + (pictures / "broken.jpg").string() + ": besch\u00e4digt");
    ASSERT_TRUE(Widget(gadget::kGalleryOpenButton)->isEnabled());
    EXPECT_EQ(Widget(gadget::kGalleryOpenButton)->toolTip().toStdString(),
              "\u00d6ffnet \u201e" + index + "\u201c im Browser");

    // A run that fails later keeps the button on the gallery that was made.
    gadgets.SetText(gadget::kTargetFolderField, (scratch.Path() / "nowhere").string());
    Click(gadget::kGalleryButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(Widget(gadget::kGalleryOpenButton)->isEnabled());

    // The offscreen desktop has no browser: the status line says so, naming the page.
    Click(gadget::kGalleryOpenButton);
    EXPECT_EQ(Status(), "F\u00fcr \u201e" + index + "\u201c lie\u00df sich kein Browser starten.");

    // The same answer in the middle of a run into another folder leaves the run its own folder.
    const fs::path second = scratch.Make("web2");
    gadgets.SetText(gadget::kTargetFolderField, second.string());
    Click(gadget::kGalleryButton);
    Click(gadget::kGalleryOpenButton);
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(Status().ends_with("; Galerie in \u201e" + second.string() + "\u201c")) << Status();
    EXPECT_EQ(Widget(gadget::kGalleryOpenButton)->toolTip().toStdString(),
              "\u00d6ffnet \u201e" + (second / "index.html").string() + "\u201c im Browser");
}

TEST_F(GalleryButtonTest, ProgressSaysTheTimeLeft)
{
    FillListFrom(MakePictureFolder(300, 1600, 1200));
    ChooseTarget(scratch.Make("web"));
    const QRegularExpression withTimeLeft(
        QStringLiteral("^Bild [1-9][0-9]* von 300 \u2013 noch (unter 1 s|etwa [1-9][0-9]* (s|min))$"));
    std::vector<std::string> seen;
    Click(gadget::kGalleryButton);
    EXPECT_EQ(Status(), "Bild 0 von 300");
    while (program.state.galleryRun.Running()) {
        gadgets.WaitForEvent(5);
        if (seen.empty() || seen.back() != Status())
            seen.push_back(Status());
    }
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& text) {
        return withTimeLeft.match(QString::fromStdString(text)).hasMatch();
    })) << seen.front();
    for (const std::string& text : seen) {
        if (text.starts_with("Bild ")) {
            EXPECT_TRUE(text == "Bild 0 von 300" || text == "Bild 300 von 300" ||
                        withTimeLeft.match(QString::fromStdString(text)).hasMatch())
                << text;
        }
    }
}

TEST_F(GalleryButtonTest, LanguageSwitchSaysTheStatusAndItsTooltipAgain)
{
    const fs::path pictures = MakePictureFolder(2, 40, 30);
    gallery_test::WriteBytes(pictures / "broken.jpg", {0xff, 0xd8, 0xff});
    FillListFrom(pictures);
    const fs::path target = scratch.Make("web");
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* german;  // part of the status line, then of its tooltip
        const char* germanTooltip;
        const char* english;
        const char* englishTooltip;
    };
    const auto runInto = [&](const std::string& typed) {
        gadgets.SetText(gadget::kTargetFolderField, typed);
        Click(gadget::kGalleryButton);
        WaitForResult();
    };
    const Case cases[] = {
        {"made, one left out", [&] { runInto(target.string()); }, ", 1 Bild nicht lesbar; Galerie in \u201e",
         "broken.jpg: besch\u00e4digt", ", 1 picture could not be read; gallery in \u201c", "broken.jpg: damaged"},
        {"stopped", [&] { runInto((scratch.Path() / "nowhere").string()); }, "existiert nicht", "existiert nicht",
         "does not exist", "does not exist"},
        {"refused", [&] { runInto("galerie"); }, "ist kein voller Pfad", "ist kein voller Pfad", "is no full path",
         "is no full path"},
        {"among the pictures", [&] { TypeTarget(pictures.string()); }, "in den Ordner der Bilder",
         "in den Ordner der Bilder", "pictures' own folder", "pictures' own folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_NE(Status().find(c.german), std::string::npos) << Status();
        EXPECT_NE(StatusTooltip().find(c.germanTooltip), std::string::npos) << StatusTooltip();
        Click(gadget::kEnglishFlag);
        EXPECT_NE(Status().find(c.english), std::string::npos) << Status();
        EXPECT_NE(StatusTooltip().find(c.englishTooltip), std::string::npos) << StatusTooltip();
        EXPECT_EQ(OpenButtonCaption(), QStringLiteral("Open gallery"));
        Click(gadget::kGermanFlag);
        EXPECT_NE(Status().find(c.german), std::string::npos) << Status();
        EXPECT_EQ(OpenButtonCaption(), QStringLiteral("Galerie öffnen"));
    }
}

TEST_F(GalleryButtonTest, TargetAmongThePicturesIsNotedBeforeTheRunAndAllowed)
{
    const std::vector<std::uint8_t> jpeg = gallery_test::GradientJpeg(40, 30);
    struct Case {
        const char* name;
        const char* pictures;  // under the scratch folder
        const char* target;
        bool byFiles;       // the list from the file dialog, else from the folder dialog
        bool targetFirst;   // the target chosen before the list is filled
        const char* noted;  // the folder the note names, "" for no note
    };
    const Case cases[] = {
        {"the target is the picture folder", "a", "a", false, false, "a/"},
        {"the same, target first", "b", "b", false, true, "b/"},
        {"pictures chosen as files", "c", "c", true, false, "c/"},
        {"the pictures in the gallery's pictures/", "d/pictures", "d", false, false, "d/pictures"},
        {"the pictures in the gallery's thumbs/", "e/thumbs", "e", true, false, "e/thumbs"},
        {"another folder", "f", "g", false, false, ""},
        {"the folder above the pictures", "h/fotos", "h", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pictures = scratch.Path() / c.pictures;
        fs::create_directories(pictures);
        gallery_test::WriteBytes(pictures / "bild.jpg", jpeg);
        fs::create_directories(scratch.Path() / c.target);
        const std::string target = (scratch.Path() / c.target).string() + "/";
        gadgets.SetText(gadget::kGalleryStatus, "");
        program.state.galleryStatus = {};
        const auto fill = [&] {
            if (c.byFiles) {
                dialogs.fileReplies = {{(pictures / "bild.jpg").string()}};
                Click(gadget::kPicturesButton);
            } else {
                FillListFrom(pictures);
            }
        };
        if (!c.targetFirst)
            fill();
        ChooseTarget(target);
        if (c.targetFirst)
            fill();
        ASSERT_EQ(gadgets.CountRows(gadget::kPictureList), 1);
        if (*c.noted == '\0') {
            EXPECT_EQ(Status(), "");
            continue;
        }
        const std::string noted = (scratch.Path() / c.noted).string();
        EXPECT_EQ(Status(), "Die Galerie schreibt in den Ordner der Bilder \u201e" + noted +
                                "\u201c; die Originale bleiben unber\u00fchrt.");
        // The run is allowed and leaves the original as it was.
        Click(gadget::kGalleryButton);
        ASSERT_TRUE(WaitForResult());
        EXPECT_EQ(gallery_test::ReadText(pictures / "bild.jpg"), std::string(jpeg.begin(), jpeg.end()));
        if (std::string(c.noted).ends_with('/')) {
            EXPECT_TRUE(fs::exists(pictures / "index.html")) << Status();
        }
    }
    // With the list of the last case: the note comes when its folder is typed, and goes again once
    // the target is elsewhere.
    TypeTarget((scratch.Path() / "h/fotos").string());
    EXPECT_NE(Status().find("in den Ordner der Bilder"), std::string::npos) << Status();
    ChooseTarget(scratch.Make("elsewhere"));
    EXPECT_EQ(Status(), "");
    TypeTarget((scratch.Path() / "h/fotos").string());
    EXPECT_NE(Status().find("in den Ordner der Bilder"), std::string::npos) << Status();
}

TEST_F(GalleryButtonTest, CaptionsFallBackWhereTheLanguageFileLacksThem)
{
    folder.Write("english.dat", "lang1=Basic settings\r\nlang5=Create gallery\r\n");
    Click(gadget::kEnglishFlag);
    EXPECT_EQ(gadgets.GetText(gadget::kGalleryButton), "Create gallery");
    // "Galerie machen" differs from the usual German caption, so it can come only from the
    // Galerie1 line. The English file above has no such line and still gives a caption.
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
    // The entries count from 0. In the last row the original size is chosen, so its picture size
    // is not compared.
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
    // The loop moved only the two lists of sizes, so the grid, the captions and the navigation
    // still have their values from the start.
    EXPECT_EQ(start.columns, 4);
    EXPECT_EQ(start.rows, 4);
    EXPECT_FALSE(start.captions);
    EXPECT_TRUE(start.navigationOnTop);
    EXPECT_EQ(start.background.red, 255);
    EXPECT_EQ(start.text.red, 0);
}

}  // namespace
