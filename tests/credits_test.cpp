// The credits scroller: the positions of its passes and their schedule, its moves of gadget 100 in a
// built window while it is on screen and none while it is not, and a stop that never waits out a
// sleep or a wait.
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

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool AlwaysShown(std::stop_token) { return true; }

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
        AlwaysShown, Clock::now(), milliseconds(0));

    ASSERT_EQ(moves.size(), kMoves);
    for (std::size_t index = 0; index < kMoves; ++index) {
        SCOPED_TRACE("move " + std::to_string(index));
        ASSERT_EQ(moves[index].first, 277);
        ASSERT_EQ(moves[index].second, 589 - static_cast<int>(index % 861));
        ASSERT_EQ(moves[index].second, window::CreditsYOfMove(static_cast<long long>(index) + 1));
    }
    EXPECT_EQ(moves[0].second, 589);
    EXPECT_EQ(moves[860].second, -271);
    EXPECT_EQ(moves[861].second, 589);
    EXPECT_EQ(moves[1721].second, -271);
    EXPECT_EQ(moves[1722].second, 589);
}

TEST(CreditsScroller, MovesAreDueOnePerIntervalFromTheStart)
{
    const Clock::time_point start = Clock::now();
    const struct {
        milliseconds after;
        long long due;
    } cases[] = {{milliseconds(-5), 0}, {milliseconds(0), 0},  {milliseconds(19), 0},      {milliseconds(20), 1},
                 {milliseconds(39), 1}, {milliseconds(40), 2}, {milliseconds(17220), 861}, {milliseconds(17240), 862}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.after.count());
        EXPECT_EQ(window::CreditsMovesDue(start, start + row.after), row.due);
    }
    EXPECT_EQ(window::CreditsMovesDue(start, start + milliseconds(100), milliseconds(0)), 0);
    EXPECT_EQ(window::CreditsYOfMove(862), 589);
    EXPECT_EQ(window::CreditsYOfMove(861 * 1000000LL), -271);
}

// A gate the test opens and closes, as the toolkit's WaitUntilShown is for a gadget on a tab.
class TestGate {
public:
    bool Wait(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        ++waits_;
        changed_.notify_all();
        return changed_.wait(lock, stop, [this] { return open_; });
    }
    void Set(bool open)
    {
        const std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    void WaitForWaits(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waits_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int waits_ = 0;
};

// The stop ends a ten-second sleep between two moves and a wait for the credits to show alike.
TEST(CreditsScroller, StopsAtOnceWhileSleepingOrWaitingToBeShown)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "sleeping" : "waiting to be shown");
        TestGate gate;
        gate.Set(shown);
        std::atomic<int> moves = 0;
        std::jthread scroller = platform::StartThread(
            [&](std::stop_token stop, int) {
                window::CreditsScroller(
                    stop, [&moves](int, int) { ++moves; }, [&gate](std::stop_token s) { return gate.Wait(s); },
                    Clock::now(), milliseconds(10000));
            },
            0);
        gate.WaitForWaits(1);
        const Clock::time_point before = Clock::now();
        platform::StopThread(scroller);
        // Far below the ten seconds of the sleep, and met on a machine whose every core is busy.
        EXPECT_LT(Clock::now() - before, milliseconds(1000));
        EXPECT_FALSE(scroller.joinable());
        EXPECT_EQ(moves.load(), 0);
    }
}

// After a wait the scroller goes on with the move due then, not with the one after its last.
TEST(CreditsScroller, AfterAWaitGoesOnWithTheMoveDueThen)
{
    TestGate gate;
    std::mutex mutex;
    std::condition_variable moved;
    std::vector<int> moves;
    const Clock::time_point start = Clock::now();
    // A schedule of 2 ms, so that the wait below spans many moves.
    constexpr milliseconds kInterval(2);
    std::jthread scroller = platform::StartThread(
        [&](std::stop_token stop, int) {
            window::CreditsScroller(
                stop,
                [&](int, int y) {
                    const std::lock_guard lock(mutex);
                    moves.push_back(y);
                    moved.notify_all();
                },
                [&gate](std::stop_token s) { return gate.Wait(s); }, start, kInterval);
        },
        0);
    gate.WaitForWaits(1);
    while (window::CreditsMovesDue(start, Clock::now(), kInterval) < 50)
        std::this_thread::sleep_for(milliseconds(1));
    const long long dueWhenOpened = window::CreditsMovesDue(start, Clock::now(), kInterval);
    gate.Set(true);
    {
        std::unique_lock lock(mutex);
        moved.wait(lock, [&] { return !moves.empty(); });
    }
    const long long dueAfter = window::CreditsMovesDue(start, Clock::now(), kInterval);
    platform::StopThread(scroller);
    bool onSchedule = false;
    for (long long move = dueWhenOpened + 1; move <= dueAfter + 1; ++move)
        onSchedule |= moves.front() == window::CreditsYOfMove(move);
    EXPECT_TRUE(onSchedule) << "first move to " << moves.front() << ", due " << dueWhenOpened << " to " << dueAfter;
}

