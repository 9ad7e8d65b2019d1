/*
 * Draws the credits once into an image, then scrolls them by moving the gadget from a thread of
 * its own. The position depends only on the number of the move, and that number on the time since
 * a common start. So the scroller thread and the callback for the gadget being shown agree on the
 * place without sharing any changing state.
 */
#include "window/credits.h"

#include "app/numbers.h"
#include "app/skin.h"
#include "system/threads.h"
#include "window/label_images.h"

#include <algorithm>
#include <array>
#include <utility>

namespace window {
namespace {

struct CreditsBlock {
    int top;
    platform::FontId font;
    const char* text;
};

constexpr const char* kHyphens = "-------------------------------------------------------";
static_assert(std::char_traits<char>::length(kHyphens) == 55);

constexpr std::array<CreditsBlock, 4> kCreditsBlocks = {{
    {0, app::font::kCredits,
     "Bildkranz 2005 Version 0.3\n"
     "         Programmiert von \n"
     "            dem Bildkranz-Team!"},
    {40, app::font::kCredits, kHyphens},
    {185, app::font::kCredits, kHyphens},
    {205, app::font::kContact,
     "      Meine Emailadresse:\n"
     "      team@example.org"},
}};

constexpr int kCreditsWidth = 200;
constexpr int kCreditsHeight = 390;

}  // namespace

void DrawCreditsImage(app::Program& program) { DrawCreditsImage(program.images, program.state.skin); }

// The skin's background is painted into the image, so a change of skin shows only after this is
// called again. If drawing cannot start, the image stays created but without text.
void DrawCreditsImage(platform::ImageToolkit& images, const app::SkinColours& skin)
{
    images.Create(app::image::kCredits, kCreditsWidth, kCreditsHeight);
    if (!images.StartDrawing())
        return;
    images.DrawingMode(platform::kTransparentText);
    images.Box(0, 0, kCreditsWidth, kCreditsHeight, app::SkinBackground(skin));
    for (const CreditsBlock& block : kCreditsBlocks)
        DrawTextBlock(images, block.font, 0, block.top, block.text);
    images.StopDrawing();
}

// Moves count from 1, which gives kCreditsFirstY; move kPass gives kCreditsLastY, and the next
// starts over at the top of the range. Move 0 would land one pixel beyond kCreditsFirstY.
int CreditsYOfMove(long long move)
{
    constexpr long long kPass = kCreditsFirstY - kCreditsLastY + 1;
    return kCreditsFirstY - static_cast<int>((move - 1) % kPass);
}

// Only whole intervals count: 250 ms at an interval of 100 ms are 2 moves. The first check also
// keeps the division from dividing by zero.
long long CreditsMovesDue(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now,
                          std::chrono::milliseconds interval)
{
    if (interval <= std::chrono::milliseconds::zero() || now <= start)
        return 0;
    return (now - start) / interval;
}

void CreditsScroller(std::stop_token stop, const std::function<void(int x, int y)>& move,
                     const std::function<bool(std::stop_token)>& waitUntilShown,
                     std::chrono::steady_clock::time_point start, std::chrono::milliseconds interval)
{
    platform::StopAwareSleeper sleeper(stop);
    long long made = 0;
    for (;;) {
        if (!waitUntilShown(stop))
            return;
        // After a wait, or when the thread was held up, the moves missed meanwhile are skipped.
        made = std::max(made, CreditsMovesDue(start, std::chrono::steady_clock::now(), interval));
        // The deadline is reckoned from start, not from the last move, so small delays do not add
        // up.
        if (!sleeper.SleepUntil(start + interval * (made + 1)))
            return;
        ++made;
        move(kCreditsX, CreditsYOfMove(made));
    }
}

std::jthread StartCreditsScroller(platform::GadgetToolkit& gadgets, int parameter)
{
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    gadgets.WatchShown(app::gadget::kCredits, [&gadgets, start](bool shown) {
        if (!shown)
            return;
        // Puts the gadget in its current place at once, instead of leaving it at the old one until
        // the scroller's next move.
        if (const long long due = CreditsMovesDue(start, std::chrono::steady_clock::now()); due > 0)
            gadgets.Move(app::gadget::kCredits, kCreditsX, CreditsYOfMove(due));
    });
    return platform::StartThread(
        [&gadgets, start](std::stop_token stop, int) {
            CreditsScroller(
                stop, [&gadgets](int x, int y) { gadgets.Move(app::gadget::kCredits, x, y); },
                [&gadgets](std::stop_token waiting) {
                    return gadgets.WaitUntilShown(app::gadget::kCredits, std::move(waiting));
                },
                start);
        },
        parameter);
}

}  // namespace window
