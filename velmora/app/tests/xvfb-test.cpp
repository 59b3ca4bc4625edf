// The program under a real X server: an Xvfb of the test's own on a display it picks, Velmora
// started on it against the simulated Emmert device, a screenshot of the screen taken by a client
// of that server, the single-instance rule between two real processes, and the in-process window
// tests run once more on that display. Skipped, saying why, only when no Xvfb can start.
//
// This program is also its own screenshot client: "velmora_xvfb_test --grab FILE" saves the whole
// screen of $DISPLAY and fails when it is one colour.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "host.h"
#include "menu-state.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/temp-suite.h"
#include "testsupport/xvfb-fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int grabScreen(int argc, char** argv, const char* file) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return 2;
    }
    const QImage image = screen->grabWindow(0).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(file))) {
        return 3;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first) {
                return 0;
            }
        }
    }
    return 4; // one colour: no window on the screen
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = 60s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class VelmoraXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<testsupport::Xvfb>("1024x768x24");
        if (!m_server->running()) {
            GTEST_SKIP() << m_server->why();
        }
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
    }
    void TearDown() override {
        m_suite.reset();
        m_server.reset();
    }

    std::map<std::string, std::string> displayEnvironment() const {
        return m_server->environment();
    }

    std::unique_ptr<testsupport::Xvfb> m_server;
    std::unique_ptr<testsupport::TempSuite> m_suite;

public:
    static std::string s_self;
};

std::string VelmoraXvfb::s_self;

TEST_F(VelmoraXvfb, TheProgramShowsItsMenuOnARealXServer) {
    testsupport::Devsim device(velmora::test::emmertDevice());
    const std::vector<std::string> argv = {
        (testsupport::TempSuite::builtSuiteDir() / "Velmora").string(),
        "Emmert," + device.portName()};
    testsupport::ChildProcess first(argv, displayEnvironment());
    // The program listens for later starts once its window is shown.
    const std::string socket =
        velmora::app::host::InstanceGuard::socketPath("Velmora_Emmert_" + device.address());
    ASSERT_TRUE(waitUntil([&] { return fs::exists(socket) || !first.running(); }))
        << "Velmora showed no window";
    ASSERT_TRUE(first.running()) << "Velmora ended: " << first.exitStatusNow();
    // Let the window be drawn before the screen is taken.
    std::this_thread::sleep_for(500ms);
    const fs::path shot = fs::path(VELMORA_SCREENSHOT_DIR) / "velmora-xvfb-screen.png";
    fs::create_directories(shot.parent_path());
    testsupport::ChildProcess grab({s_self, "--grab", shot.string()}, displayEnvironment());
    EXPECT_EQ(testsupport::runToEnd(grab, 60s), 0) << "screenshot";

    // A second start for the same printer and port ends at once; the first goes on.
    testsupport::ChildProcess second(argv, displayEnvironment());
    EXPECT_EQ(testsupport::runToEnd(second, 60s), 0);
    EXPECT_TRUE(first.running());
    first.stop();
}

TEST_F(VelmoraXvfb, TheInProcessWindowTestsPassOnARealXServer) {
    std::map<std::string, std::string> environment = displayEnvironment();
    environment["VELMORA_SCREENSHOT_SUFFIX"] = "-xvfb";
    testsupport::ChildProcess tests(
        {(fs::path(s_self).parent_path() / "velmora_app_tests").string(),
         "--gtest_filter=VelmoraScreenshot.*:VelmoraView.*:VelmoraStartUp.One*"},
        environment);
    EXPECT_EQ(testsupport::runToEnd(tests, 240s), 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        return grabScreen(argc, argv, argv[2]);
    }
    VelmoraXvfb::s_self = fs::canonical("/proc/self/exe").string();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
