// The design controls, driven through their widgets and the loop's pass: the option pair, the two
// spins, the two colour swatches and the target folder's "..." button.
#include "interaction_fixture.h"

#include "interaction/design_controls.h"
#include "interaction/gallery_button.h"
#include "toolkit/colouring_kit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace {

namespace gadget = app::gadget;
namespace image = app::image;

// A picture that is neither mark: a button still showing it had no face set.
constexpr int kMarker = image::kGermanFlag;

// Starts the whole program with its shipped data for each test, so the expected start values (both
// spins at 4, the lower option chosen) come from a real start-up and not from the fixture.
class DesignControlsTest : public InteractionFixture {
protected:
    void SetUp() override
    {
        StartWithShippedData();
        // The pointer starts each test in the same place, wherever an earlier one left it.
        QCursor::setPos(0, 0);
    }

    // The marker is among the candidates, so a face nobody has set since the test put the marker
    // there can be told from both real marks.
    int Mark(int id) { return ShownImage(id, {kMarker, image::kMarkEmpty, image::kMarkChosen}); }

    // Finds the button by the direction of its arrow among the spin's child widgets. The result is
    // null when there is none, so callers check it before clicking.
    static QToolButton* Arrow(int spin, Qt::ArrowType direction)
    {
        for (QToolButton* arrow : Widget(spin)->findChildren<QToolButton*>()) {
            if (arrow->arrowType() == direction)
                return arrow;
        }
        return nullptr;
    }

    // Gives a copy of the first record for the gadget, or nothing when it has none. The copy stays
    // valid when a later click changes the records.
    std::optional<platform::ColouringRecord> ColouringOf(int id) const
    {
        const auto& records = program.colouring.Records();
        const auto found = std::find_if(records.begin(), records.end(),
                                        [id](const platform::ColouringRecord& record) { return record.gadget == id; });
        if (found == records.end())
            return std::nullopt;
        return *found;
    }
};

TEST_F(DesignControlsTest, ClickingTheChosenMarkChangesNothingAndTheOtherSwapsBoth)
{
    ASSERT_EQ(Mark(gadget::kUpperOption), image::kMarkEmpty);
    ASSERT_EQ(Mark(gadget::kLowerOption), image::kMarkChosen);
    struct Step {
        const char* name;
        int click;
        int upper, lower;
        int upperFace, lowerFace;
    };
    // The steps run in order on one program, each starting from the choice the step before left.
    // The lower option is chosen at first, so step one clicks the mark that is already set, and
    // step two is the first to swap.
    constexpr std::array<Step, 4> steps = {{
        {"ChosenLowerAgainChangesNothing", gadget::kLowerOption, 0, 1, kMarker, kMarker},
        {"UpperSwapsBoth", gadget::kUpperOption, 1, 0, image::kMarkChosen, image::kMarkEmpty},
        {"ChosenUpperAgainChangesNothing", gadget::kUpperOption, 1, 0, kMarker, kMarker},
        {"LowerSwapsBack", gadget::kLowerOption, 0, 1, image::kMarkEmpty, image::kMarkChosen},
    }};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Both faces are overwritten before each click. A marker still there afterwards proves
        // that the click set no image, which the two state values alone could not show.
        gadgets.SetImage(gadget::kUpperOption, images.Handle(kMarker));
        gadgets.SetImage(gadget::kLowerOption, images.Handle(kMarker));
        Click(step.click);
        EXPECT_EQ(program.state.upperOptionSelected, step.upper);
        EXPECT_EQ(program.state.lowerOptionSelected, step.lower);
        EXPECT_EQ(Mark(gadget::kUpperOption), step.upperFace);
        EXPECT_EQ(Mark(gadget::kLowerOption), step.lowerFace);
    }
}

TEST_F(DesignControlsTest, TypingIntoASpinIsUndoneAtOnce)
{
    for (int spin : {gadget::kFirstSpin, gadget::kSecondSpin}) {
        SCOPED_TRACE(spin);
        auto* field = Widget(spin)->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, "7");
        // Checked before the events are delivered: the typed 7 has to be in the field first, or
        // the "4" found afterwards would prove nothing.
        ASSERT_NE(gadgets.GetText(spin), "4");
        DeliverQueuedEvents();
        EXPECT_EQ(gadgets.GetText(spin), "4");
        EXPECT_EQ(gadgets.GetState(spin), 4);
    }
}

