// The tab "Vorschau": the gallery as its visitors will see it, made in memory from the list and
// the settings on the window (what DescribeGallery reads) and shown in a web view. Both are made
// when the tab is first shown; until then the program holds nothing of the web engine. While the
// tab is shown, every change of the list or a setting shows at once: the page on screen is made
// again from the pictures already made, which are made anew only for a new file or size.
//
// The row above the page chooses the look: marks 191 (desktop) and 193 (phone, 390 pixels wide)
// are one choice, mark 195 draws the page for a screen of twice the density. Where the web engine
// cannot be loaded, line 197 says so and the next showing of the tab tries again.
#pragma once

#include "app/program.h"

namespace interaction {

// After an event of the tab panel: when the tab "Vorschau" is the current one, the preview is made
// (the first time) and brought up to date.
void ShowGalleryPreviewTab(app::Program& program);

// After any other gadget event: brings the preview up to date while its tab is shown.
void FollowGallerySettings(app::Program& program);

void SelectDesktopLook(app::Program& program);
void SelectPhoneLook(app::Program& program);
void ToggleDoubleDensity(app::Program& program);

}  // namespace interaction
