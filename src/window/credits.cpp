#include "window/credits.h"

#include "app/numbers.h"
#include "app/skin.h"
#include "system/threads.h"
#include "window/label_images.h"

#include <array>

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

void CreditsScroller(std::stop_token stop, const std::function<void(int x, int y)>& move,
                     std::chrono::milliseconds interval)
{
    platform::StopAwareSleeper sleeper(stop);
    for (;;) {
        for (int y = kCreditsFirstY; y >= kCreditsLastY; --y) {
            if (!sleeper.SleepFor(interval))
                return;
            move(kCreditsX, y);
        }
    }
}

std::jthread StartCreditsScroller(platform::GadgetToolkit& gadgets, int parameter)
{
    return platform::StartThread(
        [&gadgets](std::stop_token stop, int) {
            CreditsScroller(stop, [&gadgets](int x, int y) { gadgets.Move(app::gadget::kCredits, x, y); });
        },
        parameter);
}

}  // namespace window
