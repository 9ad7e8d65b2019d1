// The event loop: the hover faces of the picture buttons 16 and 17 for every language, flag and
// cursor position, the dispatch of gadget events to their handlers, and the end on the close request.
#include "interaction_fixture.h"

#include "app/language_switch.h"
#include "interaction/design_controls.h"
#include "interaction/event_loop.h"
#include "interaction/picture_list.h"
#include "interaction/preview.h"
#include "toolkit/gadget_toolkit.h"

#include <QAbstractButton>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace gadget = app::gadget;
namespace image = app::image;

// A picture that is neither face of either button: a face still showing it was never set.
constexpr int kMarker = image::kGermanFlag;

// What a hover step should leave on a button. Untouched means that the marker picture set just
// before the step is still shown, so it also catches a face that was needlessly set to the same
// picture again.
enum class Face { Plain, Hover, Untouched };

// One case of the hover step: the language, the button's flag and the cursor before it, then the
// face and the flag after it.
struct HoverRule {
    const char* name;
    const char* language;
    // 1 while the cursor counts as off the button, 0 once it has been seen over it. An enter is
    // thus flag 1 with the cursor over, a leave is flag 0 with the cursor off.
    int flagBefore;
    bool cursorOver;
    Face expectedFace;
    int expectedFlag;
};

// Both languages with both flags and both cursor states give eight rules, and two more use a
// capitalised name. The languages differ in one place: with the flag at 0 and the cursor over the
// button, German sets nothing while English sets the hover face again. The two keyboard tests
// below rest on that difference.
constexpr std::array<HoverRule, 10> kHoverRules = {{
    {"GermanEnterSetsHoverFace", "german", 1, true, Face::Hover, 0},
    {"GermanStayingOverSetsNothing", "german", 0, true, Face::Untouched, 0},
    {"GermanStayingOffSetsNothing", "german", 1, false, Face::Untouched, 1},
    {"GermanLeaveSetsPlainFace", "german", 0, false, Face::Plain, 1},
    {"EnglishEnterSetsHoverFace", "english", 1, true, Face::Hover, 0},
    {"EnglishStayingOverSetsHoverFaceAgain", "english", 0, true, Face::Hover, 0},
    {"EnglishStayingOffSetsNothing", "english", 1, false, Face::Untouched, 1},
    {"EnglishLeaveSetsPlainFace", "english", 0, false, Face::Plain, 1},
    // The language is compared exactly: no rule acts for any other text.
    {"CapitalisedLanguageEnterSetsNothing", "German", 1, true, Face::Untouched, 1},
    {"CapitalisedLanguageLeaveSetsNothing", "English", 0, false, Face::Untouched, 0},
}};

// The places probe both sides of the rectangle's borders: the last pixel column and row are still
// inside, the right and bottom edges one pixel further are not.
enum class Spot {
    Centre,
    TopLeftCorner,
    LastPixelColumn,
    LastPixelRow,
    RightEdge,
    BottomEdge,
    LeftOfButton,
    FarOutside
};

// A spot with the answer expected for it: whether a cursor there counts as over the button.
struct CursorPlace {
    const char* name;
    Spot spot;
    bool inside;
};

// Left and top belong to the rectangle, right and bottom do not. A gadget with left 10 and right
// 50 is hit at x = 10 and x = 49, but not at x = 9 or x = 50.
constexpr std::array<CursorPlace, 8> kCursorPlaces = {{
    {"Centre", Spot::Centre, true},
    {"TopLeftCorner", Spot::TopLeftCorner, true},
    {"LastPixelColumn", Spot::LastPixelColumn, true},
    {"LastPixelRow", Spot::LastPixelRow, true},
    {"RightEdge", Spot::RightEdge, false},
    {"BottomEdge", Spot::BottomEdge, false},
    {"LeftOfButton", Spot::LeftOfButton, false},
    {"FarOutside", Spot::FarOutside, false},
}};

