// The upload button on a whole offscreen program, without a server: a target folder that holds no
// finished gallery asks for the gallery to be made first and starts nothing; the status line says
// its message and an upload's result again in the other language after a switch; the button that
// opens the public address waits for a complete upload.
#include "interaction_fixture.h"

#include "app/language_switch.h"
#include "gallery_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>

#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

namespace gadget = app::gadget;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class UploadButtonTest : public InteractionFixture {
protected:
    void SetUp() override { StartWithShippedData(); }

    void TearDown() override
    {
        if (home)
            setenv("HOME", home->c_str(), 1);
    }

    void SetHome(const fs::path& homeFolder)
    {
        if (!home)
            home = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", homeFolder.c_str(), 1);
    }

    std::string Status() const { return gadgets.GetText(gadget::kUploadStatus); }
    std::string ButtonText()
    {
        return static_cast<QAbstractButton*>(Widget(gadget::kUploadButton))->text().toStdString();
    }

    // Lets posted work run while the condition holds; false when it still holds after a minute.
    template <typename Condition>
    bool PumpWhile(Condition&& condition)
    {
        const auto start = Clock::now();
        while (condition() && Clock::now() - start < std::chrono::minutes(1))
            gadgets.WaitForEvent(5);
        return !condition();
    }

    // A gallery of two pictures made into the folder by the gallery button, as a user makes it.
    void MakeGalleryIn(const fs::path& target)
    {
        const fs::path pictures = scratch.Make("pictures");
        const std::vector<std::uint8_t> jpeg = gallery_test::GradientJpeg(40, 30);
        gallery_test::WriteBytes(pictures / "a.jpg", jpeg);
        gallery_test::WriteBytes(pictures / "b.jpg", jpeg);
        dialogs.folderReplies = {pictures.string()};
        Click(gadget::kFolderButton);
        gadgets.SetText(gadget::kTargetFolderField, target.string());
        Click(gadget::kGalleryButton);
        ASSERT_TRUE(PumpWhile([this] { return program.state.galleryRun.Running(); }));
        ASSERT_TRUE(fs::exists(target / "index.html"));
    }

    gallery_test::ScratchFolder scratch;
    std::optional<std::string> home;
};

TEST_F(UploadButtonTest, WithoutAFinishedGalleryThePressAsksForItInBothLanguagesAndStartsNothing)
{
    const fs::path empty = scratch.Make("empty");
    const fs::path unfinished = scratch.Make("unfinished");
    gallery_test::WriteBytes(unfinished / ".bildkranz-gallery", {'x', '\n'});
    gallery_test::WriteBytes(unfinished / "index.html", {'<', 'p', '>'});
    const fs::path userHome = scratch.Make("home");
    fs::create_directory(userHome / "web");
    SetHome(userHome);
    struct Case {
        const char* name;
        std::string typed;
        std::string german;
        std::string english;
    };
    const auto folderCase = [](const char* name, const std::string& typed, const std::string& shown) {
        return Case{
            name, typed,
            "In \u201e" + shown +
                "\u201c ist noch keine Galerie: zuerst auf \u201eGallery-Erstellen\u201c die Galerie erstellen.",
            "There is no gallery in \u201c" + shown + "\u201d yet: first create it on \u201cCreate gallery\u201d."};
    };
    const Case cases[] = {
        {"NothingTyped", "", "Noch kein Zielordner: zuerst auf \u201eGallery-Erstellen\u201c die Galerie erstellen.",
         "No target folder yet: first create the gallery on \u201cCreate gallery\u201d."},
        folderCase("EmptyFolder", empty.string(), empty.string()),
        folderCase("UnfinishedRecord", unfinished.string(), unfinished.string()),
        folderCase("HomeFolderShownExpanded", "~/web", (userHome / "web").string()),
        folderCase("MissingFolder", (scratch.Path() / "missing").string(), (scratch.Path() / "missing").string()),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::SwitchToGerman(program);
        gadgets.SetText(gadget::kTargetFolderField, c.typed);
        gadgets.SetText(gadget::kUploadAddressField, "sftp://me@127.0.0.1:1/www");
        Click(gadget::kUploadButton);
        EXPECT_FALSE(program.state.uploadRun.Running());
        EXPECT_FALSE(program.state.uploadRun.HasThread());
        EXPECT_EQ(ButtonText(), "Hochladen");
        EXPECT_EQ(Status(), c.german);
        app::SwitchToEnglish(program);
        EXPECT_EQ(Status(), c.english);
        EXPECT_EQ(ButtonText(), "Upload");
    }
    EXPECT_EQ(gadgets.GetState(gadget::kUploadProgress), 0);
    EXPECT_FALSE(Widget(gadget::kUploadOpenButton)->isEnabled());
    EXPECT_FALSE(fs::exists(unfinished / ".bildkranz-upload"));
}

TEST_F(UploadButtonTest, AnUploadsResultIsSaidAgainAfterALanguageSwitchAndOpensNothing)
{
    const fs::path target = scratch.Make("web");
    MakeGalleryIn(target);
    gadgets.SetText(gadget::kUploadAddressField, "http://127.0.0.1/www");
    gadgets.SetText(gadget::kUploadPublicField, "https://127.0.0.1/gallery/");
    Click(gadget::kUploadButton);
    ASSERT_TRUE(PumpWhile([this] { return program.state.uploadRun.Running(); }));
    EXPECT_EQ(Status(), "Die Server-Adresse ist ung\u00fcltig (sftp://, ftps:// oder davs://)");
    app::SwitchToEnglish(program);
    EXPECT_EQ(Status(), "The server address is not valid (sftp://, ftps:// or davs://)");
    EXPECT_EQ(gadgets.GetText(gadget::kUploadOpenButton), "Open online");
    app::SwitchToGerman(program);
    EXPECT_EQ(Status(), "Die Server-Adresse ist ung\u00fcltig (sftp://, ftps:// oder davs://)");
    EXPECT_EQ(gadgets.GetText(gadget::kUploadOpenButton), "Online \u00f6ffnen");
    // Only a complete upload gives the public address to open.
    EXPECT_FALSE(Widget(gadget::kUploadOpenButton)->isEnabled());
    EXPECT_TRUE(program.state.uploadPublished.empty());
}

}  // namespace
