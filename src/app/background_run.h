// BackgroundRun: a piece of the window's work that goes on a thread of its own, such as a gallery
// run. It keeps the thread (joinable from Begin until the run's result has been taken), whether a
// run goes, and the number of the newest run, which tells a run's late messages, posted to the GUI
// thread, from those of a newer run. GUI thread only; the run's thread reaches the program only
// through work posted to the GUI thread.
#pragma once

#include <thread>
#include <utility>

namespace app {

class BackgroundRun {
public:
    // A new run goes from now on, as the newest; returns its number. Its thread follows with Attach.
    int Begin()
    {
        running_ = true;
        return ++number_;
    }
    void Attach(std::jthread thread) { thread_ = std::move(thread); }

    bool Running() const { return running_; }
    int Number() const { return number_; }
    bool IsNewest(int run) const { return run == number_; }
    bool HasThread() const { return thread_.joinable(); }

    // The newest run's last act, posting its result, is done: its thread is joined and no run goes.
    void Finished()
    {
        if (thread_.joinable())
            thread_.join();
        running_ = false;
    }
    // Asks the run to stop; its result follows as usual.
    void RequestStop() { thread_.request_stop(); }
    // Asks the run to stop and waits for its thread, at the end of the program.
    void Stop()
    {
        thread_.request_stop();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::jthread thread_;
    bool running_ = false;
    int number_ = 0;
};

}  // namespace app
