// The tab "Programm-Einstellungen" on a whole offscreen program: every kept setting comes back at
// the next start, nothing is written while "Einstellungen merken" is off and turning it off removes
// the file, a burst of changes is written once it is over, and settings files that cannot be
// trusted or hold values out of range leave the window as it is built, with a line in the status.
#include "interaction/program_settings.h"
#include "interaction/gallery_button.h"
#include "interaction/picture_list.h"
#include "interaction_fixture.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/gadget_toolkit.h"

#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>

namespace {

namespace gadget = app::gadget;

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A second whole program in the same current folder, with a guard of its own, started up to the
// event loop on the given settings file.
struct AnotherProgram {
    explicit AnotherProgram(const std::string& settingsFile)
    {
        program.instanceName = "bildkranz-test-other-" + std::to_string(::getpid());
        program.instancePlaces = platform::InstanceLock::Places{lockFolder.Path(), "", ""};
        program.settingsFile = settingsFile;
        app::RunStartupUntilLoop(program);
    }
    ~AnotherProgram() { platform::StopThread(program.state.creditsThread); }

    std::string Status() const { return program.gadgets.GetText(gadget::kProgramSettingsStatus); }

    TempFolder lockFolder;
    ScriptedDialogs dialogs;
    platform::GadgetToolkit gadgets{dialogs};
    platform::ImageToolkit images;
    platform::ColouringKit colouring{gadgets};
    app::Program program{gadgets, images, colouring};
};

class ProgramSettingsTest : public InteractionFixture {
protected:
    std::string SettingsFile() const { return program.settingsFile; }
    std::string SettingsFolder() const { return std::filesystem::path(program.settingsFile).parent_path().string(); }

    void SetSpin(platform::GadgetId spin, int value)
    {
        gadgets.SetState(spin, value);
        interaction::Dispatch(program, spin);
    }

