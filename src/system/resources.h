// Data compiled into the program (the built-in pictures), looked up by name.
#pragma once

#include <string>

namespace platform {

// The bytes of the built-in file `name` (e.g. "/pictures/icon.jpg"), empty when there is none.
std::string BuiltInData(const std::string& name);

}  // namespace platform
