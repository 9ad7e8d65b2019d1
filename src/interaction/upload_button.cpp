/*
 * Runs one upload at a time on its own thread and brings its progress and result back to the
 * window. StartRun reads the fields and gives the thread its own copies; the thread touches the
 * window only by posting ShowProgress and FinishRun to the GUI thread. Each run carries the number
 * from uploadRun.Begin, and posted work with an older number is dropped. FinishRun leaves two
 * things in the state for later presses: a server key to trust and the public address to open.
 */
#include "interaction/upload_button.h"

#include "app/numbers.h"
#include "app/upload_texts.h"
#include "interaction/gallery_button.h"
#include "system/desktop_services.h"
#include "toolkit/gadget_toolkit.h"
#include "upload/address.h"
#include "upload/uploader.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace interaction {
namespace {

namespace gadget = app::gadget;

constexpr int kProgressSteps = 1000;

void ShowProgress(app::Program& program, int run, const upload::UploadProgress& progress, double seconds)
{
    // An update that arrives after its run has finished must not replace the result on the status
    // line.
    if (!program.state.uploadRun.IsNewest(run) || !program.state.uploadRun.Running())
        return;
    // Multiplying before dividing keeps the fraction in whole numbers: 300 of 1200 bytes give
    // 300000 / 1200 = 250. Without a byte total the files count, 2 of 8 giving 250 too, and the
    // lower limit of 1 prevents a division by zero.
    const int step = progress.bytesTotal > 0
                         ? static_cast<int>(progress.bytesDone * kProgressSteps / progress.bytesTotal)
                         : kProgressSteps * progress.filesDone / std::max(progress.filesTotal, 1);
    // The bar never moves back within a run: at 400, a step of 350 leaves it at 400. StartRun sets
    // it to 0 again.
    program.gadgets.SetState(gadget::kUploadProgress,
                             std::max(program.gadgets.GetState(gadget::kUploadProgress), step));
    program.state.uploadStatus = {app::UploadStatusKind::Progress, progress, seconds, {}, {}, {}};
    app::ShowUploadStatus(program);
}

void FinishRun(app::Program& program, int run, const upload::UploadResult& result, const std::string& publicAddress)
{
    app::AppState& state = program.state;
    if (!state.uploadRun.IsNewest(run))
        return;
    state.uploadRun.Finished();  // its last act was to post this
    // A server key that is unknown (not changed) is trusted on the next press, and only that key.
    state.trustedHostKey =
        result.stop == upload::StopReason::HostKey && !result.hostKeyChanged ? result.hostKey : std::string();
    // A run that stopped early leaves the address of the last complete upload in place. An address
    // that cannot be parsed becomes empty, and OpenPublishedGallery then does nothing.
    if (result.stop == upload::StopReason::None)
        state.uploadPublished = upload::ParsePublicAddress(publicAddress).value_or(std::string());
    state.uploadStatus = {app::UploadStatusKind::Result, {}, 0, result, {}, publicAddress};
    app::ShowUploadStatus(program);
    program.gadgets.SetState(gadget::kUploadProgress, result.stop == upload::StopReason::None ? kProgressSteps : 0);
    // The caption is worked out from the state, so it is asked for after the changes above.
    program.gadgets.SetText(gadget::kUploadButton, app::UploadButtonCaption(state));
}

void StartRun(app::Program& program)
{
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    // Without a finished gallery in the target folder there is nothing to upload yet: the status
    // line says where to make it, and no connection is made.
    const std::string typed = gadgets.GetText(gadget::kTargetFolderField);
    const std::string folder = TargetFolderOf(typed);
    if (!upload::HoldsFinishedGallery(folder)) {
        state.uploadStatus = {app::UploadStatusKind::NoGallery, {}, 0, {}, folder.empty() ? typed : folder, {}};
        app::ShowUploadStatus(program);
        return;
    }
    upload::UploadRequest request;
    request.gallery = folder;
    request.address = gadgets.GetText(gadget::kUploadAddressField);
    request.login.identityFile = gadgets.GetText(gadget::kUploadKeyField);
    request.login.password = gadgets.GetText(gadget::kUploadPasswordField);
    // Taken out of the state, so the key counts for this run only; a later run gets one only if
    // FinishRun stores it again.
    request.login.trustedNewHostKey = std::exchange(state.trustedHostKey, std::string());
    const int run = state.uploadRun.Begin();
    gadgets.SetProgressMaximum(gadget::kUploadProgress, kProgressSteps);
    gadgets.SetState(gadget::kUploadProgress, 0);
    state.uploadStatus = {app::UploadStatusKind::Progress, {}, 0, {}, {}, {}};
    app::ShowUploadStatus(program);
    gadgets.SetText(gadget::kUploadButton, app::UploadButtonCaption(state));

    app::Program* target = &program;
    // Read at the start and carried through to FinishRun, so that editing the field during the
    // upload does not change which address is opened.
    std::string publicAddress = gadgets.GetText(gadget::kUploadPublicField);
    state.uploadRun.Attach(std::jthread(
        [target, run, request = std::move(request), publicAddress = std::move(publicAddress)](std::stop_token stop) {
            platform::GadgetToolkit& toolkit = target->gadgets;
            const auto started = std::chrono::steady_clock::now();
            // Set one second back so that the first report passes the 50 millisecond test.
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
            // Posted whenever RunUpload returns, whatever its stop reason, because FinishRun is
            // what marks the run as finished.
            toolkit.PostToGuiThread([target, run, result = std::move(result), publicAddress] {
                FinishRun(*target, run, result, publicAddress);
            });
        }));
}

}  // namespace

void PressUploadButton(app::Program& program)
{
    if (program.state.uploadRun.Running()) {
        // Only asks the run to stop. It counts as running until FinishRun arrives, so a further
        // press asks again and starts no second upload.
        program.state.uploadRun.RequestStop();
        return;
    }
    StartRun(program);
}

void OpenPublishedGallery(app::Program& program)
{
    app::AppState& state = program.state;
    if (state.uploadPublished.empty() || platform::OpenWebAddress(state.uploadPublished))
        return;
    state.uploadStatus = {app::UploadStatusKind::BrowserFailed, {}, 0, {}, {}, state.uploadPublished};
    app::ShowUploadStatus(program);
}

}  // namespace interaction
