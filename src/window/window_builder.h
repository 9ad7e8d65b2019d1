// The window builder: opens the main window and creates its gadgets.
#pragma once

#include "app/program.h"

namespace window {

inline constexpr int kClientWidth = 782;
inline constexpr int kClientHeight = 650;
inline constexpr const char* kWindowTitle = "Bildkranz 2005 Ver.0.3";

void OpenMainWindow(app::Program& program);

}  // namespace window
