// The system dialogs behind one replaceable interface: the program's toolkit asks them through
// SystemDialogs, the real program plugs in the Qt dialogs, tests plug in a scripted stand-in. Each
// call is modal: it returns when the user has closed the dialog, with the window disabled meanwhile.
// Texts are byte strings (UTF-8 when valid, else Windows-1252), paths bytes as the system gives them.
#pragma once

#include "toolkit/types.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FileDialogRequest {
    std::string title;
    std::string initialName;  // fills the name field; wildcards in it filter the listing
    std::string typeList;     // labels and patterns alternating, separated by "|"
    int typeIndex = 0;
    int flags = 0;  // kSeveralFiles allows choosing more than one file
};

inline constexpr int kSeveralFiles = 1;

class SystemDialogs {
public:
    virtual ~SystemDialogs() = default;
    // The full paths of the chosen files in the dialog's order; empty on cancel.
    virtual std::vector<std::string> ChooseFiles(const FileDialogRequest& request) = 0;
    // The chosen folder (with or without a closing separator); empty on cancel.
    virtual std::string ChooseFolder(const std::string& title, const std::string& initialPath) = 0;
    // The chosen colour, or -1 on cancel.
    virtual ColourValue ChooseColour(ColourValue initial) = 0;
    // flags 0: a single OK button and no icon.
    virtual void ShowMessage(const std::string& title, const std::string& text, int flags) = 0;
    // The program is ending: the open dialogs return as cancelled, and so does every later one,
    // at once.
    virtual void CancelAll() {}
};

// The dialogs of the Qt toolkit. They keep no history or settings file.
std::unique_ptr<SystemDialogs> MakeToolkitDialogs();

}  // namespace platform
