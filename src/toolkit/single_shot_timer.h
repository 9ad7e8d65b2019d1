// A call made once on the GUI thread after a delay, from the event processing of the gadget
// toolkit's wait (or of a modal dialog's loop). Starting it again while it waits moves the call to
// the new delay, so a burst of starts makes one call after the last. Destroying it or Stop drops a
// call still to come. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class SingleShotTimer {
public:
    explicit SingleShotTimer(std::function<void()> call);
    ~SingleShotTimer();
    SingleShotTimer(const SingleShotTimer&) = delete;
    SingleShotTimer& operator=(const SingleShotTimer&) = delete;

    void Start(int milliseconds);
    void Stop();
    bool IsWaiting() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
