#include "interaction/upload_button.h"

#include "app/numbers.h"
#include "app/upload_texts.h"
#include "toolkit/gadget_toolkit.h"
#include "upload/uploader.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace interaction {
namespace {

namespace gadget = app::gadget;

constexpr int kProgressSteps = 1000;

bool English(const app::AppState& state) { return state.language == "english"; }

void ShowProgress(app::Program& program, int run, const upload::UploadProgress& progress, double seconds)
{
    if (run != program.state.uploadRunNumber || !program.state.uploadRunning)
        return;
    const int step = progress.bytesTotal > 0
                         ? static_cast<int>(progress.bytesDone * kProgressSteps / progress.bytesTotal)
                         : kProgressSteps * progress.filesDone / std::max(progress.filesTotal, 1);
    program.gadgets.SetState(gadget::kUploadProgress,
                             std::max(program.gadgets.GetState(gadget::kUploadProgress), step));
    program.gadgets.SetText(gadget::kUploadStatus, app::UploadProgressText(progress, seconds, English(program.state)));
}

void FinishRun(app::Program& program, int run, const upload::UploadResult& result)
{
    app::AppState& state = program.state;
    if (run != state.uploadRunNumber)
        return;
    if (state.uploadThread.joinable())
        state.uploadThread.join();  // its last act was to post this
    state.uploadRunning = false;
    // A server key that is unknown (not changed) is trusted on the next press, and only that key.
    state.trustedHostKey =
        result.stop == upload::StopReason::HostKey && !result.hostKeyChanged ? result.hostKey : std::string();
    program.gadgets.SetText(gadget::kUploadStatus, app::UploadResultText(result, English(state)));
    program.gadgets.SetState(gadget::kUploadProgress, result.stop == upload::StopReason::None ? kProgressSteps : 0);
    program.gadgets.SetText(gadget::kUploadButton, app::UploadButtonCaption(state));
}

void StartRun(app::Program& program)
{
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    upload::UploadRequest request;
    request.gallery = gadgets.GetText(gadget::kTargetFolderField);
    request.address = gadgets.GetText(gadget::kUploadAddressField);
    request.login.identityFile = gadgets.GetText(gadget::kUploadKeyField);
    request.login.password = gadgets.GetText(gadget::kUploadPasswordField);
    request.login.trustedNewHostKey = std::exchange(state.trustedHostKey, std::string());
    const int run = ++state.uploadRunNumber;
    state.uploadRunning = true;
    gadgets.SetProgressMaximum(gadget::kUploadProgress, kProgressSteps);
    gadgets.SetState(gadget::kUploadProgress, 0);
    gadgets.SetText(gadget::kUploadStatus, app::UploadProgressText({}, 0, English(state)));
    gadgets.SetText(gadget::kUploadButton, app::UploadButtonCaption(state));

    app::Program* target = &program;
    state.uploadThread = std::jthread([target, run, request = std::move(request)](std::stop_token stop) {
        platform::GadgetToolkit& toolkit = target->gadgets;
        const auto started = std::chrono::steady_clock::now();
        auto lastShown = started - std::chrono::seconds(1);
        const auto progress = [&](const upload::UploadProgress& step) {
            // At most twenty updates a second reach the window, and always the last one.
            const auto now = std::chrono::steady_clock::now();
            if (now - lastShown < std::chrono::milliseconds(50) && step.filesDone < step.filesTotal)
                return;
            lastShown = now;
            const double seconds = std::chrono::duration<double>(now - started).count();
            toolkit.PostToGuiThread([target, run, step, seconds] { ShowProgress(*target, run, step, seconds); });
        };
        upload::UploadResult result = upload::RunUpload(request, stop, progress);
        toolkit.PostToGuiThread([target, run, result = std::move(result)] { FinishRun(*target, run, result); });
    });
}

}  // namespace

void PressUploadButton(app::Program& program)
{
    if (program.state.uploadRunning) {
        program.state.uploadThread.request_stop();
        return;
    }
    StartRun(program);
}

}  // namespace interaction
