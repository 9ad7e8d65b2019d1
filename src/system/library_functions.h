// Libraries loaded on their first use (dlopen) rather than with the program: their functions found
// by name.
#pragma once

#include <dlfcn.h>

namespace platform {

// Sets `function` to the library's function of that name; false when the library has none.
template <typename Function>
bool FindFunction(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace platform
