/*
 * Answers the help and version options on standard output without starting the window; otherwise
 * it runs the program and returns its result as the exit code.
 */
#include "startup.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: bildkranz [--help | --version]\n"
    "\n"
    "Gathers the pictures of a web picture gallery, sets up the gallery's look and makes the gallery,\n"
    "in one window. It reads skin.ini, deutsch.dat and english.dat from its current folder and runs\n"
    "once per user: a second start while the window is open ends at once. Other arguments are ignored.\n"
    "\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n";

}  // namespace

int main(int argc, char** argv)
{
    // The first known option decides: "x --version --help" passes over x and prints the version.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            // The two literals are joined at compile time, so BILDKRANZ_VERSION must be defined as
            // a quoted string.
            std::puts("bildkranz " BILDKRANZ_VERSION);
            return 0;
        }
    }
    return app::RunProgram(argv[0]);
}
