// The setup tool itself (the shell with the setup engine, in this process) lists both simulated
// devices with their status; its window is saved under the build folder, offscreen and once
// more on a real X server (a private Xvfb on which this program runs itself again).
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "setup-fixture.h"
#include "setup-tool.h"
#include "testsupport/peer-process.h"
#include "testsupport/qt-application.h"
#include "testsupport/xvfb-fixture.h"
#include "tools/semaphore.h"

namespace {

namespace fs = std::filesystem;

// Initialised before main, so the call is made before gtest runs a test. Nothing reads the pointer
// afterwards, hence maybe_unused.
[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("setup_screenshot_tests");

// The suffix keeps the two runs' pictures apart: "setup-tool" becomes setup-tool.png when the
// variable is unset and setup-tool-xvfb.png when it is "-xvfb".
QString screenshot(const std::string& name) {
    return QString::fromStdString(std::string(SETUP_SCREENSHOT_DIR) + "/" + name +
                                  qEnvironmentVariable("SETUP_SCREENSHOT_SUFFIX").toStdString() +
                                  ".png");
}

TEST(SetupToolScreenshot, ListsBothDevicesWithTheirStatus) {
    SemaphoreControlBegin();
    {
        // The inner block destroys the tool before the devices it talks to, and both before
        // SemaphoreControlEnd.
        setuptest::SetupSuite devices;
        setuptest::SetupTool tool;
        ASSERT_TRUE(tool.started());
        ASSERT_TRUE(tool.waitForDevices(2))
            << tool.rows().size() << " rows, " << tool.readyRows() << " ready";
        std::vector<std::pair<std::string, std::string>> rows = tool.rows();
        // Sorted by model and then address, so the comparison does not depend on the order in
        // which the devices were listed.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                            {setuptest::kModelA, devices.a().address()},
                            {setuptest::kModelB, devices.b().address()}}));
        EXPECT_TRUE(tool.saveWindow(screenshot("setup-tool")));
        // The run on the X server must reach this branch, because OnARealXServer expects the
        // picture saved here.
        if (qEnvironmentVariable("QT_QPA_PLATFORM") == "xcb") {
            EXPECT_TRUE(tool.saveScreen(screenshot("setup-tool-screen")));
        }
    }
    SemaphoreControlEnd();
}

TEST(SetupToolScreenshot, OnARealXServer) {
    if (!qEnvironmentVariableIsEmpty("SETUP_SCREENSHOT_SUFFIX")) {
        GTEST_SKIP() << "this run is the one on the X server";
    }
    testsupport::Xvfb server;
    if (!server.running()) {
        GTEST_SKIP() << server.why();
    }
    std::map<std::string, std::string> environment = server.environment();
    // Names the child's pictures and also makes this test skip itself there, so a child cannot
    // start another.
    environment["SETUP_SCREENSHOT_SUFFIX"] = "-xvfb";
    testsupport::ChildProcess run(
        {fs::canonical("/proc/self/exe").string(),
         "--gtest_filter=SetupToolScreenshot.ListsBothDevicesWithTheirStatus"},
        environment);
    EXPECT_EQ(testsupport::runToEnd(run, std::chrono::minutes(3)), 0);
    // The suffix is empty in this process, so "-xvfb" is written out here to arrive at the child's
    // file names.
    EXPECT_TRUE(fs::exists(screenshot("setup-tool-xvfb").toStdString()));
    EXPECT_TRUE(fs::exists(screenshot("setup-tool-screen-xvfb").toStdString()));
}

} // namespace