// The screen position of a spot of a gadget's screen rectangle (right and bottom lie just outside).
platform::ScreenPoint PointAt(Spot spot, const platform::ScreenRect& r)
{
    // The middle of the other axis is used for the edge spots, so that only one coordinate at a
    // time is near a border.
    const int middleX = (r.left + r.right) / 2;
    const int middleY = (r.top + r.bottom) / 2;
    switch (spot) {
    case Spot::Centre:
        return {middleX, middleY};
    case Spot::TopLeftCorner:
        return {r.left, r.top};
    case Spot::LastPixelColumn:
        return {r.right - 1, middleY};
    case Spot::LastPixelRow:
        return {middleX, r.bottom - 1};
    case Spot::RightEdge:
        return {r.right, middleY};
    case Spot::BottomEdge:
        return {middleX, r.bottom};
    case Spot::LeftOfButton:
        return {r.left - 1, middleY};
    case Spot::FarOutside:
        break;
    }
    // FarOutside leaves the switch and ends here at the screen origin, which works only as long as
    // neither button covers that point.
    return {0, 0};
}

// The picture numbers of one button's four faces, with the state field that holds its flag. The
// pointer to member lets one test body run for both buttons.
struct ButtonFaces {
    int gadget;
    int app::AppState::*flag;
    int germanPlain, germanHover, englishPlain, englishHover;
};

// For picturesButtonPlain the faces are 12 and 88 in German, 15 and 91 in English. No picture
// number is shared between the buttons, so a face set on the wrong button is noticed.
constexpr std::array<ButtonFaces, 2> kButtons = {{
    {gadget::kPicturesButton, &app::AppState::picturesButtonPlain, 12, 88, 15, 91},
    {gadget::kFolderButton, &app::AppState::folderButtonPlain, 13, 89, 14, 90},
}};

// Drives the loop's functions on a started program, with the real screen cursor as input. Tests
// that need a certain hover state must move the cursor and run a hover step themselves.
class EventLoopTest : public InteractionFixture {
protected:
    // The cursor is shared by the whole screen and keeps its place from one test to the next, so
    // it is parked at the origin before the test looks at a face.
    void SetUp() override
    {
        StartWithShippedData();
        MoveCursor({0, 0});
    }

    static void MoveCursor(platform::ScreenPoint point) { QCursor::setPos(point.x, point.y); }

    void PlaceCursorOn(int id) { MoveCursor(PointAt(Spot::Centre, gadgets.ScreenRectOf(id))); }

    // Looks among the marker and the eight faces of both buttons, so that a button wearing the
    // other one's face is reported as that number.
    int ShownFace(int id) { return ShownImage(id, {kMarker, 12, 88, 13, 89, 14, 90, 15, 91}); }
};

// Runs the two buttons through ten rules at the four places that fit each rule, which makes 80
// hover steps. State, pictures and cursor are set anew before every step, so no case depends on
// the one before it.
TEST_F(EventLoopTest, HoverStepFollowsTheFaceRulesForEveryLanguageFlagAndCursorPlace)
{
    for (const ButtonFaces& button : kButtons) {
        const ButtonFaces& other = button.gadget == kButtons[0].gadget ? kButtons[1] : kButtons[0];
        for (const HoverRule& rule : kHoverRules) {
            for (const CursorPlace& place : kCursorPlaces) {
                // A rule for the cursor over the button is tried only at the inside places, and a
                // rule for the cursor off it only at the outside ones.
                if (place.inside != rule.cursorOver)
                    continue;
                SCOPED_TRACE(std::string("gadget ") + std::to_string(button.gadget) + ", " + rule.name + ", " +
                             place.name);
                program.state.language = rule.language;
                program.state.*button.flag = rule.flagBefore;
                // With its flag at 1 and the cursor elsewhere the other button has nothing to do
                // in any language, so a change to its face or flag would come from the step mixing
                // up the two buttons.
                program.state.*other.flag = 1;
                // The marker replaces the face left by the previous case. Without it an untouched
                // button could not be told from one that was given the same face again.
                gadgets.SetImage(button.gadget, images.Handle(kMarker));
                gadgets.SetImage(other.gadget, images.Handle(kMarker));
                MoveCursor(PointAt(place.spot, gadgets.ScreenRectOf(button.gadget)));

                interaction::HoverStep(program);

                // The capitalised "German" gives false here, which does no harm: its rule expects
                // Untouched, so neither set of faces is consulted.
                const bool german = std::string(rule.language) == "german";
                // Stays at the marker for Untouched; only Plain and Hover replace it with a face
                // of the rule's language.
                int expected = kMarker;
                if (rule.expectedFace == Face::Plain)
                    expected = german ? button.germanPlain : button.englishPlain;
                else if (rule.expectedFace == Face::Hover)
                    expected = german ? button.germanHover : button.englishHover;
                EXPECT_EQ(ShownFace(button.gadget), expected);
                EXPECT_EQ(program.state.*button.flag, rule.expectedFlag);
                EXPECT_EQ(ShownFace(other.gadget), kMarker);
                EXPECT_EQ(program.state.*other.flag, 1);
            }
        }
    }
}

