#include "app/program.h"

#include "system/threads.h"
#include "toolkit/gadget_toolkit.h"
#include "toolkit/picture_worker.h"

namespace app {

Program::Program(platform::GadgetToolkit& gadgetToolkit, platform::ImageToolkit& imageToolkit,
                 platform::ColouringKit& colouringKit)
    : gadgets(gadgetToolkit),
      images(imageToolkit),
      colouring(colouringKit),
      previewWorker(
          std::make_unique<platform::PictureWorker>([&gadgetToolkit] { gadgetToolkit.PostEvent(kPreviewReadyEvent); }))
{
}

Program::~Program() = default;

void EndProgram(Program& program)
{
    platform::StopThread(program.state.creditsThread);
    platform::StopThread(program.state.textPicturesThread);
    program.previewWorker->Stop();
    // The gallery preview's requests under way end soon; its view waits for them when it goes.
    if (program.state.livePreview)
        program.state.livePreview->Stop();
    // A gallery run stops within half a second and removes what it had written of the new gallery.
    program.state.galleryRun.Stop();
    // An upload stops as soon: the server keeps its gallery as it was or complete.
    program.state.uploadRun.Stop();
    program.preferences.Close();
    throw ProgramEnded{};
}

}  // namespace app
