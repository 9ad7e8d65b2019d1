// The pictures of text drawn aside. At start-up the credits image and the 30 label images are drawn
// on a thread of their own, into an image toolkit of their own, from the moment the window is shown
// while the window manager frames it; they are taken into the program's image slots before the
// first gadget that shows one is built. They are the pixels that drawing them in place gives: the
// same fonts, texts and colours. (Drawn before the window is shown, they held the window back by
// their own time; drawn beside the showing, they slowed it about as much.)
#pragma once

#include "app/program.h"

namespace window {

// Starts the drawing, with the skin's colours and both languages' captions as they are now.
void StartDrawingTextPictures(app::Program& program);

// Waits for the drawing to end and moves its pictures into the program's image slots; the last
// label image is then the current slot, as after drawing in place. Does nothing when no drawing
// was started or its pictures were taken already.
void TakeTextPictures(app::Program& program);

}  // namespace window
