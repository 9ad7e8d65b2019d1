// The words of the gallery's part of the window in the language on screen: the status line (108)
// and its tooltip after what AppState::galleryStatus holds, and the caption and tooltip of the
// button that opens the gallery (gadget::kGalleryOpenButton). ShowGalleryStatus puts them all on the window; the
// gallery button calls it whenever the status changes, the language switch after every switch.
#pragma once

#include "app/program.h"

#include <string>

namespace app {

std::string GalleryStatusText(const AppState& state);
// The folder of a gallery made, the left-out pictures one a line with their reasons; else the
// status text once more, for a line too long for the window.
std::string GalleryStatusTooltip(const AppState& state);
// "Galerie öffnen" / "Open gallery", or the language file's text of key Galerie3.
std::string GalleryOpenCaption(const AppState& state);

void ShowGalleryStatus(Program& program);

}  // namespace app
