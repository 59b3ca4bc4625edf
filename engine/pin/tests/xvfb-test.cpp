// The PIN engine's shell test once more under a real X server: an Xvfb of the test's own on a
// display it picks, the in-process shell test run on it (its screenshots get the suffix "-xvfb").
// Skipped, saying why, only when no Xvfb can start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "testsupport/peer-process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PinXvfb, TheShellTestPassesOnARealXServer) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (!fs::exists(xvfb)) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs the xvfb package)";
    }
    testsupport::TempFolder folder("pin-xvfb");
    // Xvfb picks a free display and writes its number to its standard output.
    testsupport::ChildProcess server({xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp", "-noreset", "-fbdir", folder.path()});
    std::string number;
    if (!server.readLineFor(number, 20s) || number.empty()) {
        server.stop();
        GTEST_SKIP() << "Xvfb did not start";
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    testsupport::ChildProcess tests({(self.parent_path() / "engine_pin_shell_test").string()},
                                    {{"DISPLAY", ":" + number},
                                     {"QT_QPA_PLATFORM", "xcb"},
                                     {"SHELL_SCREENSHOT_SUFFIX", "-xvfb"}});
    // The child's output is drained so it never blocks on a full pipe.
    const auto end = std::chrono::steady_clock::now() + 240s;
    std::string line;
    while (tests.running() && std::chrono::steady_clock::now() < end) {
        if (tests.readLineFor(line, 200ms)) {
            std::printf("  | %s\n", line.c_str());
        }
    }
    while (tests.readLineFor(line, 0ms)) {
        std::printf("  | %s\n", line.c_str());
    }
    EXPECT_EQ(tests.running() ? tests.stop() : tests.exitStatusNow(), 0);
    server.stop();
    EXPECT_TRUE(fs::exists(fs::path(SHELL_SCREENSHOT_DIR) / "pin-main-xvfb.png"));
}
