// The skin colours: what skin.ini gives the six components, the colour values made of them, and
// the colours the window's panels and buttons receive.
#include "program_fixture.h"

#include <QPushButton>

#include "app/numbers.h"
#include "app/skin.h"
#include "toolkit/colouring_kit.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

namespace {

// The ends of the 32-bit range, where components too large to hold are expected to stop.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct SkinCase {
    const char* name;
    // An empty string is a file with nothing in it, which is a different case from no file,
    // although both expect the defaults.
    std::optional<const char*> file;       // absent: no skin.ini at all
    std::array<std::int32_t, 6> expected;  // rot, gruen, blau, schrot, schgruen, schblau
};

const auto kSkinCases = std::to_array<SkinCase>({
    {"no file keeps the defaults", std::nullopt, {112, 166, 248, 0, 0, 0}},
    {"empty file keeps the defaults", "", {112, 166, 248, 0, 0, 0}},
    {"only schrot changes only the text red", "schrot=255\n", {112, 166, 248, 255, 0, 0}},
    {"each key fills its own component",
     "schblau=6\nschgruen=5\nschrot=4\nblau=3\ngruen=2\nrot=1\n",
     {1, 2, 3, 4, 5, 6}},
    {"keys in capitals", "ROT=1\nGruen=2\n", {1, 2, 248, 0, 0, 0}},
    {"blanks around key and value", "  rot   =   7  \n", {7, 166, 248, 0, 0, 0}},
    {"exponent", "rot=1.5e2\n", {150, 166, 248, 0, 0, 0}},
    {"trailing letters ignored", "rot=12abc\n", {12, 166, 248, 0, 0, 0}},
    {"empty value is zero not the default", "rot=\ngruen=abc\n", {0, 0, 248, 0, 0, 0}},
    {"negative", "rot=-5\n", {-5, 166, 248, 0, 0, 0}},
    {"above 255 is kept", "rot=256\n", {256, 166, 248, 0, 0, 0}},
    {"100.5 to even 100", "rot=100.5\n", {100, 166, 248, 0, 0, 0}},
    {"101.5 to even 102", "rot=101.5\n", {102, 166, 248, 0, 0, 0}},
    {"2.5 to even 2", "rot=2.5\n", {2, 166, 248, 0, 0, 0}},
    {"-0.4 to 0", "rot=-0.4\n", {0, 166, 248, 0, 0, 0}},
    {"100.6 to nearest 101", "rot=100.6\n", {101, 166, 248, 0, 0, 0}},
    {"huge values saturate", "rot=1e20\ngruen=-1e20\n", {kMax, kMin, 248, 0, 0, 0}},
    {"other keys ignored", "rott=1\nfarbe=2\nblau=3\n", {112, 166, 3, 0, 0, 0}},
});

class SkinTest : public ProgramFixture {};

TEST_F(SkinTest, LoadSkinColoursReadsEachComponentFromSkinIni)
{
    const std::filesystem::path skinFile = folder.Path() / "skin.ini";
    for (const SkinCase& each : kSkinCases) {
        SCOPED_TRACE(each.name);
        // The file of the row before must not be seen by a row without one. Removing a file that
        // is not there is no error.
        std::filesystem::remove(skinFile);
        if (each.file)
            folder.Write("skin.ini", *each.file);
        // No row expects -1, so a component that the load leaves untouched shows up, as would a
        // value carried over from the row before.
        program.state.skin = {-1, -1, -1, -1, -1, -1};
        app::LoadSkinColours(program);
        const app::SkinColours& skin = program.state.skin;
        EXPECT_EQ(
            (std::array<std::int32_t, 6>{skin.rot, skin.gruen, skin.blau, skin.schrot, skin.schgruen, skin.schblau}),
            each.expected);
    }
}

