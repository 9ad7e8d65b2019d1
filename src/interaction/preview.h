// The preview: the picture of the selected row, shown centred in the preview pane (container 92),
// shrunk to 150 pixels high when it is taller than 250. Every preview reloads the file into image
// 104 (the old picture is released first) and re-creates gadget 105; a file that cannot be decoded
// leaves the pane empty. No row selected: nothing changes.
//
// The file is decoded on the preview's worker thread, so that the window keeps answering while a
// large picture decodes: ShowPreview asks the worker for the row's picture, and the loop calls
// ShowDecodedPreview when the worker reports it ready. The newest request wins: a request overtaken
// by another is never shown, and until the newest picture is ready the pane keeps what it shows.
#pragma once

#include "app/program.h"
#include "interaction/preview_size.h"
#include "toolkit/image_toolkit.h"

namespace interaction {

inline constexpr int kPreviewCentreX = 125;
inline constexpr int kPreviewCentreY = 100;

void ShowPreview(app::Program& program);

// For kPreviewReadyEvent: replaces image 104 with the newest decoded picture and re-creates gadget
// 105 for it, in one step. False, and nothing happens, when no new picture is waiting.
bool ShowDecodedPreview(app::Program& program);

}  // namespace interaction
