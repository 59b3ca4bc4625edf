// The in-process shell test of the scan-profile engine once more on a real X server: an Xvfb of
// the test's own on a display it picks, the test program run on it with the xcb platform, its
// screenshots saved with the suffix "-xvfb". Skipped, saying why, only when no Xvfb can start.
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/peer-process.h"
#include "testsupport/xvfb-fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProfileShellOnXvfb, TheShellTestPassesOnARealXServer) {
    testsupport::Xvfb server("1024x768x24");
    if (!server.running()) {
        GTEST_SKIP() << server.why();
    }
    auto environment = server.environment();
    environment["SHELL_SCREENSHOT_SUFFIX"] = "-xvfb";
    const fs::path self = fs::canonical("/proc/self/exe");
    testsupport::ChildProcess test({(self.parent_path() / "profile_shell_test").string()},
                                   environment);
    EXPECT_EQ(testsupport::runToEnd(test, 240s), 0);
    for (const char* shot : {"profile-page-xvfb.png", "profile-screen-xvfb.png"}) {
        EXPECT_TRUE(fs::exists(fs::path(SHELL_SCREENSHOT_DIR) / shot)) << shot;
    }
}
