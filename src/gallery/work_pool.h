// The gallery run's threads: RunInParallel spreads numbered pieces of work over worker threads and
// returns when all are done; a Flusher flushes new files to the disk on threads of its own while the
// workers go on. Both stop early at a stop request, and neither throws when the system cannot start
// a thread: the work then runs on fewer threads, at the least on the caller's.
#pragma once

#include "system/file_system.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace gallery {

// Runs work(0) .. work(count - 1) on up to workers threads (the caller's among them); each index
// once, in rising order of start. work is called from several threads at once.
template <typename Work>
void RunInParallel(int count, int workers, const std::stop_token& stop, Work work)
{
    std::atomic<int> next{0};
    auto loop = [&] {
        for (int index = next++; index < count && !stop.stop_requested(); index = next++)
            work(index);
    };
    const int threadCount = std::clamp(workers, 1, std::max(count, 1));
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(threadCount - 1));
    try {
        for (int thread = 1; thread < threadCount; ++thread)
            threads.emplace_back(loop);
    } catch (const std::system_error&) {
    }
    loop();
}

// Flushes the run's new files to the disk on threads of its own while the workers make the next
// pictures, so that little is left to wait for before the renames. A stop request ends it after the
// files being flushed at that moment. Add may be called from any thread; the fail function is
// called from the flushing threads (or from Finish's caller) for each file that could not be flushed.
class Flusher {
public:
    using FailFunction = std::function<void(platform::FileError, const std::string& path)>;

    Flusher(int threadCount, std::stop_token stop, FailFunction fail);
    ~Flusher() { Finish(); }
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;

    void Add(const std::string& path);

    // Returns once every file added is flushed, or the run was asked to stop.
    void Finish();

private:
    void Loop();

    std::stop_token stop_;
    FailFunction fail_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    bool closed_ = false;
    std::stop_callback<std::function<void()>> wake_;
    std::vector<std::jthread> threads_;
};

}  // namespace gallery
