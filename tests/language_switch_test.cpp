// The language switch of the flag buttons: what each switch puts on every gadget it touches, what
// it leaves alone, and the end of the program when the language file is missing.
#include "interaction_fixture.h"

#include "app/language_switch.h"
#include "interaction/event_loop.h"
#include "modal_dialogs.h"
#include "toolkit/application.h"
#include "toolkit/gadget_toolkit.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace gadget = app::gadget;
namespace image = app::image;

// A label that is drawn as a picture: its gadget number, and the caption number under which
// GermanLabel and EnglishLabel look up its two pictures.
struct LabelGadget {
    int gadget;
    int caption;
};

// The pairs are written out because gadget numbers do not follow the captions: captions 1 to 9 sit
// on gadgets 35 to 43, captions 10 to 12 on 97 to 99, and caption 13 goes back to 44. LabelPlaces
// and ExpectShows both walk this array, so a recorded place and its label share an index; a new
// label needs no other change there.
constexpr std::array<LabelGadget, 15> kLabels = {{
    {35, 1},
    {36, 2},
    {37, 3},
    {38, 4},
    {39, 5},
    {40, 6},
    {41, 7},
    {42, 8},
    {43, 9},
    {97, 10},
    {98, 11},
    {99, 12},
    {44, 13},
    {45, 14},
    {46, 15},
}};

// What the window must show in one language, as ExpectShows compares it. The texts are literals
// and are not read from the language files, so changing a shipped text means changing it here too.
struct LanguageView {
    const char* language;
    std::array<const char*, 7> tabs;     // tabs 0 to 6
    std::array<const char*, 4> columns;  // columns 0 to 3
    int picturesFace, folderFace;
    // A plain function pointer: the lambdas stored here capture nothing and therefore convert to
    // it.
    int (*label)(int caption);
    const char* top;
    const char* bottom;
    const char* edit;
};

// The shipped language files give these texts.
const LanguageView kGermanView = {
    "german",
    {"Grundeinstellungen", "Design", "Vorschau", "Gallery-Upload", "Gallery-Erstellen", "Programm-Einstellungen",
     "Info!"},
    {"Dateiname", "KB", "Breite", "Höhe"},
    image::kPicturesGerman,
    image::kFolderGerman,
    [](int caption) { return image::GermanLabel(caption); },
    "Oben",
    "Unten",
    "Bearbeiten",
};
// "Design", "Info!" and "KB" read the same in both views, so those three cannot show that a switch
// took place; the remaining tabs and columns can.
const LanguageView kEnglishView = {
    "english",
    {"Basic settings", "Design", "Preview", "Gallery upload", "Create gallery", "Program settings", "Info!"},
    {"File name", "KB", "Width", "Height"},
    image::kPicturesEnglish,
    image::kFolderEnglish,
    [](int caption) { return image::EnglishLabel(caption); },
    "Top",
    "Bottom",
    "Edit",
};

