// A stand-in for the system dialogs: each dialog answers with the next scripted reply and records
// what it was asked.
#pragma once

#include "toolkit/dialogs.h"

#include <deque>
#include <string>
#include <vector>

// A test fills the reply queues first, runs the code, then reads the requests. Each kind of dialog
// has its own lists, so the order between different kinds is not kept.
class ScriptedDialogs final : public platform::SystemDialogs {
public:
    std::deque<std::vector<std::string>> fileReplies;
    std::deque<std::string> folderReplies;
    std::deque<platform::ColourValue> colourReplies;

    std::vector<platform::FileDialogRequest> fileRequests;
    std::vector<std::pair<std::string, std::string>> folderRequests;
    std::vector<platform::ColourValue> colourRequests;
    std::vector<std::pair<std::string, std::string>> messages;

    std::vector<std::string> ChooseFiles(const platform::FileDialogRequest& request) override
    {
        fileRequests.push_back(request);
        // `{}` takes no part in deducing `Reply`; the queue alone fixes the type, and an empty
        // list stands for a cancelled dialog.
        return Next(fileReplies, {});
    }
    std::string ChooseFolder(const std::string& title, const std::string& initialPath) override
    {
        folderRequests.emplace_back(title, initialPath);
        return Next(folderReplies, {});
    }
    platform::ColourValue ChooseColour(platform::ColourValue initial) override
    {
        colourRequests.push_back(initial);
        // -1 does take part in the deduction, so this compiles because ColourValue is int.
        return Next(colourReplies, -1);
    }
    void ShowMessage(const std::string& title, const std::string& text, int) override
    {
        messages.emplace_back(title, text);
    }

private:
    template <typename Reply>
    static Reply Next(std::deque<Reply>& replies, Reply cancelled)
    {
        if (replies.empty())
            return cancelled;
        // The reply is copied before `pop_front`, which destroys the element that `front` refers
        // to.
        Reply reply = replies.front();
        replies.pop_front();
        return reply;
    }
};
