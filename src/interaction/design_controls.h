// The gallery's design controls: the option pair (30, 31), the two spins (102, 103), the two colour
// swatches (86, 87) and the target folder's "..." button (85). The handlers only keep each control's
// display in step with the user's choice.
#pragma once

#include "app/program.h"

namespace interaction {

void SelectUpperOption(app::Program& program);
void SelectLowerOption(app::Program& program);
// Writes the spin's value back into its field: typing is undone, only the arrows change the value.
void RefreshSpinText(app::Program& program, platform::GadgetId spin);
// A cancelled dialog resets the swatch to its colour at start: white for 86, black for 87.
void PickFirstColour(app::Program& program);
void PickSecondColour(app::Program& program);
void PickTargetFolder(app::Program& program);
// The picture pages' options on the tab "Design": each press turns its option on or off and shows
// the filled or the empty mark.
void TogglePhotoDate(app::Program& program);
void TogglePhotoDescription(app::Program& program);
void ToggleOriginalLink(app::Program& program);

}  // namespace interaction
