#include "app/program.h"

#include "system/threads.h"

namespace app {

void EndProgram(Program& program)
{
    platform::StopThread(program.state.creditsThread);
    platform::StopThread(program.state.textPicturesThread);
    program.previewWorker.Stop();
    // A gallery run stops within half a second and removes what it had written of the new gallery.
    platform::StopThread(program.state.galleryThread);
    // An upload stops as soon: the server keeps its gallery as it was or complete.
    platform::StopThread(program.state.uploadThread);
    program.preferences.Close();
    throw ProgramEnded{};
}

}  // namespace app
