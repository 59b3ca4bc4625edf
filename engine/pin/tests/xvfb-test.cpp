// The PIN engine's shell test once more under a real X server: an Xvfb of the test's own on a
// display it picks, the in-process shell test run on it (its screenshots get the suffix "-xvfb").
// Skipped, saying why, only when no Xvfb can start.
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/peer-process.h"
#include "testsupport/xvfb-fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PinXvfb, TheShellTestPassesOnARealXServer) {
    testsupport::Xvfb server("1024x768x24");
    if (!server.running()) {
        GTEST_SKIP() << server.why();
    }
    auto environment = server.environment();
    environment["SHELL_SCREENSHOT_SUFFIX"] = "-xvfb";
    const fs::path self = fs::canonical("/proc/self/exe");
    testsupport::ChildProcess tests({(self.parent_path() / "engine_pin_shell_test").string()},
                                    environment);
    EXPECT_EQ(testsupport::runToEnd(tests, 240s), 0);
    EXPECT_TRUE(fs::exists(fs::path(SHELL_SCREENSHOT_DIR) / "pin-main-xvfb.png"));
}