// A colour value is red + green * 256 + blue * 65536 with no cutting of the components. So red 256
// and green 1 both give 256, and red -1 with green 1 gives -1 + 256 = 255, which is plain red 255.
TEST(SkinColourValue, ComponentsCarryIntoTheirNeighbours)
{
    struct Case {
        const char* name;
        app::SkinColours left;
        app::SkinColours right;
    };
    constexpr std::array<Case, 3> kCases = {{
        {"red 256 is green 1", {256, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}},
        {"green 256 is blue 1", {0, 256, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}},
        {"red -1 borrows from green", {-1, 1, 0, 0, 0, 0}, {255, 0, 0, 0, 0, 0}},
    }};
    for (const Case& each : kCases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(app::SkinBackground(each.left), app::SkinBackground(each.right));
        // The same three numbers are moved to the text components with the background at 0. This
        // shows that the text colour follows the same formula and reads its own three fields.
        const app::SkinColours asText{0, 0, 0, each.left.rot, each.left.gruen, each.left.blau};
        EXPECT_EQ(app::SkinText(asText), app::SkinBackground(each.right));
    }
    // Fixed sums tie the formula down, since the pairs above would also agree if both sides were
    // wrong alike: 112 + 42496 + 16252928 = 16295536.
    EXPECT_EQ(app::SkinBackground({112, 166, 248, 0, 0, 0}), 112 + 166 * 256 + 248 * 65536);
    EXPECT_EQ(app::SkinText({0, 0, 0, 1, 2, 3}), 1 + 2 * 256 + 3 * 65536);
}

TEST_F(SkinTest, RedAboveRangeReadFromTheFileGivesTheSameColourAsGreenOne)
{
    // Green and blue are written out as 0 because missing keys would bring in their defaults, 166
    // and 248.
    folder.Write("skin.ini", "rot=256\ngruen=0\nblau=0\n");
    app::LoadSkinColours(program);
    EXPECT_EQ(app::SkinBackground(program.state.skin), platform::MakeColour(0, 1, 0));
}

class AppliedSkinTest : public ProgramFixture {
protected:
    static constexpr platform::ColourValue kBlack = 0;
    static constexpr platform::ColourValue kWhite = 255 + 255 * 256 + 255 * 65536;
    // These components must stay the same as rot, gruen and blau in the skin.ini that `SetUp`
    // writes.
    static constexpr platform::ColourValue kSkin = 10 + 20 * 256 + 30 * 65536;

    void SetUp() override
    {
        folder.CopyShippedDataFiles();
        // Written after the shipped files, so that none of them can replace it, and before
        // `Start`, so that the window is coloured from it.
        folder.Write("skin.ini", "rot=10\ngruen=20\nblau=30\nschrot=40\nschgruen=50\nschblau=60\n");
        Start();
    }

    // The widget is drawn into an image, so x and y count from its own top left corner, not the
    // window's. The pixel is rebuilt through `MakeColour` because QRgb orders its channels
    // differently and carries alpha.
    static platform::ColourValue GrabbedPixel(int gadget, int x, int y)
    {
        const QImage shot = Widget(gadget)->grab().toImage();
        const QRgb pixel = shot.pixel(x, y);
        return platform::MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
    }
};

TEST_F(AppliedSkinTest, TheSkinnedGadgetsAreColouredInTheirOrder)
{
    using platform::ColouringOperation;
    struct Call {
        int gadget;
        ColouringOperation operation;
        platform::ColourValue front;
        platform::ColourValue back;
    };
    // The order of the rows is part of what is tested. The text colour 40, 50, 60 from skin.ini
    // appears in none of them: the fronts are black, white or the skin's background colour.
    constexpr auto kCalls = std::to_array<Call>({
        {92, ColouringOperation::Gadget, kBlack, kWhite},
        {4, ColouringOperation::Gadget, kBlack, kSkin},
        {10, ColouringOperation::Gadget, kBlack, kSkin},
        {8, ColouringOperation::Gadget, kBlack, kSkin},
        {9, ColouringOperation::Gadget, kBlack, kSkin},
        {5, ColouringOperation::Gadget, kBlack, kSkin},
        {6, ColouringOperation::Gadget, kBlack, kSkin},
        {7, ColouringOperation::Gadget, kBlack, kSkin},
        {11, ColouringOperation::Gadget, kBlack, kSkin},
        {170, ColouringOperation::Gadget, kBlack, kSkin},
        {30, ColouringOperation::Button, kSkin, kSkin},
        {85, ColouringOperation::Button, kBlack, kSkin},
        {86, ColouringOperation::Button, kWhite, kWhite},
        {87, ColouringOperation::Button, kBlack, kBlack},
        {140, ColouringOperation::Gadget, kBlack, kSkin},
        {190, ColouringOperation::Gadget, kBlack, kSkin},
    });
    const std::vector<platform::ColouringRecord>& records = program.colouring.Records();
    // This has to stop the test on a difference, since the loop indexes the records by the number
    // of expected calls.
    ASSERT_EQ(records.size(), kCalls.size());
    for (std::size_t index = 0; index < kCalls.size(); ++index) {
        SCOPED_TRACE("call " + std::to_string(index + 1));
        EXPECT_EQ(records[index].gadget, kCalls[index].gadget);
        EXPECT_EQ(records[index].operation, kCalls[index].operation);
        EXPECT_EQ(records[index].front, kCalls[index].front);
        EXPECT_EQ(records[index].back, kCalls[index].back);
    }
}