TEST_F(DesignControlsTest, SpinArrowsStepWithinOneToEightAndTheFieldFollows)
{
    struct Case {
        int spin;
        int start;
        Qt::ArrowType arrow;
        int value;
    };
    // Both ends are covered as well as the middle: 4 steps to 5 or 3, while 8 stays 8 on the up
    // arrow and 1 stays 1 on the down arrow.
    constexpr std::array<Case, 7> cases = {{
        {gadget::kFirstSpin, 4, Qt::UpArrow, 5},
        {gadget::kFirstSpin, 4, Qt::DownArrow, 3},
        {gadget::kFirstSpin, 8, Qt::UpArrow, 8},
        {gadget::kFirstSpin, 1, Qt::DownArrow, 1},
        {gadget::kSecondSpin, 4, Qt::UpArrow, 5},
        {gadget::kSecondSpin, 8, Qt::UpArrow, 8},
        {gadget::kSecondSpin, 1, Qt::DownArrow, 1},
    }};
    for (const Case& each : cases) {
        SCOPED_TRACE("spin " + std::to_string(each.spin) + " from " + std::to_string(each.start) +
                     (each.arrow == Qt::UpArrow ? " up" : " down"));
        const int other = each.spin == gadget::kFirstSpin ? gadget::kSecondSpin : gadget::kFirstSpin;
        // Both spins start from the same number, so a step that reached the wrong one shows: after
        // 4 goes up to 5, the other must still hold 4. State and text are set separately because
        // the test checks them separately.
        for (int spin : {each.spin, other}) {
            gadgets.SetState(spin, each.start);
            gadgets.SetText(spin, std::to_string(each.start));
        }
        // A stale text shows whether the handler wrote the value back even where it did not change.
        gadgets.SetText(each.spin, "stale");
        QToolButton* arrow = Arrow(each.spin, each.arrow);
        ASSERT_NE(arrow, nullptr);
        arrow->click();
        DeliverQueuedEvents();
        EXPECT_EQ(gadgets.GetState(each.spin), each.value);
        EXPECT_EQ(gadgets.GetText(each.spin), std::to_string(each.value));
        EXPECT_EQ(gadgets.GetState(other), each.start);
        EXPECT_EQ(gadgets.GetText(other), std::to_string(each.start));
    }
}

TEST_F(DesignControlsTest, WritingTheSpinsTextRaisesNoEventOfItsOwn)
{
    gadgets.SetText(gadget::kFirstSpin, "stale");
    // Called directly, without a click, so that an event found afterwards can only stem from the
    // write itself. Such an event could set off another refresh.
    interaction::RefreshSpinText(program, gadget::kFirstSpin);
    EXPECT_EQ(gadgets.GetText(gadget::kFirstSpin), "4");
    EXPECT_FALSE(TakeGadgetEvent());
}

TEST_F(DesignControlsTest, SwatchesShowTheChosenColourAndACancelGoesBackToTheStartColour)
{
    struct Step {
        const char* name;
        int swatch;
        platform::ColourValue reply;  // -1: cancel
        platform::ColourValue askedWith;
        platform::ColourValue painted;
    };
    constexpr platform::ColourValue kWhite = platform::MakeColour(255, 255, 255);
    constexpr platform::ColourValue kBlack = platform::MakeColour(0, 0, 0);
    // The third reply, 0x12345678, has a top byte that is no part of the colour; with it dropped,
    // 0x00345678 is painted. In each row the dialog is asked with the swatch's start colour, even
    // right after another was chosen: red is painted first, yet the next request is white again.
    constexpr std::array<Step, 7> steps = {{
        {"FirstRed", gadget::kFirstSwatch, platform::MakeColour(255, 0, 0), kWhite, platform::MakeColour(255, 0, 0)},
        {"FirstOpensOnWhiteAgainAndCancelPaintsWhite", gadget::kFirstSwatch, -1, kWhite, kWhite},
        {"FirstOnlyColourBytesCount", gadget::kFirstSwatch, 0x12345678, kWhite, 0x00345678},
        {"SecondGreen", gadget::kSecondSwatch, platform::MakeColour(0, 255, 0), kBlack,
         platform::MakeColour(0, 255, 0)},
        {"SecondOpensOnBlackAgainAndCancelPaintsBlack", gadget::kSecondSwatch, -1, kBlack, kBlack},
        {"SecondBlue", gadget::kSecondSwatch, platform::MakeColour(10, 20, 250), kBlack,
         platform::MakeColour(10, 20, 250)},
        {"SecondCancelAfterBluePaintsBlack", gadget::kSecondSwatch, -1, kBlack, kBlack},
    }};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        dialogs.colourReplies = {step.reply};
        dialogs.colourRequests.clear();
        Click(step.swatch);
        // The requests were cleared before the click, so comparing the whole list also proves that
        // the dialog opened exactly once.
        EXPECT_EQ(dialogs.colourRequests, std::vector<platform::ColourValue>{step.askedWith});
        const std::optional<platform::ColouringRecord> record = ColouringOf(step.swatch);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->operation, platform::ColouringOperation::Button);
        EXPECT_EQ(record->front, -1);
        EXPECT_EQ(record->back, step.painted);
        // The record tells what was asked for; the pixel tells that the colour reached the button
        // on screen.
        EXPECT_EQ(PixelOf(step.swatch, 7, 7), step.painted);
    }
}

