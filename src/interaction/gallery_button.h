// The gallery button (106) on "Gallery-Erstellen": a press starts a gallery run from the picture list
// and the settings into the target folder, or stops the run that is going. The run works on its own
// threads; what the window shows of it (progress bar 107, status line 108, the button's caption)
// arrives on the GUI thread as posted work, so the window stays usable meanwhile.
#pragma once

#include "app/program.h"
#include "gallery/description.h"

namespace interaction {

void PressGalleryButton(app::Program& program);

// What the list and the settings on the window ask for: the pictures in list order, the sizes of
// lists 94 and 95, the spins 102 x 103, the option pair (30: with file names), list 96 (0: top),
// the swatches' colours, title 23, description 24, target 25 and the language on screen.
gallery::GalleryDescription DescribeGallery(const app::Program& program);

}  // namespace interaction