// Two ways of checking work together here: ExpectShows compares the window with the literal texts
// of one language, while Snapshot records the window as text so that two moments can be compared
// without knowing the right values.
class LanguageSwitchTest : public InteractionFixture {
protected:
    // Everything a switch may touch or must leave alone, as readable lines.
    std::vector<std::string> Snapshot()
    {
        // The first words of each line are its key: Untouched picks lines by them, so a changed
        // wording here must be changed there as well.
        std::vector<std::string> lines;
        for (int tab = 0; tab < 7; ++tab)
            lines.push_back("tab " + std::to_string(tab) + " " + gadgets.TabTitle(gadget::kTabPanel, tab));
        for (int column = 0; column < 4; ++column)
            lines.push_back("column " + std::to_string(column) + " " +
                            gadgets.ColumnTitle(gadget::kPictureList, column));
        for (const LabelGadget& label : kLabels) {
            const platform::GadgetRect rect = gadgets.Geometry(label.gadget);
            // Picture, position and size go into one line, so a label that shows the right picture
            // but has moved or kept an old size still makes two snapshots differ.
            lines.push_back("label " + std::to_string(label.gadget) + " image " +
                            std::to_string(ShownImage(label.gadget, {image::GermanLabel(label.caption),
                                                                     image::EnglishLabel(label.caption)})) +
                            " at " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " size " +
                            std::to_string(rect.width) + "x" + std::to_string(rect.height));
        }
        lines.push_back("face 16 " + std::to_string(ShownImage(gadget::kPicturesButton, {12, 15, 88, 91})));
        lines.push_back("face 17 " + std::to_string(ShownImage(gadget::kFolderButton, {13, 14, 89, 90})));
        for (int list : {gadget::kPictureSizeList, gadget::kThumbnailSizeList, gadget::kPlacementList}) {
            // The selected entry comes before the entries, so a selection lost while a list is
            // refilled shows up even if its texts are equal. With the placement list in German and
            // its first entry selected, the line ends in "selects 0 [Oben] [Unten]".
            std::string entries = "list " + std::to_string(list) + " selects " + std::to_string(gadgets.GetState(list));
            for (int entry = 0; entry < gadgets.CountItems(list); ++entry)
                entries += " [" + gadgets.ItemText(list, entry) + "]";
            lines.push_back(entries);
        }
        lines.push_back("button 93 " + gadgets.GetText(gadget::kEditButton));
        lines.push_back("button 85 " + gadgets.GetText(gadget::kTargetFolderButton));
        lines.push_back("window title " + Window()->windowTitle().toStdString());
        lines.push_back("tooltips " + Widget(gadget::kGermanFlag)->toolTip().toStdString() + " " +
                        Widget(gadget::kEnglishFlag)->toolTip().toStdString());
        // The two flags are written side by side without a blank, so both at zero give "hover
        // flags 00".
        lines.push_back("hover flags " + std::to_string(program.state.picturesButtonPlain) +
                        std::to_string(program.state.folderButtonPlain));
        return lines;
    }

    // The places must come from LabelPlaces, taken before the switch, because they are matched to
    // kLabels by index alone. Position is compared with that earlier state, but size with the new
    // picture: a label keeps its corner and takes on the width and height of what it now shows.
    void ExpectShows(const LanguageView& view, const std::vector<platform::GadgetRect>& labelPlaces)
    {
        EXPECT_EQ(program.state.language, view.language);
        for (int tab = 0; tab < 7; ++tab)
            EXPECT_EQ(gadgets.TabTitle(gadget::kTabPanel, tab), view.tabs[static_cast<std::size_t>(tab)]) << tab;
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(gadgets.ColumnTitle(gadget::kPictureList, column), view.columns[static_cast<std::size_t>(column)])
                << column;
        for (std::size_t i = 0; i < kLabels.size(); ++i) {
            const LabelGadget& label = kLabels[i];
            SCOPED_TRACE("label gadget " + std::to_string(label.gadget));
            const int expected = view.label(label.caption);
            // The picture is looked for among the German and the English one of this caption, so a
            // label left in the old language fails with that picture's number.
            EXPECT_EQ(ShownImage(label.gadget, {image::GermanLabel(label.caption), image::EnglishLabel(label.caption)}),
                      expected);
            // The result is not needed; the call makes this picture the one that Width and Height
            // report on below, so it has to stay ahead of them.
            images.Handle(expected);
            const platform::GadgetRect rect = gadgets.Geometry(label.gadget);
            EXPECT_EQ(rect.x, labelPlaces[i].x);
            EXPECT_EQ(rect.y, labelPlaces[i].y);
            EXPECT_EQ(rect.width, images.Width());
            EXPECT_EQ(rect.height, images.Height());
        }
        EXPECT_EQ(ShownImage(gadget::kPicturesButton, {12, 15, 88, 91}), view.picturesFace);
        EXPECT_EQ(ShownImage(gadget::kFolderButton, {13, 14, 89, 90}), view.folderFace);
        // The count catches a switch that adds the new words behind the old ones, which would
        // leave four entries with the first two still in the old language.
        EXPECT_EQ(gadgets.CountItems(gadget::kPlacementList), 2);
        EXPECT_EQ(gadgets.ItemText(gadget::kPlacementList, 0), view.top);
        EXPECT_EQ(gadgets.ItemText(gadget::kPlacementList, 1), view.bottom);
        // A switch leaves the first entry selected, whatever was selected before; callers that
        // want this check to tell something select entry 1 beforehand.
        EXPECT_EQ(gadgets.GetState(gadget::kPlacementList), 0);
        EXPECT_EQ(gadgets.GetText(gadget::kEditButton), view.edit);
    }