TEST_F(DesignControlsTest, TargetFolderFieldShowsTheChosenFolderWithItsSeparatorOrNothing)
{
    struct Step {
        const char* name;
        std::optional<std::string> reply;  // none: cancel
        const char* field;
    };
    const std::array<Step, 4> steps = {{
        {"ChosenFolderGetsTheSeparator", "/home/x/Bilder", "/home/x/Bilder/"},
        {"CancelEmptiesTheField", std::nullopt, ""},
        {"SeparatorIsNotDoubled", "/home/x/Bilder/", "/home/x/Bilder/"},
        {"RootStaysRoot", "/", "/"},
    }};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A reply list left empty is how a step cancels the dialog.
        dialogs.folderReplies.clear();
        if (step.reply)
            dialogs.folderReplies.push_back(*step.reply);
        dialogs.folderRequests.clear();
        Click(gadget::kTargetFolderButton);
        // The same request is expected in every step: the dialog opens on "/" even when the field
        // already holds a folder from the step before.
        const std::vector<std::pair<std::string, std::string>> asked = {{"Verzeichnis", "/"}};
        EXPECT_EQ(dialogs.folderRequests, asked);
        EXPECT_EQ(gadgets.GetText(gadget::kTargetFolderField), step.field);
    }
}

// The picture pages' options on the tab "Design": off at start, each turned on and off by its own
// mark alone, and what the gallery is asked to make follows them.
TEST_F(DesignControlsTest, PicturePageOptionsTurnOnAndOffOneByOne)
{
    // Ties a mark to the program state it toggles and to the request field that must follow,
    // through member pointers, so one loop can check all three options alike.
    struct Option {
        const char* name;
        int mark;
        bool app::AppState::*chosen;
        bool gallery::GalleryDescription::*asked;
    };
    const Option options[] = {
        {"date", gadget::kPhotoDateMark, &app::AppState::photoDateShown, &gallery::GalleryDescription::photoDate},
        {"description", gadget::kPhotoDescriptionMark, &app::AppState::photoDescriptionShown,
         &gallery::GalleryDescription::photoDescription},
        {"original", gadget::kOriginalLinkMark, &app::AppState::originalLinked,
         &gallery::GalleryDescription::originalLink},
    };
    // Options are told apart by address, so the argument must point into the array itself; a
    // pointer to a copy would match none. Null means that no option may be on.
    const auto expectOnly = [&](const Option* on) {
        // Built anew from the program on each call, so it reflects the click just made.
        const gallery::GalleryDescription description = interaction::DescribeGallery(program);
        for (const Option& option : options) {
            SCOPED_TRACE(option.name);
            const bool chosen = &option == on;
            EXPECT_EQ(program.state.*option.chosen, chosen);
            EXPECT_EQ(Mark(option.mark), chosen ? image::kMarkChosen : image::kMarkEmpty);
            EXPECT_EQ(description.*option.asked, chosen);
        }
    };
    expectOnly(nullptr);
    // The loop variable is a reference, as expectOnly compares addresses. Each option is switched
    // off again before the next, so a click that touched a neighbour shows up at once.
    for (const Option& option : options) {
        SCOPED_TRACE(std::string("pressing ") + option.name);
        Click(option.mark);
        expectOnly(&option);
        Click(option.mark);
        expectOnly(nullptr);
    }
}

}  // namespace
