// The ways out that come from outside the window: SIGTERM (a session manager, kill), SIGINT (Ctrl+C
// in a terminal) and SIGHUP (the terminal or the session going away). While an
// EndOnTerminationSignals lives, each of them ends the program the way the close box does: the
// toolkit's RequestEnd runs on the GUI thread, so the event loop sees a close request and the
// program ends through its ordinary end, with every system dialog that is open cancelled.
//
// The signal handler only writes a byte to a pipe (all it may safely do); a notifier on the GUI
// thread reads it. A signal that the process was started with ignored (nohup, a background job)
// stays ignored. After a request has come, the process is on its way out: the destructor leaves the
// three signals ignored, so that a signal sent again cannot turn the clean end into a killed one;
// without a request it puts back what was there before.
//
// At most one lives at a time; it must be made and destroyed on the GUI thread, after the
// application object and before the toolkit go.
#pragma once

#include <memory>

namespace platform {

class GadgetToolkit;

class EndOnTerminationSignals {
public:
    explicit EndOnTerminationSignals(GadgetToolkit& gadgets);
    ~EndOnTerminationSignals();
    EndOnTerminationSignals(const EndOnTerminationSignals&) = delete;
    EndOnTerminationSignals& operator=(const EndOnTerminationSignals&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
