// The credits: image 101, a picture of text drawn once at start-up, shown by gadget 100 in the
// container of the tab "Info!", and moved upwards one pixel every 20 ms by a second thread, the
// CreditsScroller, which touches nothing but that gadget's position.
#pragma once

#include "app/program.h"
#include "toolkit/gadget_toolkit.h"

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace window {

inline constexpr int kCreditsX = 277;
inline constexpr int kCreditsFirstY = 589;
inline constexpr int kCreditsLastY = -271;
inline constexpr std::chrono::milliseconds kCreditsInterval{20};

// Into the program's image toolkit, or into another one with fonts 83 and 84 loaded.
void DrawCreditsImage(app::Program& program);
void DrawCreditsImage(platform::ImageToolkit& images, const app::SkinColours& skin);

// Moves the credits forever: y = 589 down to -271, then 589 again, one position per interval,
// until the thread is asked to stop (which ends the wait at once).
void CreditsScroller(std::stop_token stop, const std::function<void(int x, int y)>& move,
                     std::chrono::milliseconds interval = kCreditsInterval);

// Starts the scroller on gadget 100; the parameter is ignored. The toolkit must outlive the thread.
std::jthread StartCreditsScroller(platform::GadgetToolkit& gadgets, int parameter);

}  // namespace window
