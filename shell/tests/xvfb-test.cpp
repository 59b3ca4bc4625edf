// The programs under a real X server: an Xvfb of the test's own on a display it picks, Corvane and
// Brisolt started on it with the framework's test engine, a screenshot of the screen taken by a
// client of that server, the single-instance rule between two real processes, and the in-process
// shell tests run once more on that display. Skipped, saying why, only when no Xvfb can start.
//
// This program is also its own screenshot client: "shell_xvfb_test --grab FILE" saves the whole
// screen of $DISPLAY and fails when it is one colour.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "single-instance.h"
#include "testsupport/peer-process.h"
#include "testsupport/temp-suite.h"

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

// A child's output line, shown indented (and without the brackets by which the test runner
// would take a child's result lines for this test's own).
void echo(std::string line) {
    std::replace(line.begin(), line.end(), '[', '(');
    std::replace(line.begin(), line.end(), ']', ')');
    std::printf("  | %s\n", line.c_str());
}

// Drains a child's output until it ends (so it never blocks on a full pipe); its exit status.
int runToEnd(testsupport::ChildProcess& child, std::chrono::seconds bound) {
    auto end = std::chrono::steady_clock::now() + bound;
    std::string line;
    while (child.running() && std::chrono::steady_clock::now() < end) {
        if (child.readLineFor(line, 200ms)) {
            echo(line);
        }
    }
    while (child.readLineFor(line, 0ms)) {
        echo(line);
    }
    return child.running() ? child.stop() : child.exitStatusNow();
}

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* xvfb = "/usr/bin/Xvfb";
        if (!fs::exists(xvfb)) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs the xvfb package)";
        }
        m_folder = std::make_unique<testsupport::TempFolder>("shell-xvfb");
        // Xvfb picks a free display and writes its number to its standard output.
        m_server = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp", "-noreset", "-fbdir", m_folder->path()});
        std::string number;
        if (!m_server->readLineFor(number, 20s) || number.empty()) {
            m_server->stop();
            m_server.reset();
            GTEST_SKIP() << "Xvfb did not start";
        }
        m_display = ":" + number;
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        // The programs save their window placement into copies of their own.
        for (const char* name : {"Corvane.ini", "Brisolt.ini"}) {
            m_suite->writeFile(
                name,
                testsupport::readFile((testsupport::TempSuite::builtSuiteDir() / name).string()));
        }
        m_suite->addModule("mainproc_testengine", "libmainproc_testengine.so");
        m_suite->addModule("mainproc_testengine", "libmainproc_brisolt.so");
        m_suite->addModule("enginefakedevora", "libdevora.so");
    }
    void TearDown() override {
        m_suite.reset();
        if (m_server) {
            m_server->stop();
        }
    }

    std::map<std::string, std::string> displayEnvironment() const {
        return {{"DISPLAY", m_display}, {"QT_QPA_PLATFORM", "xcb"}};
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
        EXPECT_EQ(runToEnd(grab, 60s), 0) << "screenshot of " << name;

        testsupport::ChildProcess second(argv, displayEnvironment());
        EXPECT_EQ(runToEnd(second, 60s), 0);
        EXPECT_TRUE(first.running());
        first.stop();
    }

    std::unique_ptr<testsupport::TempFolder> m_folder;
    std::unique_ptr<testsupport::ChildProcess> m_server;
    std::unique_ptr<testsupport::TempSuite> m_suite;
    std::string m_display;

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

TEST_F(XvfbTest, TheInProcessShellTestsPassOnARealXServer) {
    std::map<std::string, std::string> environment = displayEnvironment();
    environment["SHELL_SCREENSHOT_SUFFIX"] = "-xvfb";
    testsupport::ChildProcess tests(
        {(fs::path(m_self).parent_path() / "shell_tests").string(),
         "--gtest_filter=Screenshot.TheShell*:TestEngineShell.*:DialogTest.*:MainListTest.*:"
         "MenuTest.*"},
        environment);
    EXPECT_EQ(runToEnd(tests, 240s), 0);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        return grabScreen(argc, argv, argv[2]);
    }
    XvfbTest::m_self = fs::canonical("/proc/self/exe").string();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