    void WriteSettings(const std::string& text)
    {
        std::filesystem::create_directories(SettingsFolder());
        std::ofstream(SettingsFile(), std::ios::binary) << text;
    }
};

TEST_F(ProgramSettingsTest, EveryKeptSettingComesBackAtTheNextStart)
{
    StartWithShippedData();
    const std::string pictures = folder.Path() / "pictures";
    std::filesystem::create_directory(pictures);
    std::vector<std::string> files;
    for (const char* name : {"a.jpg", "b.bmp", "c.png"}) {
        MakeFileOfSize(pictures + "/" + name, 2048);
        files.push_back(pictures + "/" + name);
    }
    dialogs.fileReplies = {files};
    Click(gadget::kPicturesButton);
    Click(gadget::kRememberSettingsMark);
    Click(gadget::kRememberListMark);
    Click(gadget::kEnglishFlag);  // before the placement, which a switch sets back to "Top"
    gadgets.SetText(gadget::kTitleField, "Sommer, See");
    gadgets.SetText(gadget::kDescriptionField, "Zeile 1\nZeile 2");
    gadgets.SetState(gadget::kPictureSizeList, 2);
    gadgets.SetState(gadget::kThumbnailSizeList, 3);
    gadgets.SetState(gadget::kPlacementList, 1);
    Click(gadget::kUpperOption);
    SetSpin(gadget::kFirstSpin, 6);
    SetSpin(gadget::kSecondSpin, 2);
    dialogs.colourReplies = {platform::MakeColour(10, 20, 30), platform::MakeColour(200, 100, 50)};
    Click(gadget::kFirstSwatch);
    Click(gadget::kSecondSwatch);
    gadgets.SetText(gadget::kTargetFolderField, "~/web/urlaub");
    SetSpin(gadget::kWorkersSpin, 1);
    SetSpin(gadget::kPictureQualitySpin, 70);
    SetSpin(gadget::kThumbnailQualitySpin, 60);
    Click(gadget::kPhotoDateMark);
    Click(gadget::kOriginalLinkMark);
    gadgets.SetText(gadget::kUploadAddressField, "sftp://anna:geheim@example.org/www/urlaub");
    gadgets.SetText(gadget::kUploadPublicField, "https://example.org/urlaub/");
    gadgets.SetText(gadget::kUploadKeyField, "~/.ssh/id_ed25519");
    gadgets.SetText(gadget::kUploadPasswordField, "nur-hier");
    interaction::WriteWaitingSettings(program);  // as the end of the program does

    const std::string text = Contents(SettingsFile());
    EXPECT_EQ(text.find("[General]\n"), 0u) << text;
    // No password, neither the field's nor one typed into the address.
    EXPECT_EQ(text.find("geheim"), std::string::npos) << text;
    EXPECT_EQ(text.find("nur-hier"), std::string::npos) << text;
    for (const char* line : {"\nremember=true\n", "\nrememberList=true\n", "\nlanguage=english\n", "\n[gallery]\n",
                             "\ntitle=\"Sommer, See\"\n", "\ncolumns=6\n", "\nbackground=#0a141e\n",
                             "\npictureQuality=70\n", "\n[list]\n", "\nfiles=3\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    AnotherProgram next(SettingsFile());
    const app::Program& restored = next.program;
    const platform::GadgetToolkit& shown = next.gadgets;
    EXPECT_EQ(restored.state.language, "english");
    EXPECT_EQ(shown.TabTitle(gadget::kTabPanel, 0), program.gadgets.TabTitle(gadget::kTabPanel, 0));
    EXPECT_EQ(shown.GetText(gadget::kTitleField), "Sommer, See");
    EXPECT_EQ(shown.GetText(gadget::kDescriptionField), "Zeile 1\nZeile 2");
    EXPECT_EQ(shown.GetState(gadget::kPictureSizeList), 2);
    EXPECT_EQ(shown.GetState(gadget::kThumbnailSizeList), 3);
    EXPECT_EQ(shown.GetState(gadget::kPlacementList), 1);
    EXPECT_EQ(restored.state.upperOptionSelected, 1);
    EXPECT_EQ(restored.state.lowerOptionSelected, 0);
    EXPECT_EQ(shown.GetText(gadget::kFirstSpin), "6");
    EXPECT_EQ(shown.GetText(gadget::kSecondSpin), "2");
    EXPECT_EQ(restored.state.backgroundColour, platform::MakeColour(10, 20, 30));
    EXPECT_EQ(restored.state.textColour, platform::MakeColour(200, 100, 50));
    EXPECT_EQ(shown.GetText(gadget::kTargetFolderField), "~/web/urlaub");
    EXPECT_EQ(shown.GetText(gadget::kWorkersSpin), "1");
    EXPECT_EQ(shown.GetText(gadget::kPictureQualitySpin), "70");
    EXPECT_EQ(shown.GetText(gadget::kThumbnailQualitySpin), "60");
    EXPECT_TRUE(restored.state.photoDateShown);
    EXPECT_FALSE(restored.state.photoDescriptionShown);
    EXPECT_TRUE(restored.state.originalLinked);
    EXPECT_EQ(shown.GetText(gadget::kUploadAddressField), "sftp://anna@example.org/www/urlaub");
    EXPECT_EQ(shown.GetText(gadget::kUploadPublicField), "https://example.org/urlaub/");
    EXPECT_EQ(shown.GetText(gadget::kUploadKeyField), "~/.ssh/id_ed25519");
    EXPECT_EQ(shown.GetText(gadget::kUploadPasswordField), "");
    EXPECT_TRUE(restored.state.rememberSettings);
    EXPECT_TRUE(restored.state.rememberList);

    const gallery::GalleryDescription description = interaction::DescribeGallery(restored);
    EXPECT_EQ(description.pictures, files);
    EXPECT_EQ(description.workers, 1);
    EXPECT_EQ(description.pictureQuality, 70);
    EXPECT_EQ(description.thumbnailQuality, 60);
    EXPECT_EQ(description.pictureSize.width, 800);
    EXPECT_EQ(description.columns, 6);
    EXPECT_FALSE(description.navigationOnTop);
    ASSERT_EQ(shown.CountRows(gadget::kPictureList), 3);
    EXPECT_EQ(shown.GetCell(gadget::kPictureList, 0, 1), "2.00");
    EXPECT_NE(next.Status().find("Settings read from"), std::string::npos) << next.Status();
}

TEST_F(ProgramSettingsTest, WhileOffNothingIsWrittenAndTurningItOffRemovesTheFile)
{
    StartWithShippedData();
    EXPECT_FALSE(program.state.rememberSettings);
    EXPECT_EQ(ShownImage(gadget::kRememberSettingsMark, {app::image::kMarkEmpty, app::image::kMarkChosen}),
              app::image::kMarkEmpty);
    auto* title = qobject_cast<QLineEdit*>(Widget(gadget::kTitleField));
    ASSERT_NE(title, nullptr);
    QTest::keyClicks(title, "Urlaub");
    DeliverQueuedEvents();
    SetSpin(gadget::kPictureQualitySpin, 90);
    interaction::WriteWaitingSettings(program);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(SettingsFolder()).parent_path()));

    Click(gadget::kRememberSettingsMark);
    EXPECT_EQ(ShownImage(gadget::kRememberSettingsMark, {app::image::kMarkEmpty, app::image::kMarkChosen}),
              app::image::kMarkChosen);
    EXPECT_NE(Contents(SettingsFile()).find("title=Urlaub\n"), std::string::npos);
    EXPECT_NE(gadgets.GetText(gadget::kProgramSettingsStatus).find(SettingsFile()), std::string::npos);
    Click(gadget::kRememberSettingsMark);
    EXPECT_FALSE(std::filesystem::exists(SettingsFolder()));
    EXPECT_EQ(gadgets.GetText(gadget::kProgramSettingsStatus), "");

    // Off again: the next start finds nothing and starts as always.
    AnotherProgram next(SettingsFile());
    EXPECT_FALSE(next.program.state.rememberSettings);
    EXPECT_EQ(next.gadgets.GetText(gadget::kTitleField), "");
}

TEST_F(ProgramSettingsTest, AFileThatCannotBeWrittenIsNamedInTheStatusAndTriedAgainAtTheNextChange)
{
    StartWithShippedData();
    // A file where the settings' folder would go.
    std::filesystem::create_directories(std::filesystem::path(SettingsFolder()).parent_path());
    std::ofstream(SettingsFolder()) << "in the way";
    Click(gadget::kRememberSettingsMark);
    EXPECT_TRUE(program.state.rememberSettings);
    const std::string failed = gadgets.GetText(gadget::kProgramSettingsStatus);
    EXPECT_NE(failed.find("lie\u00dfen sich nicht in"), std::string::npos) << failed;

    std::filesystem::remove(SettingsFolder());
    gadgets.SetText(gadget::kTitleField, "Zweiter Versuch");
    interaction::WriteWaitingSettings(program);
    EXPECT_NE(Contents(SettingsFile()).find("title=Zweiter Versuch\n"), std::string::npos);
    EXPECT_NE(gadgets.GetText(gadget::kProgramSettingsStatus).find("gemerkt"), std::string::npos);
}

TEST_F(ProgramSettingsTest, TheTabsLabelsAndItsStatusFollowTheLanguage)
{
    StartWithShippedData();
    Click(gadget::kRememberSettingsMark);
    const std::string kept = "\u201e" + SettingsFile() + "\u201c gemerkt.";
    EXPECT_NE(gadgets.GetText(gadget::kProgramSettingsStatus).find(kept), std::string::npos)
        << gadgets.GetText(gadget::kProgramSettingsStatus);
    namespace image = app::image;
    const auto shown = [&](const app::LabelGadget& label) {
        return ShownImage(label.gadget,
                          {image::GermanSettingsLabel(label.caption), image::EnglishSettingsLabel(label.caption)});
    };
    const app::LabelGadget labels[] = {app::settings_label::kRememberSettings, app::settings_label::kThumbnailQuality};
    for (const app::LabelGadget& label : labels)
        EXPECT_EQ(shown(label), image::GermanSettingsLabel(label.caption));
    Click(gadget::kEnglishFlag);
    for (const app::LabelGadget& label : labels)
        EXPECT_EQ(shown(label), image::EnglishSettingsLabel(label.caption));
    EXPECT_EQ(gadgets.GetText(gadget::kProgramSettingsStatus),
              "The settings are kept in \u201c" + SettingsFile() + "\u201d.");
    Click(gadget::kGermanFlag);
    for (const app::LabelGadget& label : labels)
        EXPECT_EQ(shown(label), image::GermanSettingsLabel(label.caption));
    EXPECT_NE(gadgets.GetText(gadget::kProgramSettingsStatus).find(kept), std::string::npos)
        << gadgets.GetText(gadget::kProgramSettingsStatus);
}

TEST_F(ProgramSettingsTest, ABurstOfChangesIsWrittenOnceItIsOver)
{
    StartWithShippedData();
    Click(gadget::kRememberSettingsMark);
    auto* title = qobject_cast<QLineEdit*>(Widget(gadget::kTitleField));
    ASSERT_NE(title, nullptr);
    QTest::keyClicks(title, "Herbst");
    DeliverQueuedEvents();
    EXPECT_TRUE(program.state.settingsWrite->IsWaiting());
    // The write comes from the toolkit's wait, as in the running program.
    QElapsedTimer waited;
    waited.start();
    while (Contents(SettingsFile()).find("title=Herbst\n") == std::string::npos && waited.elapsed() < 20000)
        gadgets.WaitForEvent(50);
    EXPECT_NE(Contents(SettingsFile()).find("title=Herbst\n"), std::string::npos);
    EXPECT_FALSE(program.state.settingsWrite->IsWaiting());
}

TEST_F(ProgramSettingsTest, ANumberTypedIntoAQualityIsTakenWithinItsRangeAndAnythingElseIsSetBack)
{
    StartWithShippedData();
    QWidget* spin = Widget(gadget::kPictureQualitySpin);
    ASSERT_NE(spin, nullptr);
    auto* field = spin->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, "40");
    DeliverQueuedEvents();
    EXPECT_EQ(program.state.pictureQuality, 40);
    EXPECT_EQ(gadgets.GetText(gadget::kPictureQualitySpin), "40");
    for (const char* typed : {"0", "x"}) {
        SCOPED_TRACE(typed);
        QTest::keyClicks(field, typed);  // 400, 40x
        DeliverQueuedEvents();
        EXPECT_EQ(program.state.pictureQuality, 40);
        EXPECT_EQ(gadgets.GetText(gadget::kPictureQualitySpin), "40");
    }
    EXPECT_EQ(interaction::DescribeGallery(program).pictureQuality, 40);
}

