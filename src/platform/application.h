// The toolkit's application object: created once per process before any other platform object, on
// the thread that becomes the GUI thread. The command line is not passed on: the program takes no
// arguments, so none of them can change the toolkit's behaviour either.
#pragma once

#include <memory>

namespace platform {

class Application {
public:
    explicit Application(const char* programName);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Hands back to the system the memory that the program has freed, in every thread's heap: after
    // a thread that made and dropped many small objects has ended, its heap keeps their pages
    // otherwise.
    static void ReturnFreedMemory();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