TEST_F(AppliedSkinTest, PanelsShowTheSkinAndThePreviewPaneWhite)
{
    struct Spot {
        int gadget;
        int x, y;
        platform::ColourValue colour;
    };
    // Most spots are at 5, 5, clear of the widget's outer edge. The preview pane, 92, is looked at
    // near its corner and again further in, and gadget 6 also beside the pane, so that white must
    // fill the pane without spilling over. Buttons 86 and 87 are read at 7, 7, well inside their
    // frames.
    constexpr auto kSpots = std::to_array<Spot>({
        {4, 5, 5, kSkin},
        {5, 5, 5, kSkin},
        {6, 5, 5, kSkin},
        {7, 5, 5, kSkin},
        {8, 5, 5, kSkin},
        {9, 5, 5, kSkin},
        {10, 5, 5, kSkin},
        {11, 5, 5, kSkin},
        {92, 5, 5, kWhite},
        {92, 125, 100, kWhite},
        {6, 30, 100, kSkin},  // beside the preview pane
        {85, 3, 3, kSkin},    // the face of the "..." button, inside its frame
        {86, 7, 7, kWhite},
        {87, 7, 7, kBlack},
    });
    for (const Spot& spot : kSpots) {
        SCOPED_TRACE("gadget " + std::to_string(spot.gadget) + " at " + std::to_string(spot.x) + ", " +
                     std::to_string(spot.y));
        EXPECT_EQ(GrabbedPixel(spot.gadget, spot.x, spot.y), spot.colour);
    }
}

// A coloured face is the inside of a button: the system's frame stays around it and shows the
// press. The flat option marks have a thin edge at rest around their face: the upper one's is
// coloured, the lower one's, which is not coloured, the system's button colour; pressed, both show
// the frame.
TEST_F(AppliedSkinTest, ColouredFacesKeepTheButtonFrameAndItsPressedState)
{
    struct Case {
        int gadget;
        int faceX, faceY;  // a spot of the face: inside the frame's margin, beside a mark
        platform::ColourValue face;
    };
    // Gadget 31 is not among the coloured ones, so its palette still has the system's button
    // colour. It is read while the test runs because it depends on the style and theme in use.
    const platform::ColourValue systemButton = [] {
        const QColor colour = Widget(31)->palette().color(QPalette::Button);
        return platform::MakeColour(colour.red(), colour.green(), colour.blue());
    }();
    // If the two colours were equal, the row for 31 could not tell an uncoloured button from a
    // coloured one.
    ASSERT_NE(systemButton, kSkin);
    const Case kCases[] = {
        {85, 2, 2, kSkin}, {86, 2, 2, kWhite}, {87, 2, 2, kBlack}, {30, 1, 1, kSkin}, {31, 1, 1, systemButton},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("gadget " + std::to_string(c.gadget));
        auto* button = qobject_cast<QPushButton*>(Widget(c.gadget));
        ASSERT_NE(button, nullptr);
        // Column 0 at half height crosses the left side of the frame, away from the corners, which
        // a style may round.
        const int middle = button->height() / 2;
        EXPECT_EQ(GrabbedPixel(c.gadget, c.faceX, c.faceY), c.face);
        EXPECT_NE(GrabbedPixel(c.gadget, 0, middle), c.face);  // a frame or an edge at rest
        const QImage atRest = button->grab().toImage();
        // `setDown` changes the look without sending a pressed or clicked signal, so the button's
        // action does not run. It is let up again before the checks.
        button->setDown(true);
        const QImage pressed = button->grab().toImage();
        button->setDown(false);
        // The first check asks for some change on pressing; the second asks that the change leaves
        // a frame at the left edge and does not cover it with the face.
        EXPECT_NE(pressed, atRest);
        EXPECT_NE(platform::MakeColour(qRed(pressed.pixel(0, middle)), qGreen(pressed.pixel(0, middle)),
                                       qBlue(pressed.pixel(0, middle))),
                  c.face);  // the frame shows while pressed
    }
}