TEST_F(ProgramSettingsTest, SettingsFilesThatCannotBeTrustedAreIgnoredWithALineInTheStatus)
{
    folder.CopyShippedDataFiles();
    const std::string good = "[General]\nremember=true\n[gallery]\ntitle=Gut\n";
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* why;  // in the status line
    };
    const Case cases[] = {
        {"damaged: NUL bytes", [&](const std::string& path) { std::ofstream(path) << good << '\0' << "x"; },
         "ist besch\u00e4digt"},
        {"not ours: no remember=true", [](const std::string& path) { std::ofstream(path) << "[gallery]\ntitle=Gut\n"; },
         "ist besch\u00e4digt"},
        {"noise", [](const std::string& path) { std::ofstream(path) << "\x01\x02[[[\xff\xfe=\n=\n[\n"; },
         "ist besch\u00e4digt"},
        {"empty", [](const std::string& path) { std::ofstream(path).flush(); }, "ist leer"},
        {"huge",
         [&](const std::string& path) {
             std::ofstream(path) << good << "description=" << std::string(std::size_t{1} << 20, 'x') << "\n";
         },
         "ist gr\u00f6\u00dfer als 1 MiB"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "ist keine gew\u00f6hnliche Datei"},
        {"another user's",
         [&](const std::string& path) {
             std::ofstream(path) << good;
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
             } else {
                 std::filesystem::remove(path);
                 std::filesystem::create_directory(path);  // the same refusal as a folder for other users
             }
         },
         ::geteuid() == 0 ? "geh\u00f6rt einem anderen Benutzer" : "ist keine gew\u00f6hnliche Datei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        const std::string path = home / "bildkranz.conf";
        c.make(path);
        const std::string before = std::filesystem::is_regular_file(path) ? Contents(path) : "";
        AnotherProgram started(path);
        EXPECT_FALSE(started.program.state.rememberSettings);
        EXPECT_EQ(started.gadgets.GetText(gadget::kTitleField), "");
        EXPECT_EQ(started.program.state.language, "german");
        EXPECT_NE(started.Status().find(c.why), std::string::npos) << started.Status();
        EXPECT_EQ(started.Status().find('\n'), std::string::npos);
        interaction::WriteWaitingSettings(started.program);
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(Contents(path), before);
        }
    }
}

