// The language texts: the caption texts of both languages, read once at start-up, and the interface
// texts, read from a language file at every language switch.
#pragma once

#include "app/program.h"
#include "toolkit/gadget_toolkit.h"

#include <string>
#include <vector>

namespace app {

// Also the labels of the tab "Design" (keys Design1 to Design4), with built-in texts where a file
// lacks them.
void LoadCaptionTexts(Program& program);
// Ends the program with the "Fehler" message when the file cannot be opened.
void LoadUiTexts(Program& program, const std::string& fileName);

// The gallery button's caption in the current language: "Galerie erstellen" / "Create gallery", or
// while a run is going "Abbrechen" / "Cancel"; the language file's texts where it has them.
std::string GalleryButtonCaption(const AppState& state);

// Text `number` of the picture list in the current language (keys Liste1..Liste8): the language
// file's where it has it, else the built-in one. Entries 1 to 6 are the context menu's, 7 the title
// of its messages, 8 the message on dropped files that were not taken, with "%1" for their count.
std::string ListText(const AppState& state, int number);
// The picture list's context menu in the current language.
std::vector<platform::ListMenuEntry> PictureListMenu(const AppState& state);

}  // namespace app