// The option marks stand on the face of their button, whatever its colour: the upper one on the
// panel's colour, the lower one on the system's button colour. Around the disc the face shows, not
// a square of another colour, and a thin edge marks the button at rest and while the mouse is over
// it.
class OptionMarksTest : public ProgramFixture {};

TEST_F(OptionMarksTest, StandOnTheFaceOfTheirButtonWhateverItsColour)
{
    // `panel` is the background that the file should give; an empty file stands for the defaults.
    struct Skin {
        const char* name;
        const char* file;
        platform::ColourValue panel;
    };
    const Skin skins[] = {
        {"the default skin", "", platform::MakeColour(112, 166, 248)},
        {"an olive skin", "rot=100\ngruen=102\nblau=25\n", platform::MakeColour(100, 102, 25)},
        {"a grey skin", "rot=160\ngruen=160\nblau=160\n", platform::MakeColour(160, 160, 160)},
    };
    // The window is opened once and then recoloured for each skin, so the test also shows that a
    // new skin replaces the one before it on a running window.
    StartWithShippedData();
    // Takes a picture already made, so that several spots can be read from the same drawing, at
    // rest or hovered.
    const auto colourOf = [](const QImage& shot, int x, int y) {
        const QRgb pixel = shot.pixel(x, y);
        return platform::MakeColour(qRed(pixel), qGreen(pixel), qBlue(pixel));
    };
    for (const Skin& skin : skins) {
        folder.Write("skin.ini", skin.file);
        // Loading fills `program.state.skin`; applying then brings it to the widgets. In the other
        // order the window would show the skin of the round before.
        app::LoadSkinColours(program);
        app::ApplySkinColours(program);
        // Read after the skin is applied, so it is the palette the lower button is drawn with in
        // this round.
        const QColor button = Widget(app::gadget::kLowerOption)->palette().color(QPalette::Button);
        struct Mark {
            int gadget;
            platform::ColourValue face;
            bool dot;  // the chosen mark (the lower one at start) has a dark centre
        };
        // The upper mark is expected on the panel's colour, which changes with the skin; the lower
        // one on its button's palette colour.
        for (const Mark& mark : {Mark{app::gadget::kUpperOption, skin.panel, false},
                                 Mark{app::gadget::kLowerOption,
                                      platform::MakeColour(button.red(), button.green(), button.blue()), true}}) {
            SCOPED_TRACE(std::string(skin.name) + ", gadget " + std::to_string(mark.gadget));
            QWidget* widget = Widget(mark.gadget);
            // The spots below are fixed pixels of a 14 x 14 button, with columns and rows 0 to 13;
            // at another size they would miss the corners, the centre and the edge.
            ASSERT_EQ(widget->size(), QSize(14, 14));
            const QImage atRest = widget->grab().toImage();
            // The mark's 10 x 10 lie at 2..11; its corners are outside the disc.
            for (const QPoint corner : {QPoint(2, 2), QPoint(11, 2), QPoint(2, 11), QPoint(11, 11)})
                EXPECT_EQ(colourOf(atRest, corner.x(), corner.y()), mark.face) << corner.x() << "," << corner.y();
            const QColor centre = atRest.pixelColor(7, 7);
            // Lightness runs from 0 to 255 and is half the sum of the largest and smallest
            // channel. The olive panel has (102 + 25) / 2, about 63, which is below 80 itself, so
            // the mark that is not chosen must have a lighter centre of its own and not let the
            // panel show through.
            EXPECT_EQ(centre.lightness() < 80, mark.dot) << "centre lightness " << centre.lightness();
            // Setting the attribute by hand gives the hovered look without moving a real pointer;
            // it is cleared again so that the next round starts at rest.
            widget->setAttribute(Qt::WA_UnderMouse, true);
            const QImage hovered = widget->grab().toImage();
            widget->setAttribute(Qt::WA_UnderMouse, false);
            // The middle of each side: left, top, right and bottom.
            for (const QPoint edge : {QPoint(0, 7), QPoint(7, 0), QPoint(13, 7), QPoint(7, 13)}) {
                EXPECT_NE(colourOf(atRest, edge.x(), edge.y()), mark.face) << "no edge at rest";
                EXPECT_NE(colourOf(hovered, edge.x(), edge.y()), mark.face) << "no edge under the mouse";
            }
        }
    }
}

}  // namespace
