/*
 * Hands control to app::RunProgram, whose result becomes the exit code.
 */
#include "startup.h"

int main(int, char** argv) { return app::RunProgram(argv[0]); }
