// The programs under a real X server: an Xvfb of the test's own on a display it picks, Corvane and
// Brisolt started on it with the framework's test engine, a screenshot of the screen taken by a
// client of that server and the single-instance rule between two real processes (the in-process
// shell tests run on such a display in tests/xvfb). Skipped, saying why, only when no Xvfb can
// start.
//
// This program is also its own screenshot client: "shell_xvfb_test --grab FILE" saves the whole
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

#include "single-instance.h"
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
    if (screen == nullptr) {
        return 2;
    }
    QImage image = screen->grabWindow(0).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(file))) {
        return 3;
    }
    QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first) {
                return 0;
            }
        }
    }
    return 4; // one colour: no window on the screen
}

std::string program(const char* name) {
    return (testsupport::TempSuite::builtSuiteDir() / name).string();
}

// Waits (boundedly) until pred holds.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = 30s) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<testsupport::Xvfb>("1024x768x24");
        if (!m_server->running()) {
            GTEST_SKIP() << m_server->why();
        }
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        m_suite->addModule("mainproc_testengine", "libmainproc_testengine.so");
        m_suite->addModule("mainproc_testengine", "libmainproc_brisolt.so");
        m_suite->addModule("enginefakedevora", "libdevora.so");
    }
    void TearDown() override {
        m_suite.reset();
        m_server.reset();
    }

    std::map<std::string, std::string> displayEnvironment() const {
        return m_server->environment();
    }

    // Starts the program, waits until its window is shown (it listens for later starts only
    // then), saves a screenshot, checks that a second start ends at once, and stops it.
    void runProgram(const char* name, const char* lockName, std::vector<std::string> arguments) {
        std::vector<std::string> argv = {program(name)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        testsupport::ChildProcess first(argv, displayEnvironment());
        std::string socket = shell::SingleInstance::socketPath(lockName);
        ASSERT_TRUE(waitUntil([&] { return fs::exists(socket) || !first.running(); }))
            << name << " showed no window";
        ASSERT_TRUE(first.running()) << name << " ended: " << first.exitStatusNow();
        // Let the window be drawn before the screen is taken.
        std::this_thread::sleep_for(500ms);

        fs::path shot = fs::path(SHELL_SCREENSHOT_DIR) / (std::string("xvfb-") + name + ".png");
        fs::create_directories(shot.parent_path());
        testsupport::ChildProcess grab({m_self, "--grab", shot.string()}, displayEnvironment());
        EXPECT_EQ(testsupport::runToEnd(grab, 60s), 0) << "screenshot of " << name;

        testsupport::ChildProcess second(argv, displayEnvironment());
        EXPECT_EQ(testsupport::runToEnd(second, 60s), 0);
        EXPECT_TRUE(first.running());
        first.stop();
    }

    std::unique_ptr<testsupport::Xvfb> m_server;
    std::unique_ptr<testsupport::TempSuite> m_suite;

public:
    static std::string m_self;
};

std::string XvfbTest::m_self;

} // namespace

TEST_F(XvfbTest, TheProgramsShowTheirWindowOnARealXServer) {
    runProgram("Corvane", "QOR_CORVANE",
               {"Arvel MFP 4200,127.0.0.9,MainProc_TestEngine.dll,DiscoveryPrinterInfo.txt"});
    // Brisolt with no engine named: the setup engine's library (here the test engine).
    runProgram("Brisolt", "QOR_BRISOLT", {"Arvel MFP 4200,127.0.0.9,,DiscoveryPrinterInfo.txt"});
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        return grabScreen(argc, argv, argv[2]);
    }
    XvfbTest::m_self = fs::canonical("/proc/self/exe").string();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
