// PictureWorker: decodes picture files on a thread of its own for the GUI thread, the newest request
// only. A request replaces one the worker has not begun yet and stops the decode of one it is
// working on; only the result of the newest request is ever handed out, so a stale picture can never
// be shown. When that result is ready, the worker calls `onReady` on its own thread, which must do
// no more than post a note to the GUI thread (GadgetToolkit::PostEvent); the GUI thread then takes
// the result with TakeResult. The worker owns no widget and no image slot: the GUI thread adopts the
// picture into a slot itself.
//
// The thread starts with the first request. Stop (and the destructor) asks it to stop, wakes it and
// joins it; a decode in progress gives up at its next read of the file. Request, TakeResult and Stop
// are for the GUI thread.
#pragma once

#include "toolkit/image_toolkit.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace platform {

class PictureWorker {
public:
    explicit PictureWorker(std::function<void()> onReady);
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    void Request(const std::string& path, SizeRule sizeRule);
    // The picture of the newest request, once, when it is ready (an empty one when it failed).
    std::optional<DetachedPicture> TakeResult();
    void Stop();

private:
    struct Job {
        std::uint64_t number = 0;
        std::string path;
        SizeRule sizeRule;
    };

    void Run(std::stop_token stop);

    std::function<void()> onReady_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // All below under mutex_.
    std::uint64_t newest_ = 0;
    std::optional<Job> pending_;
    std::stop_source working_;  // stops the decode in progress
    std::optional<DetachedPicture> result_;
    std::jthread thread_;
};

}  // namespace platform
