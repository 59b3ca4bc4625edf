// The program: start-up in order (Tools' lock table, the single instance, the checks of
// tintora::Program), the main dialog, and everything given back at the end.
#pragma once

#include <string>
#include <vector>

#include "device.h"

namespace platform::ui {
class UiServices;
}

namespace tintora::ui {

struct AppOptions {
    std::string programName;                // the name it was started by (for its usage line)
    std::vector<std::string> arguments;     // the command line's parts (joined with blanks)
    platform::ui::UiServices* ui = nullptr; // null: the Qt services
    DeviceAccess* device = nullptr;         // null: the device library
};

// Runs the program inside an existing QApplication; the exit code: 2 when the command line names
// no printer (a usage line on the standard error, a box saying what is needed), else 0.
int runApp(const AppOptions& options);

// main(): the QApplication and runApp.
int runProgram(int argc, char** argv);

} // namespace tintora::ui