// The hover step goes by the screen rectangle alone and not by visibility. Switching the tab must
// leave that rectangle as it was, which is compared first because the hover result depends on it.
TEST_F(EventLoopTest, CursorOverTheButtonOnAHiddenTabStillCounts)
{
    const platform::ScreenRect shownRect = gadgets.ScreenRectOf(gadget::kPicturesButton);
    gadgets.SetState(gadget::kTabPanel, 6);
    ASSERT_EQ(gadgets.CurrentTab(gadget::kTabPanel), 6);
    const platform::ScreenRect hiddenRect = gadgets.ScreenRectOf(gadget::kPicturesButton);
    EXPECT_EQ(hiddenRect.left, shownRect.left);
    EXPECT_EQ(hiddenRect.top, shownRect.top);
    EXPECT_EQ(hiddenRect.right, shownRect.right);
    EXPECT_EQ(hiddenRect.bottom, shownRect.bottom);

    PlaceCursorOn(gadget::kPicturesButton);
    interaction::HoverStep(program);
    EXPECT_EQ(program.state.picturesButtonPlain, 0);
    EXPECT_EQ(program.state.folderButtonPlain, 1);
}

// The face goes from 12 over 88 and 15 to 91 while the cursor stays still. Switching the language
// sets the plain English face but leaves the flag at 0, and the English rule for flag 0 with the
// cursor over sets the hover face again in the next step.
TEST_F(EventLoopTest, KeyboardSwitchToEnglishOverAHoveredButtonShowsTheEnglishHoverFaceNextPass)
{
    // The loop starts on the plain German faces with both flags set.
    ASSERT_EQ(ShownFace(gadget::kPicturesButton), 12);
    ASSERT_EQ(ShownFace(gadget::kFolderButton), 13);
    ASSERT_EQ(program.state.picturesButtonPlain, 1);
    ASSERT_EQ(program.state.folderButtonPlain, 1);

    PlaceCursorOn(gadget::kPicturesButton);
    interaction::HoverStep(program);
    ASSERT_EQ(ShownFace(gadget::kPicturesButton), 88);

    // Dispatched directly, so the cursor stays on the picture button, as it would when the flag is
    // chosen by keyboard.
    interaction::Dispatch(program, gadget::kEnglishFlag);
    EXPECT_EQ(ShownFace(gadget::kPicturesButton), 15);
    EXPECT_EQ(program.state.picturesButtonPlain, 0);

    interaction::HoverStep(program);
    EXPECT_EQ(ShownFace(gadget::kPicturesButton), 91);
    EXPECT_EQ(program.state.picturesButtonPlain, 0);
}

// The opposite case to the test above, on the other button: the face goes from 90 to 13 and stays
// there, because German sets a hover face only when the flag changes from 1 to 0. The cursor has
// to leave and come back before 89 appears.
TEST_F(EventLoopTest, KeyboardSwitchToGermanOverAHoveredButtonKeepsThePlainFaceUntilLeaveAndEnter)
{
    interaction::Dispatch(program, gadget::kEnglishFlag);
    PlaceCursorOn(gadget::kFolderButton);
    interaction::HoverStep(program);
    ASSERT_EQ(ShownFace(gadget::kFolderButton), 90);

    interaction::Dispatch(program, gadget::kGermanFlag);
    EXPECT_EQ(ShownFace(gadget::kFolderButton), 13);
    EXPECT_EQ(program.state.folderButtonPlain, 0);

    // Flag 0 with the cursor over is the German case that sets nothing, so this step keeps 13.
    interaction::HoverStep(program);
    EXPECT_EQ(ShownFace(gadget::kFolderButton), 13);
    EXPECT_EQ(program.state.folderButtonPlain, 0);

    // Leaving sets the plain face, which is already shown; what matters is the flag going back to
    // 1, since the next enter needs it.
    MoveCursor({0, 0});
    interaction::HoverStep(program);
    EXPECT_EQ(ShownFace(gadget::kFolderButton), 13);
    EXPECT_EQ(program.state.folderButtonPlain, 1);

    PlaceCursorOn(gadget::kFolderButton);
    interaction::HoverStep(program);
    EXPECT_EQ(ShownFace(gadget::kFolderButton), 89);
    EXPECT_EQ(program.state.folderButtonPlain, 0);
}

