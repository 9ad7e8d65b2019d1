// The pictures built into the program: button faces, flags, option marks and the window icon.
#pragma once

#include "app/program.h"

namespace window {

void DecodeBuiltInPictures(app::Program& program);

}  // namespace window
