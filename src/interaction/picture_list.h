// The picture list (gadget 1): filled from the multi-select file dialog (PickFiles) or with every
// JPEG, BMP and PNG entry of a folder (PickFolder). Each run empties the list first. Row i's file
// is PickedFiles entry i in file mode (pickMode 1) and pickedFolder followed by the row's name in
// folder mode (pickMode 0); the preview relies on that.
#pragma once

#include "app/program.h"

#include <string>

namespace interaction {

void PickFiles(app::Program& program);
void PickFolder(app::Program& program);

// The size column's text: the file size in kilobytes as a 32-bit float with two decimals ("1.50");
// a folder or a missing file gives "-0.00".
std::string SizeKbText(const std::string& path);

// The full path of a row of the list, or "" when the row has none.
std::string PathOfRow(const app::Program& program, int row);

}  // namespace interaction
