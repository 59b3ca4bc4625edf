// The in-process window tests once more on a real X server, one case per test program: an Xvfb
// of the case's own on a display it picks, the program run there with the xcb platform and its
// screenshots named with the suffix "-xvfb", and the screenshots the case names saved by that
// run. Skipped, saying why, only when no Xvfb can start.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/peer-process.h"
#include "testsupport/xvfb-fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Rerun {
    const char* name;                     // the case
    const char* program;                  // a test program beside this one
    const char* filter;                   // the cases it runs ("" all)
    std::vector<const char*> screenshots; // what the run saves under build/screenshots
};

const Rerun kReruns[] = {
    {"Shell",
     "shell_tests",
     "Screenshot.TheShell*:TestEngineShell.*:DialogTest.*:MainListTest.*:MainListKeysTest.*:"
     "MenuTest.*",
     {"corvane-main-xvfb.png", "test-engine-main-xvfb.png"}},
    {"AddressBooks",
     "addrbook_shell_test",
     "",
     {"addrbook-email-main-xvfb.png", "addrbook-fax-entry-xvfb.png"}},
    {"ScanProfiles",
     "profile_shell_test",
     "",
     {"profile-page-xvfb.png", "profile-screen-xvfb.png"}},
    {"PinList", "engine_pin_shell_test", "", {"pin-main-xvfb.png"}},
};

// The case as the test's name shows it.
void PrintTo(const Rerun& rerun, std::ostream* out) {
    *out << rerun.name;
}

class XvfbRerun : public ::testing::TestWithParam<Rerun> {};

TEST_P(XvfbRerun, TheTestsPassOnARealXServerAndSaveTheirScreenshots) {
    const Rerun& rerun = GetParam();
    testsupport::Xvfb server("1024x768x24");
    if (!server.running()) {
        GTEST_SKIP() << server.why();
    }
    // A screenshot left by an earlier run proves nothing about this one.
    const fs::path shots(SCREENSHOT_DIR);
    for (const char* shot : rerun.screenshots) {
        fs::remove(shots / shot);
    }
    auto environment = server.environment();
    environment["SHELL_SCREENSHOT_SUFFIX"] = "-xvfb";
    std::vector<std::string> argv = {
        (fs::canonical("/proc/self/exe").parent_path() / rerun.program).string()};
    if (*rerun.filter != '\0') {
        argv.push_back(std::string("--gtest_filter=") + rerun.filter);
    }
    testsupport::ChildProcess test(argv, environment);
    EXPECT_EQ(testsupport::runToEnd(test, 240s), 0);
    for (const char* shot : rerun.screenshots) {
        EXPECT_TRUE(fs::exists(shots / shot)) << shot;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowTests, XvfbRerun, ::testing::ValuesIn(kReruns),
                         [](const ::testing::TestParamInfo<Rerun>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
