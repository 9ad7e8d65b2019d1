// The gallery button (gadget::kGalleryButton) on "Gallery-Erstellen": a press starts a gallery run from the picture
// list and the settings into the target folder, or stops the run that is going. The run works on its own threads; what
// the window shows of it (kGalleryProgress, kGalleryStatus, the button's caption) arrives on the GUI thread as posted
// work, so the window stays usable meanwhile. The status is kept as its meaning in AppState::galleryStatus and worded
// by app/gallery_texts.h.
//
// Presses within the desktop's double-click interval of the press that started or stopped a run
// are the second click of a double-click and do nothing. The target field may name the home folder
// as "~" or "~/..."; any other path that does not start with "/" is refused in the status line.
#pragma once

#include "app/program.h"
#include "gallery/description.h"

#include <string>

namespace interaction {

void PressGalleryButton(app::Program& program);

// The folder a typed target names, "~" and "~/..." standing for the home folder; empty when it
// names none (nothing typed, a path that is not absolute, no home folder known).
std::string TargetFolderOf(const std::string& typed);

// kGalleryOpenButton: opens index.html of the gallery made last in the desktop's browser; the status line
// says so when no browser could be started.
void OpenGallery(app::Program& program);

// After the target or the list changed: when the gallery would be written into the folder of
// listed pictures (the target itself, or its pictures/ or thumbs/), the status line says so before
// any run; the note goes again once that is no longer so. Nothing while a run is going.
void NoteGalleryTarget(app::Program& program);

// What the list and the settings on the window ask for: the pictures in list order, the sizes of
// kPictureSizeList and kThumbnailSizeList, the spins kFirstSpin x kSecondSpin, the option pair
// (kUpperOption: with file names), kPlacementList (0: top), the swatches' colours, the title,
// description and target fields as typed and the language on screen;
// the workers and JPEG qualities of the tab "Programm-Einstellungen".
gallery::GalleryDescription DescribeGallery(const app::Program& program);

}  // namespace interaction
