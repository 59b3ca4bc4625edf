// The program itself as the setup tool starts it: with a device it shows its window and asks for
// the firmware and the colour values (a start without one is the desktop test's); a second start
// raises the first and ends without talking to the device. Once offscreen and once on an X
// server of the test's own, where the screen is saved and the dialog tests run again.
//
// This program is also its own screenshot client: "tintora_program_test --grab FILE" saves the
// whole screen of $DISPLAY and fails when it is one colour.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "single-instance.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/temp-suite.h"
#include "testsupport/xvfb-fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Environment = std::map<std::string, std::string>;

namespace {

std::string g_self;

int grabScreen(int argc, char** argv, const char* file) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return 2;
    }
    QImage image = screen->grabWindow(0).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(file))) {
        return 3;
    }
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return 0;
            }
        }
    }
    return 4;
}

bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds bound = 30s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The child's exit status once it has ended within the bound (its output is passed over).
int exitOf(testsupport::ChildProcess& child, std::chrono::seconds bound) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (child.running() && std::chrono::steady_clock::now() < end) {
        child.readLineFor(line, 100ms);
    }
    return child.running() ? -1 : child.exitStatusNow();
}

size_t commandsHolding(const testsupport::Devsim& device, const std::string& text) {
    size_t n = 0;
    for (const auto& entry : device.history()) {
        n += entry["command"].get<std::string>().find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

class ProgramRun : public ::testing::Test {
protected:
    std::vector<std::string> command(std::vector<std::string> arguments = {}) const {
        std::vector<std::string> argv = {(suite.path() / "Tintora").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    // Starts the program for the device, waits until its window is shown (the single-instance
    // socket exists then) and it has read the colour values; checks that a second start ends at
    // once without device traffic; screenshot (when asked) and stop.
    void runWithDevice(const Environment& environment, const std::string& screenshot) {
        const std::string line = "Arvel MFP 4200," + device.portName();
        testsupport::ChildProcess first(command({line}), environment);
        const std::string socket = shell::SingleInstance::socketPath("Tintora");
        ASSERT_TRUE(waitUntil([&] { return fs::exists(socket) || !first.running(); }))
            << "no window";
        ASSERT_TRUE(first.running()) << "ended with " << first.exitStatusNow();
        ASSERT_TRUE(waitUntil([&] { return commandsHolding(device, "QORSCANTOPRINTHUE") == 1; }));
        EXPECT_EQ(commandsHolding(device, "INFO QORREVISION"), 1u);

        if (!screenshot.empty()) {
            // The read ends after the device library's last wait for more (a second with the
            // shipped timing); the screen is taken once the values are shown.
            std::this_thread::sleep_for(3s);
            fs::path shot = fs::path(TINTORA_SCREENSHOT_DIR) / screenshot;
            fs::create_directories(shot.parent_path());
            testsupport::ChildProcess grab({g_self, "--grab", shot.string()}, environment);
            EXPECT_EQ(exitOf(grab, 60s), 0) << "screenshot";
        }

        const size_t before = device.history().size();
        testsupport::ChildProcess second(command({line}), environment);
        EXPECT_EQ(exitOf(second, 60s), 0);
        EXPECT_EQ(device.history().size(), before) << "a second start talks to no device";
        EXPECT_TRUE(first.running());
        first.stop();
    }

    testsupport::TempSuite suite;
    testsupport::Devsim device;
};

TEST_F(ProgramRun, OffscreenItReadsTheDeviceAndStaysASingleInstance) {
    runWithDevice({{"QT_QPA_PLATFORM", "offscreen"}}, "");
}

TEST_F(ProgramRun, OnARealXServer) {
    testsupport::Xvfb x;
    if (!x.running()) {
        GTEST_SKIP() << x.why();
    }
    runWithDevice(x.environment(), "tintora-xvfb.png");

    // The dialogs and their screenshots once more on the real display.
    Environment environment = x.environment();
    environment["TINTORA_SCREENSHOT_SUFFIX"] = "-xvfb";
    testsupport::ChildProcess tests({(fs::path(g_self).parent_path() / "tintora_ui_test").string()},
                                    environment);
    EXPECT_EQ(exitOf(tests, 240s), 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        return grabScreen(argc, argv, argv[2]);
    }
    g_self = fs::canonical("/proc/self/exe").string();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
