// main() of both host programs.
#pragma once

#include "variant.h"

namespace shell {

// Runs the program of that build with the process's arguments; its exit code.
int runProgram(int argc, char** argv, const Variant& variant);

} // namespace shell
