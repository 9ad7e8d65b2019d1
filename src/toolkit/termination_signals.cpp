/*
 * Carries a signal from the handler to the GUI thread: OnEndSignal writes to the pipe, the socket
 * notifier wakes in the event loop, and its lambda empties the pipe, notes the request and calls
 * RequestEnd. Signals that pile up before the read make one request. The handler can reach only
 * globals, so wakeDescriptor hands it the pipe.
 */
#include "toolkit/termination_signals.h"

#include "toolkit/gadget_toolkit.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end while an EndOnTerminationSignals lives, else -1.
std::atomic<int> wakeDescriptor{-1};
// A signal may interrupt its own thread inside an atomic operation; with a lock there, the handler
// could wait for ever.
static_assert(std::atomic<int>::is_always_lock_free);

void OnEndSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedError = errno;
    const int descriptor = wakeDescriptor.load();
    if (descriptor >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = savedError;
}

}  // namespace

struct EndOnTerminationSignals::Impl {
    int pipe[2] = {-1, -1};
    std::array<struct sigaction, kEndSignals.size()> previous{};
    std::array<bool, kEndSignals.size()> caught{};
    std::unique_ptr<QSocketNotifier> notifier;
    bool requested = false;
};

EndOnTerminationSignals::EndOnTerminationSignals(GadgetToolkit& gadgets) : impl_(std::make_unique<Impl>())
{
    if (wakeDescriptor.load() >= 0)
        throw std::logic_error("the end signals are caught twice");
    // Without a pipe the signals keep their usual effect.
    if (::pipe2(impl_->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->pipe[0], QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, impl_->notifier.get(), [this, &gadgets] {
        char bytes[64];
        while (::read(impl_->pipe[0], bytes, sizeof bytes) > 0) {
        }
        impl_->requested = true;
        gadgets.RequestEnd();
    });
    // Stored before the handlers go in; a signal caught earlier would find -1 and be lost.
    wakeDescriptor.store(impl_->pipe[1]);

    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        struct sigaction& previous = impl_->previous[i];
        // Asks for the present action without changing it; a skipped signal keeps caught false, so
        // the destructor leaves it alone.
        if (::sigaction(kEndSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        impl_->caught[i] = ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
}

EndOnTerminationSignals::~EndOnTerminationSignals()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        if (impl_->caught[i])
            ::sigaction(kEndSignals[i], impl_->requested ? &ignore : &impl_->previous[i], nullptr);
    }
    if (impl_->pipe[0] < 0)
        return;
    // The handlers are replaced first, then the descriptor is withdrawn, then the notifier goes,
    // and only then do the descriptors it watched close.
    wakeDescriptor.store(-1);
    impl_->notifier.reset();
    ::close(impl_->pipe[0]);
    ::close(impl_->pipe[1]);
}

}  // namespace platform
