#include "app/program.h"

#include "platform/threads.h"

namespace app {

void EndProgram(Program& program)
{
    platform::StopThread(program.state.creditsThread);
    platform::StopThread(program.state.textPicturesThread);
    program.previewWorker.Stop();
    // A gallery run stops within half a second and removes what it had written of the new gallery.
    platform::StopThread(program.state.galleryThread);
    program.preferences.Close();
    throw ProgramEnded{};
}

}  // namespace app
