#include "gallery/work_pool.h"

namespace gallery {

Flusher::Flusher(int threadCount, std::stop_token stop, FailFunction fail)
    : stop_(std::move(stop)), fail_(std::move(fail)), wake_(stop_, [this] {
          const std::lock_guard lock(mutex_);
          ready_.notify_all();
      })
{
    try {
        for (int thread = 0; thread < threadCount; ++thread)
            threads_.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
        // Fewer flushing threads; with none, Finish flushes everything on its caller's thread.
    }
}

void Flusher::Add(const std::string& path)
{
    const std::lock_guard lock(mutex_);
    queue_.push_back(path);
    ready_.notify_one();
}

void Flusher::Finish()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    if (threads_.empty())
        Loop();
    threads_.clear();  // joins
}

void Flusher::Loop()
{
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !queue_.empty() || closed_ || stop_.stop_requested(); });
            if (stop_.stop_requested() || queue_.empty())
                return;
            path = std::move(queue_.front());
            queue_.pop_front();
        }
        if (const platform::FileError error = platform::FlushFile(path); error != platform::FileError::None)
            fail_(error, path);
    }
}

}  // namespace gallery
