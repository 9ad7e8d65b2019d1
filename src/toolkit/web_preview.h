// WebPreview: a web view inside a container gadget that shows pages of the program's own, asked of
// a content function by their path, and lets the visitor follow their links. The web engine is a
// module of its own (a shared library that alone links Qt WebEngine), loaded at the first Open: a
// program that never opens a preview holds nothing of it.
//
// The pages come from the address bildkranz://gallery/PATH; PATH is percent-decoded before the
// content function sees it. The view fetches nothing else: every other address is refused, so a
// page can reach no network and no file. Its profile keeps everything in memory and writes nothing
// to the disk.
//
// The content function is called on worker threads of the view, several at once; it must be
// thread-safe, and it must stay callable until the WebPreview is destroyed, which waits for the
// calls under way. Everything else is called on the GUI thread.
#pragma once

#include "toolkit/gadget_toolkit.h"
#include "toolkit/types.h"
#include "toolkit/web_content.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class WebLook {
    Desktop,  // the view fills the container
    Phone,    // 390 CSS pixels wide, centred
};

class WebPreview {
public:
    explicit WebPreview(GadgetToolkit& gadgets);
    ~WebPreview();
    WebPreview(const WebPreview&) = delete;
    WebPreview& operator=(const WebPreview&) = delete;

    // Loads the module (once) and makes the view fill the container; false, with the reason in
    // Error(), when the module or the engine cannot be loaded.
    bool Open(GadgetId container, WebContentSource source);
    bool IsOpen() const;
    const std::string& Error() const;

    void ShowPage(const std::string& path);
    // The page on screen is fetched again, its scroll position kept.
    void Reload();
    // doubleDensity: the page is drawn for a screen of twice the density (each CSS pixel two
    // pixels of the screen), so that it takes the pictures made for such screens.
    void SetLook(WebLook look, bool doubleDensity);

    // The path of the page on screen ("" before the first), and the number of loads finished.
    std::string ShownPath() const;
    int LoadsFinished() const;

    // The folders the module is looked for in, first to last.
    static std::vector<std::string> ModuleFolders();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
