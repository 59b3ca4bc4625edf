// The in-process shell test of the scan-profile engine once more on a real X server: an Xvfb of
// the test's own on a display it picks (-displayfd), the test program run on it with the xcb
// platform, its screenshots saved with the suffix "-xvfb". Skipped, saying why, only when no
// Xvfb can start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testsupport/peer-process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProfileShellOnXvfb, TheShellTestPassesOnARealXServer) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (!fs::exists(xvfb)) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs the xvfb package)";
    }
    testsupport::TempFolder folder("profile-xvfb");
    testsupport::ChildProcess server({xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp", "-noreset", "-fbdir", folder.path()});
    std::string number;
    if (!server.readLineFor(number, 20s) || number.empty()) {
        server.stop();
        GTEST_SKIP() << "Xvfb did not start";
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    testsupport::ChildProcess test({(self.parent_path() / "profile_shell_test").string()},
                                   {{"DISPLAY", ":" + number},
                                    {"QT_QPA_PLATFORM", "xcb"},
                                    {"SHELL_SCREENSHOT_SUFFIX", "-xvfb"}});
    // Its output, drained so it never blocks on a full pipe, is shown indented and without the
    // brackets by which the test runner would take the child's result lines for this test's.
    const auto end = std::chrono::steady_clock::now() + 240s;
    std::string line;
    while (test.running() && std::chrono::steady_clock::now() < end) {
        if (test.readLineFor(line, 200ms)) {
            std::replace(line.begin(), line.end(), '[', '(');
            std::replace(line.begin(), line.end(), ']', ')');
            std::printf("  | %s\n", line.c_str());
        }
    }
    EXPECT_EQ(test.running() ? test.stop() : test.exitStatusNow(), 0);
    for (const char* shot : {"profile-page-xvfb.png", "profile-screen-xvfb.png"}) {
        EXPECT_TRUE(fs::exists(fs::path(SHELL_SCREENSHOT_DIR) / shot)) << shot;
    }
    server.stop();
}
