// The language texts: the caption texts of both languages, read once at start-up, and the interface
// texts, read from a language file at every language switch.
#pragma once

#include "app/program.h"

#include <string>

namespace app {

// Also the labels of the tab "Design" (keys Design1 to Design4), with built-in texts where a file
// lacks them.
void LoadCaptionTexts(Program& program);
// Ends the program with the "Fehler" message when the file cannot be opened.
void LoadUiTexts(Program& program, const std::string& fileName);

// The gallery button's caption in the current language: "Galerie erstellen" / "Create gallery", or
// while a run is going "Abbrechen" / "Cancel"; the language file's texts where it has them.
std::string GalleryButtonCaption(const AppState& state);

}  // namespace app