// The return value of HandleEvent says whether the loop goes on. The event's kind decides that,
// not the number of the last gadget, and the hover step runs whatever the answer is.
TEST_F(EventLoopTest, OnlyTheCloseRequestEndsThePassAndItStillRunsTheHoverStep)
{
    // The click only queues an event. It has to be taken before LastGadget names the button, and
    // HandleEvent then finds the gadget there.
    qobject_cast<QAbstractButton*>(Widget(gadget::kPicturesButton))->click();
    ASSERT_TRUE(TakeGadgetEvent());
    ASSERT_EQ(gadgets.LastGadget(), gadget::kPicturesButton);

    // Gadget 16 shares its number with the close request's code; its event opens the file dialog.
    EXPECT_TRUE(interaction::HandleEvent(program, platform::kGadgetEvent));
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);

    // Later events of other kinds do not dispatch the last gadget again.
    PlaceCursorOn(gadget::kPicturesButton);
    // LastGadget still names the picture button here. The file dialog count staying at 1 shows
    // that only a gadget event dispatches it, while the flag falling to 0 shows that the hover
    // step ran.
    EXPECT_TRUE(interaction::HandleEvent(program, platform::kOtherEvent));
    EXPECT_EQ(program.state.picturesButtonPlain, 0);
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);

    MoveCursor({0, 0});
    // The flag was 0 and the cursor has left, so its return to 1 proves that the hover step ran
    // although the answer is false.
    EXPECT_FALSE(interaction::HandleEvent(program, platform::kCloseRequest));
    EXPECT_EQ(program.state.picturesButtonPlain, 1);
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
}

// Runs the real loop, which blocks until it ends. The input must therefore be scheduled beforehand
// and is delivered by timers while the loop handles events.
TEST_F(EventLoopTest, LoopRunsAGadgetEventOfButton16AndEndsOnlyOnTheCloseBox)
{
    // Set just before the window is closed. If the click on button 16 ended the loop by itself,
    // RunEventLoop would return with this still false.
    bool closeSent = false;
    QTimer::singleShot(0, [&] { qobject_cast<QAbstractButton*>(Widget(gadget::kPicturesButton))->click(); });
    QTimer::singleShot(50, [&] {
        closeSent = true;
        Window()->close();
    });
    interaction::RunEventLoop(program);
    EXPECT_TRUE(closeSent);
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    // The close request only ends the loop; the window is still on screen when the loop returns.
    EXPECT_TRUE(Window()->isVisible());
}

// Everything a handler could change, as readable lines.
std::vector<std::string> Observe(const app::Program& program, const ScriptedDialogs& dialogs)
{
    // The lines mix state fields, gadget texts and dialog counts, so that a failed comparison
    // shows by its label what changed. The title, description and placement gadgets are left out,
    // which lets a later test type into them without changing the result.
    const app::AppState& state = program.state;
    const platform::GadgetToolkit& gadgets = program.gadgets;
    return {
        "language " + state.language,
        "hover flags " + std::to_string(state.picturesButtonPlain) + std::to_string(state.folderButtonPlain),
        "option flags " + std::to_string(state.upperOptionSelected) + std::to_string(state.lowerOptionSelected),
        "pickMode " + std::to_string(state.pickMode),
        "pickedFolder " + state.pickedFolder,
        "dialogs " + std::to_string(dialogs.fileRequests.size()) + " " + std::to_string(dialogs.folderRequests.size()) +
            " " + std::to_string(dialogs.colourRequests.size()) + " " + std::to_string(dialogs.messages.size()),
        "spins " + gadgets.GetText(gadget::kFirstSpin) + " " + gadgets.GetText(gadget::kSecondSpin),
        "field 25 " + gadgets.GetText(gadget::kTargetFolderField),
        "tab 0 " + gadgets.TabTitle(gadget::kTabPanel, 0),
        "rows " + std::to_string(gadgets.CountRows(gadget::kPictureList)),
        "preview " + std::to_string(gadgets.Exists(gadget::kPreviewPicture)),
        "coloured " + std::to_string(program.colouring.Records().size()),
    };
}

// One row of the dispatch test. The prepare step runs before the dialogs are counted, so dialogs
// it opens itself do not enter the expected numbers; the check runs straight after the dispatch.
struct DispatchCase {
    int gadget;
    std::function<void()> prepare;
    std::function<void()> check;
    // How many dialogs of each kind the dispatch itself should add.
    int fileDialogs, folderDialogs, colourDialogs;
};