TEST_F(ProgramSettingsTest, ValuesOutOfRangeKeepTheWindowsOwnValues)
{
    folder.CopyShippedDataFiles();
    WriteSettings(
        "[General]\nremember=true\nlanguage=klingon\n[gallery]\ntitle=Gut\ncolumns=9\nrows=0\n"
        "workers=100000\npictureQuality=101\nthumbnailQuality=abc\npictureSize=5\nthumbnailSize=-1\n"
        "navigation=middle\ncaptions=maybe\nbackground=#12345\ntextColour=#gg0000\n");
    Start();
    EXPECT_TRUE(program.state.rememberSettings);
    EXPECT_EQ(gadgets.GetText(gadget::kTitleField), "Gut");
    EXPECT_EQ(program.state.language, "german");
    EXPECT_EQ(gadgets.GetText(gadget::kFirstSpin), "4");
    EXPECT_EQ(gadgets.GetText(gadget::kSecondSpin), "4");
    EXPECT_EQ(gadgets.GetState(gadget::kWorkersSpin), platform::ProcessorCount());
    EXPECT_EQ(program.state.galleryWorkers, 0);
    EXPECT_EQ(gadgets.GetText(gadget::kPictureQualitySpin), "85");
    EXPECT_EQ(gadgets.GetText(gadget::kThumbnailQualitySpin), "80");
    EXPECT_EQ(program.state.pictureQuality, 85);
    EXPECT_EQ(program.state.thumbnailQuality, 80);
    EXPECT_EQ(gadgets.GetState(gadget::kPictureSizeList), 0);
    EXPECT_EQ(gadgets.GetState(gadget::kThumbnailSizeList), 0);
    EXPECT_EQ(gadgets.GetState(gadget::kPlacementList), 0);
    EXPECT_EQ(program.state.lowerOptionSelected, 1);
    EXPECT_EQ(program.state.backgroundColour, platform::MakeColour(255, 255, 255));
    EXPECT_EQ(program.state.textColour, platform::MakeColour(0, 0, 0));
    const std::string status = gadgets.GetText(gadget::kProgramSettingsStatus);
    EXPECT_NE(status.find("12 Werte au\u00dferhalb ihres Bereichs"), std::string::npos) << status;
}

