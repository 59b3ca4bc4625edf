// Corvane (the device manager) and Brisolt (the setup tool): one program, built twice.
#include "program.h"

int main(int argc, char** argv) {
    return shell::runProgram(argc, argv, shell::SHELL_VARIANT);
}
