// The program's own threads beside the GUI thread (the credits' scroller, the drawing of the text
// pictures at start-up and the like): each runs on a std::jthread and sleeps through SleepFor, which
// wakes at once when the thread is asked to stop; StopThread asks, wakes and joins, so a stop never
// has to wait out a sleep.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform {

using ThreadProcedure = std::function<void(std::stop_token stop, int parameter)>;

std::jthread StartThread(ThreadProcedure procedure, int parameter);
// The number of cores the program may run threads on, at least 1.
int ProcessorCount();
void StopThread(std::jthread& thread);

// For a thread that sleeps again and again: the wake-up on a stop request is arranged once, not
// for every sleep.
class StopAwareSleeper {
public:
    explicit StopAwareSleeper(std::stop_token stop);
    // False when the thread was asked to stop meanwhile (or before).
    bool SleepFor(std::chrono::milliseconds duration);
    bool SleepUntil(std::chrono::steady_clock::time_point time);

private:
    std::stop_token stop_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::stop_callback<std::function<void()>> onStop_;
};

}  // namespace platform