TEST_F(ProgramSettingsTest, ARememberedEnglishWithoutItsLanguageFileStaysGerman)
{
    folder.CopyShippedDataFiles();
    std::filesystem::remove(folder.Path() / "english.dat");
    WriteSettings("[General]\nremember=true\nlanguage=english\n");
    Start();
    EXPECT_EQ(program.state.language, "german");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_NE(gadgets.GetText(gadget::kProgramSettingsStatus).find("1 Werte"), std::string::npos);
}

TEST_F(ProgramSettingsTest, PicturesGoneSinceAreLeftOutAndCounted)
{
    folder.CopyShippedDataFiles();
    const std::string pictures = folder.Path() / "pictures";
    std::filesystem::create_directory(pictures);
    MakeFileOfSize(pictures + "/a.jpg", 1024);
    MakeFileOfSize(pictures + "/c.jpg", 3072);
    WriteSettings("[General]\nremember=true\nrememberList=true\n[list]\nfiles=3\nfile1=" + pictures +
                  "/a.jpg\nfile2=" + pictures + "/gone.jpg\nfile3=" + pictures + "/c.jpg\n");
    Start();
    ASSERT_EQ(gadgets.CountRows(gadget::kPictureList), 2);
    EXPECT_EQ(interaction::PathOfRow(program, 0), pictures + "/a.jpg");
    EXPECT_EQ(interaction::PathOfRow(program, 1), pictures + "/c.jpg");
    EXPECT_EQ(gadgets.GetCell(gadget::kPictureList, 1, 1), "3.00");
    const std::string status = gadgets.GetText(gadget::kProgramSettingsStatus);
    EXPECT_NE(status.find("1 der gemerkten Bilder fehlen"), std::string::npos) << status;
    Click(gadget::kEnglishFlag);
    EXPECT_NE(gadgets.GetText(gadget::kProgramSettingsStatus).find("1 of the remembered pictures are gone"),
              std::string::npos)
        << gadgets.GetText(gadget::kProgramSettingsStatus);
}

