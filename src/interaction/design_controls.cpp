#include "interaction/design_controls.h"

#include "app/numbers.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/gadget_toolkit.h"

#include <string>

namespace interaction {
using platform::GadgetId;

namespace {

namespace gadget = app::gadget;
namespace image = app::image;

constexpr platform::ColourValue kWhite = platform::MakeColour(255, 255, 255);
constexpr platform::ColourValue kBlack = platform::MakeColour(0, 0, 0);
constexpr platform::ColourValue kSystemButtonText = -1;

// Rebuilds the colour from its three parts, which also turns a cancelled dialog's -1 into an
// ordinary colour.
platform::ColourValue RedGreenBlueOf(platform::ColourValue colour)
{
    return platform::MakeColour(platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour));
}

void ShowMarks(app::Program& program)
{
    const bool upper = program.state.upperOptionSelected == 1;
    program.gadgets.SetImage(gadget::kUpperOption,
                             program.images.Handle(upper ? image::kMarkChosen : image::kMarkEmpty));
    program.gadgets.SetImage(gadget::kLowerOption,
                             program.images.Handle(upper ? image::kMarkEmpty : image::kMarkChosen));
    program.gadgets.ExposeAsOption(gadget::kUpperOption, upper);
    program.gadgets.ExposeAsOption(gadget::kLowerOption, !upper);
}

void Toggle(app::Program& program, bool app::AppState::*option, GadgetId mark)
{
    bool& chosen = program.state.*option;
    chosen = !chosen;
    program.gadgets.SetImage(mark, program.images.Handle(chosen ? image::kMarkChosen : image::kMarkEmpty));
}

}  // namespace

// Does nothing when already chosen, so the images are not set again. Both flags must change before
// ShowMarks reads them.
void SelectUpperOption(app::Program& program)
{
    if (program.state.upperOptionSelected != 0)
        return;
    program.state.upperOptionSelected = 1;
    program.state.lowerOptionSelected = 0;
    ShowMarks(program);
}

void SelectLowerOption(app::Program& program)
{
    if (program.state.lowerOptionSelected != 0)
        return;
    program.state.upperOptionSelected = 0;
    program.state.lowerOptionSelected = 1;
    ShowMarks(program);
}

void RefreshSpinText(app::Program& program, GadgetId spin)
{
    program.gadgets.SetText(spin, std::to_string(program.gadgets.GetState(spin)));
}

void PickFirstColour(app::Program& program)
{
    // -1 (cancel) taken apart byte by byte is white, the swatch's colour at start.
    const platform::ColourValue chosen = program.gadgets.OpenColourDialog(kWhite);
    program.state.backgroundColour = RedGreenBlueOf(chosen);
    program.colouring.ColourButton(gadget::kFirstSwatch, kSystemButtonText, program.state.backgroundColour);
}

// Here -1 needs its own test: taken apart like the first colour it would become white, not black.
void PickSecondColour(app::Program& program)
{
    const platform::ColourValue chosen = program.gadgets.OpenColourDialog(kBlack);
    const platform::ColourValue back = chosen == -1 ? kBlack : RedGreenBlueOf(chosen);
    program.state.textColour = back;
    program.colouring.ColourButton(gadget::kSecondSwatch, kSystemButtonText, back);
}

// No state is set: the field's text is what DescribeGallery reads when a run starts.
void PickTargetFolder(app::Program& program)
{
    program.gadgets.SetText(gadget::kTargetFolderField, program.gadgets.OpenFolderDialog("Verzeichnis", "/"));
}

void TogglePhotoDate(app::Program& program) { Toggle(program, &app::AppState::photoDateShown, gadget::kPhotoDateMark); }

void TogglePhotoDescription(app::Program& program)
{
    Toggle(program, &app::AppState::photoDescriptionShown, gadget::kPhotoDescriptionMark);
}

void ToggleOriginalLink(app::Program& program)
{
    Toggle(program, &app::AppState::originalLinked, gadget::kOriginalLinkMark);
}

}  // namespace interaction
