/*
 * Starts, stops and delays threads that are ended through their stop token.
 */
#include "platform/threads.h"

#include <condition_variable>
#include <mutex>

namespace platform {

std::jthread StartThread(ThreadProcedure procedure, int parameter)
{
    return std::jthread([procedure = std::move(procedure), parameter](std::stop_token stop) {
        procedure(stop, parameter);
    });
}

void StopThread(std::jthread& thread)
{
    if (!thread.joinable())
        return;
    thread.request_stop();
    thread.join();
}

bool SleepFor(std::stop_token stop, std::chrono::milliseconds duration)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false, so a spurious wake goes back to waiting; only the time
    // running out or a stop request ends the wait.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace platform