class EventLoopDispatchTest : public EventLoopTest {
protected:
    // Lists one real picture, a red bitmap of 64 by 48 pixels, by answering the file dialog of
    // PickFiles with its path, and then selects its row so that a preview has something to show.
    // An assertion failing in here leaves only this helper, not the test that called it.
    void ListOneBitmap()
    {
        const std::string path = PathText(folder.Path() / "shot.bmp");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
        dialogs.fileReplies = {{path}};
        interaction::PickFiles(program);
        gadgets.SetState(gadget::kPictureList, 0);
    }
};

}  // namespace

// The cases run in order on one program, and what one changes is still there for the next. After
// the English flag the language stays English, yet the folder dialogs are still expected to ask
// for "Verzeichnis". Cases whose result could already hold set the opposite first, as the German
// flag does by switching to English.
TEST_F(EventLoopDispatchTest, EachGadgetOfTheDispatchTableRunsItsOwnHandler)
{
    const std::vector<DispatchCase> cases = {
        {gadget::kGermanFlag, [this] { app::SwitchToEnglish(program); },
         [this] {
             EXPECT_EQ(program.state.language, "german");
             EXPECT_EQ(gadgets.TabTitle(gadget::kTabPanel, 0), "Grundeinstellungen");
         },
         0, 0, 0},
        {gadget::kPicturesButton, [] {}, [this] { EXPECT_EQ(program.state.pickMode, 1); }, 1, 0, 0},
        {gadget::kEnglishFlag, [] {},
         [this] {
             EXPECT_EQ(program.state.language, "english");
             EXPECT_EQ(gadgets.TabTitle(gadget::kTabPanel, 0), "Basic settings");
         },
         0, 0, 0},
        {gadget::kUpperOption, [] {},
         [this] {
             EXPECT_EQ(program.state.upperOptionSelected, 1);
             EXPECT_EQ(program.state.lowerOptionSelected, 0);
         },
         0, 0, 0},
        {gadget::kLowerOption, [this] { interaction::SelectUpperOption(program); },
         [this] {
             EXPECT_EQ(program.state.upperOptionSelected, 0);
             EXPECT_EQ(program.state.lowerOptionSelected, 1);
         },
         0, 0, 0},
        {gadget::kFolderButton, [this] { program.state.pickMode = 1; },
         [this] {
             EXPECT_EQ(program.state.pickMode, 0);
             EXPECT_EQ(dialogs.folderRequests.back(), (std::pair<std::string, std::string>("Verzeichnis", "/")));
         },
         0, 1, 0},
        {gadget::kPictureList, [this] { ListOneBitmap(); },
         [this] {
             // The preview is not complete when the dispatch returns, so it is finished first. The
             // width of 64 is that of the listed bitmap, which shows it unscaled.
             ASSERT_TRUE(FinishPreview());
             ASSERT_TRUE(gadgets.Exists(gadget::kPreviewPicture));
             EXPECT_EQ(gadgets.Geometry(gadget::kPreviewPicture).width, 64);
         },
         0, 0, 0},
        {gadget::kTargetFolderButton, [this] { gadgets.SetText(gadget::kTargetFolderField, "keep"); },
         [this] {
             EXPECT_EQ(gadgets.GetText(gadget::kTargetFolderField), "");
             EXPECT_EQ(dialogs.folderRequests.back(), (std::pair<std::string, std::string>("Verzeichnis", "/")));
         },
         0, 1, 0},
        {gadget::kFirstSpin,
         [this] {
             // Both fields get a text that is not a number. The handler of the first spin puts 4
             // into its own field, and the other still reading "7x" shows that it was not handled
             // too.
             gadgets.SetText(gadget::kFirstSpin, "7x");
             gadgets.SetText(gadget::kSecondSpin, "7x");
         },
         [this] {
             EXPECT_EQ(gadgets.GetText(gadget::kFirstSpin), "4");
             EXPECT_EQ(gadgets.GetText(gadget::kSecondSpin), "7x");
         },
         0, 0, 0},
        {gadget::kSecondSpin,
         [this] {
             gadgets.SetText(gadget::kFirstSpin, "7x");
             gadgets.SetText(gadget::kSecondSpin, "7x");
         },
         [this] {
             EXPECT_EQ(gadgets.GetText(gadget::kFirstSpin), "7x");
             EXPECT_EQ(gadgets.GetText(gadget::kSecondSpin), "4");
         },
         0, 0, 0},
        {gadget::kFirstSwatch, [] {},
         [this] { EXPECT_EQ(dialogs.colourRequests.back(), platform::MakeColour(255, 255, 255)); }, 0, 0, 1},
        {gadget::kSecondSwatch, [] {},
         [this] { EXPECT_EQ(dialogs.colourRequests.back(), platform::MakeColour(0, 0, 0)); }, 0, 0, 1},
    };
    for (const DispatchCase& each : cases) {
        SCOPED_TRACE("gadget " + std::to_string(each.gadget));
        each.prepare();
        // The dialog records grow over the whole test, so each case compares the growth since this
        // point. The picture list's file dialog was opened while preparing and is already counted.
        const std::size_t files = dialogs.fileRequests.size();
        const std::size_t folders = dialogs.folderRequests.size();
        const std::size_t colours = dialogs.colourRequests.size();
        interaction::Dispatch(program, each.gadget);
        each.check();
        EXPECT_EQ(dialogs.fileRequests.size() - files, static_cast<std::size_t>(each.fileDialogs));
        EXPECT_EQ(dialogs.folderRequests.size() - folders, static_cast<std::size_t>(each.folderDialogs));
        EXPECT_EQ(dialogs.colourRequests.size() - colours, static_cast<std::size_t>(each.colourDialogs));
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

// Fills the program with things a wrong handler would disturb: a listed picture, its preview, two
// bad spin texts and a folder text. Each dispatch is compared with one snapshot taken beforehand,
// so a change that lingers fails at the first number causing it.
TEST_F(EventLoopDispatchTest, EventsOfGadgetsOutsideTheDispatchTableChangeNothing)
{
    ListOneBitmap();
    // The preview picture's own number is among those tried below, so the gadget has to exist by
    // then.
    interaction::ShowPreview(program);
    ASSERT_TRUE(FinishPreview());
    gadgets.SetText(gadget::kFirstSpin, "7x");
    gadgets.SetText(gadget::kSecondSpin, "7x");
    gadgets.SetText(gadget::kTargetFolderField, "keep");
    const std::vector<std::string> before = Observe(program, dialogs);
    // The snapshot lines tell only whether a preview exists, so its pixels are kept separately to
    // notice a redrawn or replaced one.
    const QImage previewBefore = Widget(gadget::kPreviewPicture)->grab().toImage();
    // Besides real gadgets the list has bare numbers, a negative one among them, so that unknown
    // numbers are covered as well.
    for (int id : {gadget::kTabPanel, gadget::kTitleField, gadget::kDescriptionField, gadget::kTargetFolderField,
                   gadget::kEditButton, gadget::kPictureSizeList, gadget::kThumbnailSizeList, gadget::kPlacementList,
                   gadget::kPreviewPicture, gadget::kPreviewPane, gadget::kCredits, 35, 97, -1, 18, 104, 13100}) {
        SCOPED_TRACE("gadget " + std::to_string(id));
        interaction::Dispatch(program, id);
        EXPECT_EQ(Observe(program, dialogs), before);
    }
    EXPECT_EQ(Widget(gadget::kPreviewPicture)->grab().toImage(), previewBefore);
}

// Unlike the direct dispatches above, this one types and clicks on the widgets, so the events pass
// through the toolkit's queue.
TEST_F(EventLoopDispatchTest, RealGadgetEventsOfFieldsListsAndTheEditButtonChangeNothing)
{
    gadgets.SetText(gadget::kFirstSpin, "7x");
    const std::vector<std::string> before = Observe(program, dialogs);
    QTest::keyClicks(Widget(gadget::kTitleField), "Titel");
    QTest::keyClicks(Widget(gadget::kDescriptionField), "Text");
    QTest::keyClick(Widget(gadget::kPlacementList), Qt::Key_Down);
    QTest::mouseClick(Widget(gadget::kEditButton), Qt::LeftButton);
    const std::vector<int> delivered = DeliverQueuedEvents();
    // Without this check the test would also pass if no event had been sent at all, since nothing
    // would have changed then either.
    for (int id : {gadget::kTitleField, gadget::kDescriptionField, gadget::kPlacementList, gadget::kEditButton}) {
        SCOPED_TRACE("gadget " + std::to_string(id));
        EXPECT_NE(std::find(delivered.begin(), delivered.end(), id), delivered.end());
    }
    EXPECT_EQ(Observe(program, dialogs), before);
}
