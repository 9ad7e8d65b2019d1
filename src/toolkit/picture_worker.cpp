/*
 * Hands decode jobs from the GUI thread to one worker thread and pictures back, both through
 * single slots under one mutex. Each request takes a new number, by which the worker tells whether
 * its finished picture is still wanted.
 */
#include "toolkit/picture_worker.h"

#include "system/test_gate.h"

#include <utility>

namespace platform {

PictureWorker::PictureWorker(std::function<void()> onReady) : onReady_(std::move(onReady)) {}

PictureWorker::~PictureWorker() { Stop(); }

void PictureWorker::Request(const std::string& path, SizeRule sizeRule)
{
    // Declared outside the locked block, so an unclaimed picture is freed after the mutex is
    // released.
    std::optional<DetachedPicture> overtaken;
    {
        const std::lock_guard lock(mutex_);
        ++newest_;
        pending_ = Job{newest_, path, std::move(sizeRule)};
        working_.request_stop();
        overtaken = std::exchange(result_, std::nullopt);
        if (!thread_.joinable())
            thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
    }
    wake_.notify_one();
}

std::optional<DetachedPicture> PictureWorker::TakeResult()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(result_, std::nullopt);
}

void PictureWorker::Stop()
{
    if (!thread_.joinable())
        return;
    thread_.request_stop();
    // Joined without holding the mutex, which the worker needs to finish its loop.
    thread_.join();
    const std::lock_guard lock(mutex_);
    pending_.reset();
    result_.reset();
}

void PictureWorker::Run(std::stop_token stop)
{
    for (;;) {
        Job job;
        std::stop_source jobStop;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); }))
                return;
            job = std::move(*pending_);
            pending_.reset();
            // Published in the same locked step that takes the job, so a later Request always
            // stops this decode.
            working_ = jobStop;
        }
        // A stop of the whole thread stops the decode as well.
        const std::stop_callback forward(stop, [&jobStop] { jobStop.request_stop(); });
        if (!PassTestGate(TestGate::PreviewDecode, jobStop.get_token()))
            continue;
        DetachedPicture picture = ImageToolkit::DecodeFile(job.path, job.sizeRule, jobStop.get_token());
        bool ready = false;
        {
            const std::lock_guard lock(mutex_);
            // If request 2 arrives while 1 decodes, newest_ is 2 and picture 1 is dropped.
            if (job.number == newest_ && !stop.stop_requested()) {
                result_ = std::move(picture);
                ready = true;
            }
        }
        if (ready)
            onReady_();
    }
}

}  // namespace platform
