// The credits scroller: the positions of its passes, its moves of gadget 100 in a built window, and
// a stop that never waits out a sleep.
#include "painted_area.h"
#include "program_fixture.h"

#include "app/numbers.h"
#include "system/threads.h"
#include "window/credits.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(CreditsScroller, PassesRunFrom589DownToMinus271ThenStartAgain)
{
    constexpr std::size_t kMoves = 1800;
    std::stop_source stop;
    std::vector<std::pair<int, int>> moves;
    window::CreditsScroller(
        stop.get_token(),
        [&](int x, int y) {
            moves.emplace_back(x, y);
            if (moves.size() == kMoves)
                stop.request_stop();
        },
        milliseconds(0));

    ASSERT_EQ(moves.size(), kMoves);
    for (std::size_t index = 0; index < kMoves; ++index) {
        SCOPED_TRACE("move " + std::to_string(index));
        ASSERT_EQ(moves[index].first, 277);
        ASSERT_EQ(moves[index].second, 589 - static_cast<int>(index % 861));
    }
    EXPECT_EQ(moves[0].second, 589);
    EXPECT_EQ(moves[860].second, -271);
    EXPECT_EQ(moves[861].second, 589);
    EXPECT_EQ(moves[1721].second, -271);
    EXPECT_EQ(moves[1722].second, 589);
}

TEST(CreditsScroller, StopsAtOnceWhileSleeping)
{
    std::atomic<int> moves = 0;
    std::jthread scroller = platform::StartThread(
        [&moves](std::stop_token stop, int) {
            window::CreditsScroller(
                stop, [&moves](int, int) { ++moves; }, milliseconds(10000));
        },
        0);
    std::this_thread::sleep_for(milliseconds(20));
    const Clock::time_point before = Clock::now();
    platform::StopThread(scroller);
    // Far below the ten seconds of the sleep, and met on a machine whose every core is busy.
    EXPECT_LT(Clock::now() - before, milliseconds(1000));
    EXPECT_FALSE(scroller.joinable());
    EXPECT_EQ(moves.load(), 0);
}

class CreditsOnWindowTest : public ProgramFixture {};

TEST_F(CreditsOnWindowTest, GadgetMovesUpFrom589OnePixelPerInterval)
{
    folder.CopyShippedDataFiles();
    const Clock::time_point started = Clock::now();
    Start();
    ASSERT_TRUE(program.state.creditsThread.joinable());
    // Moves from the scroller wait for the main thread; until it handles them the gadget stays where
    // the builder put it, showing the image's bottom 30 rows.
    const platform::GadgetRect first = gadgets.Geometry(app::gadget::kCredits);
    EXPECT_EQ(first.x, 277);
    EXPECT_EQ(first.y, -360);
    EXPECT_EQ(first.y + first.height, 30);

    // The first moves arrive when the main thread handles its posted work; a few of them are waited
    // for (the builder's place, -360, is no place of a pass).
    const auto waited = [this] {
        const int y = gadgets.Geometry(app::gadget::kCredits).y;
        return y >= -271 && y <= 586;
    };
    const Clock::time_point built = Clock::now();
    while (!waited() && Clock::now() - built < std::chrono::seconds(60)) {
        gadgets.ProcessPendingWork();
        std::this_thread::sleep_for(milliseconds(5));
    }
    gadgets.ProcessPendingWork();
    const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    const platform::GadgetRect moved = gadgets.Geometry(app::gadget::kCredits);
    EXPECT_EQ(moved.x, 277);
    EXPECT_EQ(moved.width, 200);
    EXPECT_EQ(moved.height, 390);
    // Each move follows a full interval of sleep, so no more than one move per 20 ms has happened.
    EXPECT_LT(moved.y, 589);
    EXPECT_GE(moved.y, 590 - static_cast<int>(elapsed / 20));
}

TEST_F(CreditsOnWindowTest, StopAtTheEndReturnsAtOnce)
{
    StartWithShippedData();
    ASSERT_TRUE(program.state.creditsThread.joinable());
    std::this_thread::sleep_for(milliseconds(30));
    const Clock::time_point before = Clock::now();
    platform::StopThread(program.state.creditsThread);
    // A stop waits out no sleep (the scroller test above shows it with a ten-second one); this bound
    // only says the stop does not hang, on a machine whose every core is busy too.
    EXPECT_LT(Clock::now() - before, milliseconds(1000));
    EXPECT_FALSE(program.state.creditsThread.joinable());

    // Nothing moves the gadget after the stop but the moves already handed to the main thread.
    gadgets.ProcessPendingWork();
    const int stoppedAt = gadgets.Geometry(app::gadget::kCredits).y;
    std::this_thread::sleep_for(milliseconds(60));
    gadgets.ProcessPendingWork();
    EXPECT_EQ(gadgets.Geometry(app::gadget::kCredits).y, stoppedAt);
}

using test_support::AreaOf;
using test_support::PaintedArea;

// Each one-pixel move repaints the rows that change (those with text), not the whole picture, and
// leaves on screen what a fresh paint of the container shows: through the entry at the bottom, the
// middle, the exit at the top and the jump back to the start.
TEST_F(CreditsOnWindowTest, AOnePixelMoveRepaintsOnlyTheRowsThatChange)
{
    StartWithShippedData();
    platform::StopThread(program.state.creditsThread);
    gadgets.SetState(app::gadget::kTabPanel, 6);
    gadgets.ProcessPendingWork();
    QWidget* credits = Widget(app::gadget::kCredits);
    QWidget* container = Widget(app::gadget::kCreditsContainer);
    ASSERT_NE(credits, nullptr);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(credits->isVisible());
    const QPoint origin = container->mapTo(Window(), QPoint(0, 0));
    std::vector<int> passes;
    for (int y = 589; y >= 560; --y)
        passes.push_back(y);
    for (int y = 120; y >= 110; --y)
        passes.push_back(y);
    for (int y = -255; y >= -271; --y)
        passes.push_back(y);
    passes.push_back(589);
    int previous = gadgets.Geometry(app::gadget::kCredits).y;
    for (int y : passes) {
        SCOPED_TRACE(y);
        PaintedArea area(credits);
        gadgets.Move(app::gadget::kCredits, window::kCreditsX, y);
        gadgets.ProcessPendingWork();
        ASSERT_EQ(gadgets.Geometry(app::gadget::kCredits).y, y);
        if (previous - y == 1) {
            EXPECT_LT(AreaOf(area.painted), 200 * 390 / 3);
        }
        previous = y;
        const QImage shown =
            Window()->screen()->grabWindow(Window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = container->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.copy(QRect(origin, container->size())), fresh);
    }
}

}  // namespace
