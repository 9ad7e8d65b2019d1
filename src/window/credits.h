// The credits: image 101, a picture of text drawn once at start-up, shown by gadget 100 in the
// container of the tab "Info!", and moved upwards one pixel every 20 ms, while it is on screen, by a
// second thread, the CreditsScroller, which touches nothing but that gadget's position.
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

// The credits' schedule: move n (n = 1, 2, ...) is due n intervals after the scroller started, and
// puts the picture's top at y = 589, 588, ... -271, then 589 again.
int CreditsYOfMove(long long move);
long long CreditsMovesDue(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now,
                          std::chrono::milliseconds interval = kCreditsInterval);

// Moves the credits one position per interval, each move at its due time, while waitUntilShown lets
// it: while the credits are not on screen the thread waits there and makes no move, and once they
// show again it goes on with the move then due, so the credits are where they would have been had
// they moved all along. Returns when the thread is asked to stop (which ends any wait at once).
void CreditsScroller(std::stop_token stop, const std::function<void(int x, int y)>& move,
                     const std::function<bool(std::stop_token)>& waitUntilShown,
                     std::chrono::steady_clock::time_point start,
                     std::chrono::milliseconds interval = kCreditsInterval);

// Starts the scroller on gadget 100 (the parameter is ignored), which moves while gadget 100 is on
// screen; as it comes on screen it is first put where the schedule then has it. GUI thread; the
// toolkit must outlive the thread.
std::jthread StartCreditsScroller(platform::GadgetToolkit& gadgets, int parameter);

}  // namespace window
