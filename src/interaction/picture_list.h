// The picture list (gadget 1): filled from the multi-select file dialog (PickFiles) or with every
// JPEG, BMP and PNG entry of a folder (PickFolder). Each run empties the list first. Row i's file
// is PickedFiles entry i in file mode (pickMode 1) and pickedFolder followed by the row's name in
// folder mode (pickMode 0); the preview relies on that.
#pragma once

#include "app/program.h"

#include <string>
#include <vector>

namespace interaction {

void PickFiles(app::Program& program);
void PickFolder(app::Program& program);

// The size column's text: the file size in kilobytes as a 32-bit float with two decimals ("1.50");
// a folder or a missing file gives "-0.00".
std::string SizeKbText(const std::string& path);

// The full path of a row of the list, or "" when the row has none.
std::string PathOfRow(const app::Program& program, int row);

// The user's changes of the list: rows removed, moved, sorted, files and folders dropped on it, and
// the undo of the last change (PickFiles and PickFolder count as changes too). Each row keeps its
// file: in file mode its PickedFiles entry goes with it to its new index; in folder mode its name
// does. Files dropped on a folder list from elsewhere than its folder turn it into a file list (each
// row then shows and keeps its full path).
enum class ListEdit {
    None,     // the list's event was no request: a selection or a click
    Changed,  // the rows changed (or the request was for nothing that could change them)
};
// Takes the request that came with the list's event, if any, and carries it out.
ListEdit EditPictureList(app::Program& program);

// Keeps the list as it is now for the undo.
void RememberPictureList(app::Program& program);
void RemovePictureRow(app::Program& program, int row);
void MovePictureRow(app::Program& program, int from, int to);
// Adds the dropped files at the place between rows (0 to the row count): JPEG, BMP and PNG files by
// their names (*.jpg, *.bmp, *.png, in any case), and of a folder every entry that the folder
// button would list; the rest is counted in a message. otherItems: dropped addresses that are no
// local files, counted with them.
void DropOnPictureList(app::Program& program, const std::vector<std::string>& paths, int gap, int otherItems);
void SortPicturesByName(app::Program& program);
void SortPicturesByDateTaken(app::Program& program);
void UndoPictureListChange(app::Program& program);

}  // namespace interaction