class CreditsOnWindowTest : public ProgramFixture {};

TEST_F(CreditsOnWindowTest, GadgetMovesUpFrom589OnePixelPerInterval)
{
    folder.CopyShippedDataFiles();
    const Clock::time_point started = Clock::now();
    Start();
    ASSERT_TRUE(program.state.creditsThread.joinable());
    // Until a move is handled the gadget stays where the builder put it, showing the image's bottom
    // 30 rows.
    const platform::GadgetRect first = gadgets.Geometry(app::gadget::kCredits);
    EXPECT_EQ(first.x, 277);
    EXPECT_EQ(first.y, -360);
    EXPECT_EQ(first.y + first.height, 30);
    gadgets.SetState(app::gadget::kTabPanel, 6);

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

// The CPU time the thread has taken so far, in nanoseconds.
long long ThreadCpuNanoseconds(std::jthread& thread)
{
    clockid_t clock = 0;
    timespec time{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &time) != 0)
        return -1;
    return time.tv_sec * 1000000000LL + time.tv_nsec;
}

// While another tab shows, the scroller takes no CPU time at all and the credits do not move; the
// "Info!" tab then shows them where the schedule has them by then, the first time and again after
// leaving it, as if they had moved all along.
TEST_F(CreditsOnWindowTest, HiddenCreditsRestAndShowWhereTheScheduleIs)
{
    folder.CopyShippedDataFiles();
    const Clock::time_point beforeStart = Clock::now();
    Start();
    const Clock::time_point afterStart = Clock::now();
    ASSERT_TRUE(program.state.creditsThread.joinable());

    // A span of ten intervals in which the thread took no CPU time; a thread that woke for every
    // interval never shows one.
    const auto restsTenIntervals = [this] {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < giveUp) {
            const long long before = ThreadCpuNanoseconds(program.state.creditsThread);
            const Clock::time_point from = Clock::now();
            while (Clock::now() - from < 10 * window::kCreditsInterval) {
                gadgets.ProcessPendingWork();
                std::this_thread::sleep_for(milliseconds(2));
            }
            if (before >= 0 && ThreadCpuNanoseconds(program.state.creditsThread) == before)
                return true;
        }
        return false;
    };
    // The place a show puts the credits: that of a move due while it happened, on a schedule that
    // started during the start-up.
    const auto showsOnSchedule = [&](int y, Clock::time_point shownFrom, Clock::time_point shownTo) {
        const long long earliest = window::CreditsMovesDue(afterStart, shownFrom);
        const long long latest = window::CreditsMovesDue(beforeStart, shownTo);
        for (long long move = std::max(1LL, earliest); move <= latest; ++move) {
            if (window::CreditsYOfMove(move) == y)
                return true;
        }
        return false;
    };

    EXPECT_TRUE(restsTenIntervals());
    EXPECT_EQ(gadgets.Geometry(app::gadget::kCredits).y, -360);
    for (int show = 1; show <= 2; ++show) {
        SCOPED_TRACE("show " + std::to_string(show));
        const Clock::time_point shownFrom = Clock::now();
        gadgets.SetState(app::gadget::kTabPanel, 6);
        const int y = gadgets.Geometry(app::gadget::kCredits).y;
        EXPECT_TRUE(showsOnSchedule(y, shownFrom, Clock::now())) << "shown at " << y;
        EXPECT_EQ(gadgets.Geometry(app::gadget::kCredits).x, 277);
        // It moves on from there while it shows.
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
        while (gadgets.Geometry(app::gadget::kCredits).y == y && Clock::now() < giveUp) {
            gadgets.ProcessPendingWork();
            std::this_thread::sleep_for(milliseconds(2));
        }
        EXPECT_NE(gadgets.Geometry(app::gadget::kCredits).y, y);
        gadgets.SetState(app::gadget::kTabPanel, 0);
        EXPECT_TRUE(restsTenIntervals());
    }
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