TEST_F(ProgramSettingsTest, ARememberedFolderIsListedAgainAsItIsNow)
{
    folder.CopyShippedDataFiles();
    const std::string pictures = folder.Path() / "pictures";
    std::filesystem::create_directory(pictures);
    MakeFileOfSize(pictures + "/b.png", 10);
    MakeFileOfSize(pictures + "/a.jpg", 10);
    WriteSettings("[General]\nremember=true\nrememberList=true\n[list]\nfolder=" + pictures + "\n");
    Start();
    ASSERT_EQ(gadgets.CountRows(gadget::kPictureList), 2);
    EXPECT_EQ(gadgets.GetCell(gadget::kPictureList, 0, 0), "a.jpg");
    EXPECT_EQ(interaction::PathOfRow(program, 1), pictures + "/b.png");
    // Without "Bildliste merken" the list is not kept, and a kept one is not shown.
    Click(gadget::kRememberListMark);
    interaction::WriteWaitingSettings(program);
    EXPECT_EQ(Contents(SettingsFile()).find("[list]"), std::string::npos);
}

TEST_F(ProgramSettingsTest, TwoProgramsOnTwoFilesKeepTheirOwn)
{
    StartWithShippedData();
    TempFolder otherHome;
    AnotherProgram other(otherHome / "config/bildkranz/bildkranz.conf");
    // Two windows: each program is driven through its own loop's handler, not by a widget found by name.
    interaction::Dispatch(program, gadget::kRememberSettingsMark);
    interaction::Dispatch(other.program, gadget::kRememberSettingsMark);
    gadgets.SetText(gadget::kTitleField, "Anna");
    other.gadgets.SetText(gadget::kTitleField, "Bert");
    interaction::WriteWaitingSettings(program);
    interaction::WriteWaitingSettings(other.program);
    EXPECT_NE(Contents(SettingsFile()).find("title=Anna\n"), std::string::npos);
    EXPECT_NE(Contents(other.program.settingsFile).find("title=Bert\n"), std::string::npos);
}

}  // namespace
