#include "app/program.h"

#include "platform/threads.h"

namespace app {

void EndProgram(Program& program)
{
    platform::StopThread(program.state.creditsThread);
    program.previewWorker.Stop();
    program.preferences.Close();
    throw ProgramEnded{};
}

}  // namespace app
