// The toolkit's application object: created once per process before any other platform object, on
// the thread that becomes the GUI thread. The command line is not passed on: the program takes no
// arguments, so none of them can change the toolkit's behaviour either.
#pragma once

#include <memory>
#include <string>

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

    // The toolkit's own texts (its standard dialogs, the context menus of the fields) in the
    // language with this code ("de", "en"), from the toolkit's translations where they are installed;
    // its untranslated texts are English. Main thread, while an Application exists.
    static void UseLanguage(const std::string& code);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
