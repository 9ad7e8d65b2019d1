// The event loop: one pass per event. Each pass runs the hover step of the two picture buttons and
// hands a gadget event to the handler of that gadget's number; the close request ends the loop
// after one more hover step.
#pragma once

#include "app/program.h"

namespace interaction {

void RunEventLoop(app::Program& program);

// One pass of the loop for an event code that has already been taken from the toolkit. False when
// the loop is to end.
bool HandleEvent(app::Program& program, int code);

// Lights up or restores the faces of the picture buttons (kPicturesButton, kFolderButton) for where the cursor is now.
void HoverStep(app::Program& program);

// Runs the handler of `gadget`, if it has one.
void Dispatch(app::Program& program, platform::GadgetId gadget);

// Non-zero when the cursor lies in the gadget's screen rectangle (left and top edges inside, right
// and bottom outside), whether or not the gadget is visible.
int IsMouseOverGadget(const app::Program& program, platform::GadgetId gadget);

}  // namespace interaction
