// What assistive technology meets, read through the toolkit's accessibility interface as a screen
// reader would: every gadget's name in the language shown, the option marks as radio buttons with
// their checked state.
#include "interaction_fixture.h"

#include "app/language_switch.h"
#include "interaction/design_controls.h"
#include "interaction/event_loop.h"
#include "interaction/picture_list.h"
#include "interaction/preview.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>

#include <string>
#include <vector>

namespace {

namespace gadget = app::gadget;

// The helpers read through QAccessible, not from the widgets' own properties, so a caption that is
// drawn but not exposed to assistive technology makes a test fail. Those that take a number look
// the widget up with the fixture's Widget.
class AccessibilityTest : public InteractionFixture {
protected:
    // Qt's accessibility cache owns the interface returned here, so no caller deletes it.
    static QAccessibleInterface* Interface(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

    // A missing widget or interface gives a text that no caption in the tables equals, so a
    // comparison fails with a readable message instead of a null dereference.
    static std::string NameOf(QWidget* widget)
    {
        QAccessibleInterface* face = widget ? Interface(widget) : nullptr;
        return face ? face->text(QAccessible::Name).toStdString() : "<no interface>";
    }

    static std::string NameOf(int gadget) { return NameOf(Widget(gadget)); }

    // The name of the gadget's label, as assistive technology finds it ("" for none).
    static std::string LabelOf(int gadget)
    {
        QAccessibleInterface* face = Interface(Widget(gadget));
        // The decltype is never evaluated, so it is harmless with a null face; it only gives the
        // empty list the type that relations() returns. Each entry pairs an interface with its
        // relation, and if a gadget had several labels, the first alone would be read.
        const auto labels = face ? face->relations(QAccessible::Label) : decltype(face->relations()){};
        return labels.isEmpty() ? "" : labels.first().first->text(QAccessible::Name).toStdString();
    }

    // "checked" or "not checked" for a radio button, its role otherwise.
    static std::string OptionState(int gadget)
    {
        QAccessibleInterface* face = Interface(Widget(gadget));
        // The role is tested before the state, because the checked flag says nothing about how a
        // gadget is announced. A gadget without an interface gets the same answer as one with
        // another role, and neither can pass for "checked" or "not checked".
        if (!face || face->role() != QAccessible::RadioButton)
            return "not a radio button";
        return face->state().checked ? "checked" : "not checked";
    }
};

// One gadget with the name expected in each language. The names are compared as UTF-8, which
// toStdString gives, so the umlauts match only while this source is stored as UTF-8.
struct Named {
    int gadget;
    const char* german;
    const char* english;
};

// The shipped language files give the captions.
const Named kNames[] = {
    {gadget::kPictureList, "Bilderliste", "Picture list"},
    {gadget::kPicturesButton, "Bilder", "Pics"},
    {gadget::kFolderButton, "Verzeichnis", "Directory"},
    {gadget::kGermanFlag, "Deutsch", "German"},
    {gadget::kEnglishFlag, "Englisch", "English"},
    {gadget::kTitleField, "Galerietitel", "Gallery title"},
    {gadget::kDescriptionField, "Beschreibung", "Description"},
    {gadget::kTargetFolderField, "Zielordner", "Target"},
    {gadget::kUpperOption, "mit Dateinamen", "With names"},
    {gadget::kLowerOption, "ohne Beschriftung", "Without captions"},
    {gadget::kTargetFolderButton, "Bitte Zielordner wählen", "Please choose a target"},
    {gadget::kFirstSwatch, "Hintergrundfarbe", "Background colour"},
    {gadget::kSecondSwatch, "Textfarbe", "Text colour"},
    {gadget::kPreviewPane, "Vorschau", "Preview"},
    {gadget::kEditButton, "Bearbeiten", "Edit"},
    {gadget::kPictureSizeList, "Bildgröße", "Picture size"},
    {gadget::kThumbnailSizeList, "Vorschaubild", "Thumbnail"},
    {gadget::kPlacementList, "Navigation oben / unten", "Navigation top / bottom"},
    {gadget::kCredits, "Mitwirkende", "Credits"},
    {gadget::kFirstSpin, "Quer", "Cols"},
    {gadget::kSecondSpin, "Hoch", "Rows"},
    {gadget::kGalleryButton, "Galerie erstellen", "Create gallery"},
    {gadget::kGalleryProgress, "Fortschritt", "Progress"},
    {35, "Sprache", "Language"},
    {36, "Galerietitel", "Gallery title"},
    {37, "Beschreibung", "Description"},
    {38, "Zielordner", "Target"},
    {39, "Beschriftung der Vorschaubilder", "Thumbnail captions"},
    {40, "mit Dateinamen", "With names"},
    {41, "ohne Beschriftung", "Without captions"},
    {42, "Hintergrundfarbe", "Background colour"},
    {43, "Textfarbe", "Text colour"},
    {44, "Bilder je Seite", "Per page"},
    {45, "Quer", "Cols"},
    {46, "Hoch", "Rows"},
    {97, "Bildgröße", "Picture size"},
    {98, "Vorschaubild", "Thumbnail"},
    {99, "Navigation oben / unten", "Navigation top / bottom"},
};

// Has the same shape as Named, but the text is the name of the label tied to the gadget, not the
// gadget's own name. For a drop-down list, whose own name is its chosen entry, this ties the
// caption to the list.
struct Labelled {
    int gadget;
    const char* german;
    const char* english;
};

// Buttons, flags and the picture list appear in kNames only, so no label is demanded of them. A
// new field with a label beside it needs a row in both tables.
const Labelled kLabelled[] = {
    {gadget::kTitleField, "Galerietitel", "Gallery title"},
    {gadget::kDescriptionField, "Beschreibung", "Description"},
    {gadget::kTargetFolderField, "Zielordner", "Target"},
    {gadget::kUpperOption, "mit Dateinamen", "With names"},
    {gadget::kLowerOption, "ohne Beschriftung", "Without captions"},
    {gadget::kFirstSwatch, "Hintergrundfarbe", "Background colour"},
    {gadget::kSecondSwatch, "Textfarbe", "Text colour"},
    {gadget::kFirstSpin, "Quer", "Cols"},
    {gadget::kSecondSpin, "Hoch", "Rows"},
    {gadget::kPictureSizeList, "Bildgröße", "Picture size"},
    {gadget::kThumbnailSizeList, "Vorschaubild", "Thumbnail"},
    {gadget::kPlacementList, "Navigation oben / unten", "Navigation top / bottom"},
};

TEST_F(AccessibilityTest, EveryGadgetIsNamedInTheLanguageShown)
{
    StartWithShippedData();
    // A null switchLanguage means that the window is checked as it started.
    struct Step {
        const char* language;
        void (*switchLanguage)(app::Program&);
    };
    // German comes twice: first as the window opens, then after a switch back from English. A
    // caption set only at the start, or changed in one direction only, fails in the second or
    // third step.
    for (const Step& step :
         {Step{"german", nullptr}, Step{"english", app::SwitchToEnglish}, Step{"german", app::SwitchToGerman}}) {
        SCOPED_TRACE(step.language);
        if (step.switchLanguage)
            step.switchLanguage(program);
        const bool german = std::string(step.language) == "german";
        for (const Named& named : kNames) {
            SCOPED_TRACE("gadget " + std::to_string(named.gadget));
            const std::string expected = german ? named.german : named.english;
            // The kind is asked of the gadget, not noted in the table. For a drop-down list
            // GetState gives the index of the chosen entry, so the expected name follows the
            // choice.
            const bool dropDown = gadgets.KindOf(named.gadget) == platform::GadgetKind::DropDownList;
            // A drop-down list says its entry as its name here, and its label beside it.
            EXPECT_EQ(NameOf(named.gadget),
                      dropDown ? gadgets.ItemText(named.gadget, gadgets.GetState(named.gadget)) : expected);
        }
        // Fields, lists, marks, swatches and spins are labelled by the label beside them.
        for (const Labelled& labelled : kLabelled)
            EXPECT_EQ(LabelOf(labelled.gadget), german ? labelled.german : labelled.english)
                << "gadget " << labelled.gadget;
        // A spin's field carries its name, and its arrows say which way they go.
        for (const Named& named : kNames) {
            // Picks the two spins out of kNames, so that their captions are written down once.
            if (named.gadget != gadget::kFirstSpin && named.gadget != gadget::kSecondSpin)
                continue;
            // Comparing whole lists checks the number and order of the spin's child widgets as
            // well as their names. In English the first spin must give "Cols", "Cols +", "Cols -";
            // one more child widget fails the test even if it is named.
            std::vector<std::string> parts;
            for (QWidget* part : Widget(named.gadget)->findChildren<QWidget*>())
                parts.push_back(NameOf(part));
            const std::string name = german ? named.german : named.english;
            EXPECT_EQ(parts, (std::vector<std::string>{name, name + " +", name + " -"}));
        }
    }
}

// Every button of the window, those on the other tabs included, is named: a screen reader never
// says only "button".
TEST_F(AccessibilityTest, NoButtonIsLeftWithoutAName)
{
    StartWithShippedData();
    int named = 0;
    for (QAbstractButton* button : Window()->findChildren<QAbstractButton*>()) {
        // isHidden is true only for a button hidden itself, not for one whose tab page is hidden.
        // With isVisible the buttons on the other tabs would be skipped.
        if (button->isHidden())
            continue;
        // The count keeps the test from passing on an empty list, where the loop would check
        // nothing.
        ++named;
        // A button found this way has no gadget number at hand, so its class and its parent's
        // object name identify it in a failure.
        SCOPED_TRACE(button->metaObject()->className() + std::string(" ") +
                     button->parentWidget()->objectName().toStdString());
        EXPECT_NE(NameOf(button), "");
    }
    // The picture, folder, flag, mark, "...", swatch, edit and gallery buttons and the spins' arrows.
    EXPECT_GE(named, 15);
}

TEST_F(AccessibilityTest, OptionMarksAreRadioButtonsThatFollowTheChoice)
{
    StartWithShippedData();
    EXPECT_EQ(OptionState(gadget::kUpperOption), "not checked");
    EXPECT_EQ(OptionState(gadget::kLowerOption), "checked");

    // The first change goes straight to Dispatch; the second, below, comes through the
    // accessibility action and the event queue. Both must move the checked state from one mark to
    // the other.
    interaction::Dispatch(program, gadget::kUpperOption);
    EXPECT_EQ(OptionState(gadget::kUpperOption), "checked");
    EXPECT_EQ(OptionState(gadget::kLowerOption), "not checked");

    // The radio button's own action is a click on the mark.
    QAccessibleInterface* lower = Interface(Widget(gadget::kLowerOption));
    // Asserted, because the next line dereferences it.
    ASSERT_NE(lower->actionInterface(), nullptr);
    lower->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Exactly one event must arrive, from the mark that was pressed; an event from the mark that
    // loses the choice would make the list longer. The states are read after delivery, when the
    // click has been handled.
    EXPECT_EQ(DeliverQueuedEvents(), std::vector<int>{gadget::kLowerOption});
    EXPECT_EQ(OptionState(gadget::kUpperOption), "not checked");
    EXPECT_EQ(OptionState(gadget::kLowerOption), "checked");
    // The program's own state must follow too, not just what the marks announce.
    EXPECT_EQ(program.state.lowerOptionSelected, 1);
}

TEST_F(AccessibilityTest, ThePreviewPictureIsNamedByItsFile)
{
    StartWithShippedData();
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string path = (folder.Path() / "urlaub.bmp").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
    // The reply has to be queued before PickFiles, which takes it as the user's choice in the file
    // dialog.
    dialogs.fileReplies.push_back({path});
    interaction::PickFiles(program);
    // Selects the first entry, the picture just added, before the preview is asked for.
    gadgets.SetState(gadget::kPictureList, 0);
    interaction::ShowPreview(program);
    // The preview need not be complete when ShowPreview returns, so the name is read only after it
    // has finished.
    ASSERT_TRUE(FinishPreview());
    EXPECT_EQ(NameOf(gadget::kPreviewPicture), "urlaub.bmp");
}

}  // namespace
