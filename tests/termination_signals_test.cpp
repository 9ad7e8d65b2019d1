#include "toolkit/termination_signals.h"

#include "toolkit/dialogs.h"
#include "toolkit/gadget_toolkit.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

using namespace platform;

namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// The real toolkit with the real dialogs; the handling of the three signals as it was is put back
// after each test.
class EndSignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < kEndSignals.size(); ++i)
            ASSERT_EQ(::sigaction(kEndSignals[i], nullptr, &saved_[i]), 0);
        ASSERT_TRUE(gadgets.OpenWindow({782, 650, "Test", nullptr, {}}));
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < kEndSignals.size(); ++i)
            ::sigaction(kEndSignals[i], &saved_[i], nullptr);
    }

    static void (*HandlerOf(int signal))(int)
    {
        struct sigaction action {};
        ::sigaction(signal, nullptr, &action);
        return action.sa_handler;
    }

    static void SetHandler(int signal, void (*handler)(int))
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }

    // The next event that is not a plain message (the window's own activation, a mouse movement),
    // or kNoEvent when none comes within the time.
    int NextEvent(int milliseconds)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            const int code = gadgets.WaitForEvent(static_cast<int>(std::max<long long>(left.count(), 0)));
            if (code != kOtherEvent)
                return code;
        }
    }

    // Every few seconds the test closes any dialog still open, and counts it: a dialog that the
    // signal should have cancelled fails the test instead of blocking it.
    void CloseLeftOverDialogsEvery(int milliseconds)
    {
        closer_.setInterval(milliseconds);
        QObject::connect(&closer_, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
                    ++leftOpen;
                    dialog->reject();
                }
            }
        });
        closer_.start();
    }

    std::unique_ptr<SystemDialogs> dialogs = MakeToolkitDialogs();
    GadgetToolkit gadgets{*dialogs};
    int leftOpen = 0;

private:
    QTimer closer_;
    std::array<struct sigaction, kEndSignals.size()> saved_{};
};

TEST_F(EndSignalsTest, EachEndSignalIsACloseRequestAsOftenAsItComes)
{
    for (const int signal : kEndSignals) {
        SCOPED_TRACE(signal);
        SetHandler(signal, SIG_DFL);
        {
            const EndOnTerminationSignals endSignals(gadgets);
            for (int time = 0; time < 3; ++time) {
                ASSERT_EQ(::raise(signal), 0);
                EXPECT_EQ(NextEvent(2000), kCloseRequest);
            }
        }
        // The process is ending: a signal sent once more while it goes is ignored.
        EXPECT_EQ(HandlerOf(signal), SIG_IGN);
    }
}

TEST_F(EndSignalsTest, WithoutARequestTheFormerHandlingComesBackAndAnIgnoredSignalStaysIgnored)
{
    SetHandler(SIGTERM, SIG_DFL);
    SetHandler(SIGINT, SIG_DFL);
    SetHandler(SIGHUP, SIG_IGN);  // as under nohup
    {
        const EndOnTerminationSignals endSignals(gadgets);
        EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_EQ(NextEvent(300), kNoEvent);
    }
    EXPECT_EQ(HandlerOf(SIGTERM), SIG_DFL);
    EXPECT_EQ(HandlerOf(SIGINT), SIG_DFL);
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
}

TEST_F(EndSignalsTest, AnOpenDialogIsCancelledAndEveryLaterOneReturnsAtOnce)
{
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        std::function<bool(GadgetToolkit&)> cancelled;  // runs the dialog; true when it returned as cancelled
    };
    const Case cases[] = {
        {"files",
         [](GadgetToolkit& g) {
             return g.OpenFileDialog({"Files", "*.jpg", "JPEG|*.jpg", 0, kSeveralFiles}).empty();
         }},
        {"folder", [](GadgetToolkit& g) { return g.OpenFolderDialog("Folder", "/").empty(); }},
        {"colour", [](GadgetToolkit& g) { return g.OpenColourDialog(0x00FF00) == -1; }},
        {"message",
         [](GadgetToolkit& g) {
             g.ShowMessage("Message", "Text", 0);
             return true;
         }},
    };
    SetHandler(SIGTERM, SIG_DFL);
    const EndOnTerminationSignals endSignals(gadgets);
    QTimer::singleShot(300, [] { ::raise(SIGTERM); });
    CloseLeftOverDialogsEvery(2000);
    const Clock::time_point start = Clock::now();
    // The first dialog is open when the signal comes; the others open after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.cancelled(gadgets));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(leftOpen, 0);
    EXPECT_EQ(NextEvent(1000), kCloseRequest);
}

}  // namespace
