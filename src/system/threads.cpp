/*
 * Starts, stops and pauses threads around std::stop_token, so that a stop request cuts a sleep
 * short.
 */
#include "system/threads.h"

#include <algorithm>

namespace platform {

std::jthread StartThread(ThreadProcedure procedure, int parameter)
{
    return std::jthread(
        [procedure = std::move(procedure), parameter](std::stop_token stop) { procedure(stop, parameter); });
}

void StopThread(std::jthread& thread)
{
    // Makes a second call, or one on a thread never started, do nothing.
    if (!thread.joinable())
        return;
    thread.request_stop();
    thread.join();
}

// A stop requested beforehand runs the callback right inside this constructor, so onStop_ has to
// stay declared after mutex_ and wake_.
StopAwareSleeper::StopAwareSleeper(std::stop_token stop)
    : stop_(std::move(stop)), onStop_(stop_, [this] {
          // Taking the lock orders the notification after a sleeper's check of the stop state.
          const std::lock_guard lock(mutex_);
          wake_.notify_all();
      })
{
}

bool StopAwareSleeper::SleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, duration, [this] { return stop_.stop_requested(); });
    return !stop_.stop_requested();
}

bool StopAwareSleeper::SleepUntil(std::chrono::steady_clock::time_point time)
{
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, time, [this] { return stop_.stop_requested(); });
    return !stop_.stop_requested();
}

// hardware_concurrency may return 0 when the number is not known.
int ProcessorCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace platform