    std::vector<platform::GadgetRect> LabelPlaces() const
    {
        // Same order as kLabels, one rectangle for each label, as ExpectShows requires.
        std::vector<platform::GadgetRect> places;
        for (const LabelGadget& label : kLabels)
            places.push_back(gadgets.Geometry(label.gadget));
        return places;
    }

    // The lines that no switch may change.
    static std::vector<std::string> Untouched(const std::vector<std::string>& snapshot)
    {
        std::vector<std::string> kept;
        for (const std::string& line : snapshot) {
            // The blank that ends each prefix belongs to the key: "list 94 " cannot match a longer
            // number that starts with the same digits. Tabs, labels, button faces, the placement
            // list and the edit button are missing here because a switch may change them.
            for (const char* prefix :
                 {"column 1 ", "list 94 ", "list 95 ", "button 85 ", "window title ", "tooltips ", "hover flags "}) {
                // Searching backwards from position 0 can only match at the very start of the
                // line, so this tests for a prefix.
                if (line.rfind(prefix, 0) == 0)
                    kept.push_back(line);
            }
        }
        return kept;
    }
};

// The presses go English, German, English, so each language is reached from the other and English
// is also reached a second time, after a return to German.
TEST_F(LanguageSwitchTest, EachSwitchPutsItsLanguageOnEveryGadgetItTouchesAndNothingElse)
{
    StartWithShippedData();
    const std::vector<platform::GadgetRect> places = LabelPlaces();
    // Both flags are set to 0 before the first snapshot, so a switch that wrote another value into
    // them would change the "hover flags" line.
    program.state.picturesButtonPlain = 0;
    program.state.folderButtonPlain = 0;
    const std::vector<std::string> atStart = Snapshot();
    // German and English label pictures differ in width, so a label that kept its size would show.
    images.Handle(image::GermanLabel(1));
    const int germanWidth = images.Width();
    images.Handle(image::EnglishLabel(1));
    // This guards the size checks in ExpectShows: if both pictures of caption 1 were equally wide,
    // a label that never adapted its width could pass unnoticed.
    ASSERT_NE(images.Width(), germanWidth);

    struct Press {
        int flag;
        // A reference is enough, since both views are constants of the namespace and outlive the
        // loop.
        const LanguageView& view;
    };
    for (const Press& press : {Press{gadget::kEnglishFlag, kEnglishView}, Press{gadget::kGermanFlag, kGermanView},
                               Press{gadget::kEnglishFlag, kEnglishView}}) {
        SCOPED_TRACE(std::string("switch to ") + press.view.language);
        // Entry 1 is selected anew before each press, because the previous switch has put the
        // selection back to 0 and the check for 0 would otherwise prove nothing. The assertion
        // after it makes sure the selection took effect.
        gadgets.SetState(gadget::kPlacementList, 1);
        ASSERT_EQ(gadgets.GetState(gadget::kPlacementList), 1);
        // The press goes through the event loop's Dispatch with the flag's gadget number, so the
        // link from button to switch is tested along with the switch itself.
        interaction::Dispatch(program, press.flag);
        ExpectShows(press.view, places);
        // Each round is compared with the state at the start, not with the round before, so small
        // changes cannot add up unseen.
        EXPECT_EQ(Untouched(Snapshot()), Untouched(atStart));
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

// The texts the window starts with and those a German switch puts there must agree, down to label
// sizes and list selections; a text changed in only one of the two sources fails here.
TEST_F(LanguageSwitchTest, GermanRightAfterStartWithTheShippedFileLeavesTheWindowAsItWas)
{
    StartWithShippedData();
    const std::vector<std::string> atStart = Snapshot();
    app::SwitchToGerman(program);
    EXPECT_EQ(Snapshot(), atStart);
}

TEST_F(LanguageSwitchTest, PressingEnglishTwiceEqualsOnceButReadsTheFileAgain)
{
    StartWithShippedData();
    app::SwitchToEnglish(program);
    const std::vector<std::string> once = Snapshot();
    app::SwitchToEnglish(program);
    EXPECT_EQ(Snapshot(), once);

    // The new file has a single entry. Tab 0 taking "Changed" shows that the file is read at each
    // switch, and tab 1 turning empty shows that an entry no longer there does not keep its
    // earlier text.
    folder.Write("english.dat", "lang1=Changed\n");
    app::SwitchToEnglish(program);
    EXPECT_EQ(gadgets.TabTitle(gadget::kTabPanel, 0), "Changed");
    EXPECT_EQ(gadgets.TabTitle(gadget::kTabPanel, 1), "");
}

// A switch reads the file before it touches a gadget, and this test holds it to that order: a
// gadget changed first would leave a window in two languages when the program ends.
TEST_F(LanguageSwitchTest, MissingEnglishFileShowsTheMessageAndEndsBeforeAnyGadgetChanges)
{
    folder.CopyShippedDataFiles();
    // The file has to be gone before the switch reads it, so copying, removing and starting are
    // separate steps here.
    std::filesystem::remove(folder.Path() / "english.dat");
    Start();
    // Entry 1 is not what a completed switch leaves selected, so a placement list refilled too
    // early would show in the snapshot.
    gadgets.SetState(gadget::kPlacementList, 1);
    const std::vector<std::string> before = Snapshot();

    // The end of the program arrives as an exception, which lets the test go on and look at the
    // state left behind.
    EXPECT_THROW(interaction::Dispatch(program, gadget::kEnglishFlag), app::ProgramEnded);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Fehler", "Die language.dat Dateien /n sind unvollständig"}};
    EXPECT_EQ(dialogs.messages, expected);
    // The state names the new language although the file could not be read, so after a failed
    // switch it differs from the language still on screen.
    EXPECT_EQ(program.state.language, "english");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(gadgets.TabTitle(gadget::kTabPanel, 0), "Grundeinstellungen");
    EXPECT_FALSE(program.state.creditsThread.joinable());
}

TEST_F(LanguageSwitchTest, MissingOrEmptyEntriesGiveEmptyTitles)
{
    // The columns show how entries are spread: "lang11" fills tab 5 and "lang6" tab 6, while
    // "lang9" fills column 2. Column 1 stays "KB" even with an empty file, as no entry feeds it.
    struct Case {
        const char* name;
        const char* content;
        std::array<const char*, 7> tabs;
        std::array<const char*, 4> columns;
    };
    const std::array<Case, 3> cases = {{
        {"EmptyFile", "", {"", "", "", "", "", "", ""}, {"", "KB", "", ""}},
        {"SomeKeys",
         "lang1=Eins\nlang9=Neun\nlang11=Elf\n",
         {"Eins", "", "", "", "", "Elf", ""},
         {"", "KB", "Neun", ""}},
        {"LeadingZeroIsAnotherKey",
         "lang01=Null\nlang6=Sechs\n",
         {"", "", "", "", "", "", "Sechs"},
         {"", "KB", "", ""}},
    }};
    StartWithShippedData();
    // All cases run in one window, so each also has to clear what the last one left: "Eins" on tab
    // 0 from the second case must be empty in the third, where "lang01" does not count as "lang1".
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        folder.Write("deutsch.dat", each.content);
        app::SwitchToGerman(program);
        for (int tab = 0; tab < 7; ++tab)
            EXPECT_EQ(gadgets.TabTitle(gadget::kTabPanel, tab), each.tabs[static_cast<std::size_t>(tab)]) << tab;
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(gadgets.ColumnTitle(gadget::kPictureList, column), each.columns[static_cast<std::size_t>(column)])
                << column;
        // These words do not depend on the file: they appear even when it is empty.
        EXPECT_EQ(gadgets.ItemText(gadget::kPlacementList, 0), "Oben");
        EXPECT_EQ(gadgets.GetText(gadget::kEditButton), "Bearbeiten");
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

// The system's standard dialogs (the program's are scripted here, so the toolkit's own are opened
// beside them) speak the language on screen from the start on and follow each switch.
TEST_F(LanguageSwitchTest, StandardDialogsSpeakTheLanguageShown)
{
    struct Case {
        // A null switchLanguage means that the dialogs are looked at as the start left them.
        const char* name;
        void (*switchLanguage)(app::Program&);
        const char* fileDialog;
        const char* colourDialog;
    };
    const Case cases[] = {
        {"at start", nullptr, "Bilder | Suchen in: | Abbrechen", "Farbauswahl | Abbrechen"},
        {"English", app::SwitchToEnglish, "Bilder | Look in: | Cancel", "Select Color | Cancel"},
        {"German again", app::SwitchToGerman, "Bilder | Suchen in: | Abbrechen", "Farbauswahl | Abbrechen"},
    };
    StartWithShippedData();
    const std::unique_ptr<platform::SystemDialogs> standard = platform::MakeToolkitDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.switchLanguage)
            c.switchLanguage(program);
        WhileOpen(
            [&] {
                // The title "Bilder" is handed in by the caller and so stays the same in both
                // languages; only the toolkit's own words change.
                standard->ChooseFiles({"Bilder", "*.jpg", "Jpeg", 0, 0});
            },
            [&](QDialog& dialog) { EXPECT_EQ(DialogTexts(dialog), c.fileDialog); });
        WhileOpen([&] { standard->ChooseColour(0); },
                  [&](QDialog& dialog) { EXPECT_EQ(DialogTexts(dialog), c.colourDialog); });
    }
    // The language is set through a static call and not on this test's program, and the last case
    // leaves it German, so English is put back for whatever runs next in the same process.
    platform::Application::UseLanguage("en");
}

// The labels of the tab "Design" change with the language like the others and keep their places.
TEST_F(LanguageSwitchTest, DesignLabelsFollowTheLanguage)
{
    StartWithShippedData();
    const std::array<app::LabelGadget, 4> labels = {app::design_label::kPageOptions, app::design_label::kPhotoDate,
                                                    app::design_label::kPhotoDescription,
                                                    app::design_label::kOriginalLink};
    for (const bool english : {true, false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        interaction::Dispatch(program, english ? gadget::kEnglishFlag : gadget::kGermanFlag);
        for (const app::LabelGadget& label : labels) {
            SCOPED_TRACE(label.gadget);
            const int german = image::GermanDesignLabel(label.caption);
            const int other = image::EnglishDesignLabel(label.caption);
            EXPECT_EQ(ShownImage(label.gadget, {german, other}), english ? other : german);
            images.Handle(english ? other : german);
            EXPECT_EQ(gadgets.Geometry(label.gadget).width, images.Width());
            // The left edge is checked against fixed numbers, 20 for the heading and 40 for the
            // three labels below it, so a shift is noticed even if it happened before the first
            // switch.
            EXPECT_EQ(gadgets.Geometry(label.gadget).x, label.gadget == gadget::kPageOptionsHeading ? 20 : 40);
        }
    }
}

}  // namespace
