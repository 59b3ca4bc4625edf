// The write-progress test once more under a real X server with a window manager, at 100 % and
// at 200 % scale: an Xvfb of the test's own and openbox on it, the in-process test run there
// (its screenshot of the whole screen mid-write gets the suffix "-xvfb" or "-xvfb-200").
// Skipped, saying why, only when no Xvfb or window manager can start.
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/peer-process.h"
#include "testsupport/xvfb-fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether a window manager has taken the display's root window (it names its check window
// there).
bool windowManagerRuns(const std::string& display) {
    testsupport::ChildProcess query(
        {"/usr/bin/xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"});
    std::string line;
    const bool answered = query.readLineFor(line, 5s);
    query.stop();
    return answered && line.find("window id") != std::string::npos;
}

} // namespace

TEST(AddrbookWriteProgressXvfb, TheProgressPageShowsOverTheWindowOnARealXServer) {
    if (!fs::exists("/usr/bin/openbox") || !fs::exists("/usr/bin/xprop")) {
        GTEST_SKIP() << "openbox or xprop is not installed (scripts/setup installs them)";
    }
    struct Scale {
        const char* factor;
        const char* screen;
        const char* suffix;
    };
    for (const Scale& scale :
         {Scale{"1", "1024x768x24", "-xvfb"}, Scale{"2", "2048x1536x24", "-xvfb-200"}}) {
        SCOPED_TRACE(scale.suffix);
        testsupport::Xvfb server(scale.screen);
        if (!server.running()) {
            GTEST_SKIP() << server.why();
        }
        testsupport::ChildProcess manager({"/usr/bin/openbox", "--sm-disable"},
                                          server.environment());
        bool managed = false;
        for (int i = 0; i < 100 && !managed && manager.running(); ++i) {
            managed = windowManagerRuns(server.display());
        }
        ASSERT_TRUE(managed) << "openbox did not take the display";
        auto environment = server.environment();
        environment["SHELL_SCREENSHOT_SUFFIX"] = scale.suffix;
        environment["QT_SCALE_FACTOR"] = scale.factor;
        const fs::path self = fs::canonical("/proc/self/exe");
        testsupport::ChildProcess tests(
            {(self.parent_path() / "addrbook_write_progress_test").string()}, environment);
        EXPECT_EQ(testsupport::runToEnd(tests, 240s), 0);
        EXPECT_TRUE(fs::exists(fs::path(ADDRBOOK_SCREENSHOT_DIR) /
                               (std::string("addrbook-write-progress") + scale.suffix + ".png")));
        manager.stop();
    }
}
