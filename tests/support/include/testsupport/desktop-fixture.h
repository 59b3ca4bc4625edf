// A private desktop for a test: an Xvfb of its own with a small window manager (openbox) on it, so
// that windows get frames, focus and activation as on a user's desktop, and real input through
// the X server's test extension (xdotool), which reaches a program as a user's keys and clicks do.
//
//   testsupport::Desktop desktop;
//   if (!desktop.running()) GTEST_SKIP() << desktop.why();
//   // start a program with desktop.environment(); inside it:
//   testsupport::realInput({"key", "End"});
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess;
class TempFolder;
class Xvfb;

class Desktop {
public:
    // Starts the X server with one screen of that size and the window manager on it; waits
    // (boundedly) until the window manager has started.
    explicit Desktop(const std::string& screen = "1280x1024x24");
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool running() const { return m_ready; }
    // Why it does not run (a program not installed, or it did not start).
    const std::string& why() const { return m_why; }
    // DISPLAY and QT_QPA_PLATFORM=xcb, for a child that shows its windows there.
    std::map<std::string, std::string> environment() const;

private:
    std::unique_ptr<Xvfb> m_server;
    std::unique_ptr<TempFolder> m_folder;
    std::unique_ptr<ChildProcess> m_windowManager;
    bool m_ready = false;
    std::string m_why;
};

// The scale a run on a desktop was started with ("100" or "200"), empty in a plain run.
std::string desktopScale();
// Runs this test program again, with the gtest filter, once on a desktop of its own at 100 % and
// once at 200 % scale (QT_SCALE_FACTOR=2, a screen twice as large), with desktopScale() set in
// each. Whatever a run leaves running (its simulated devices and agents after a crash) is ended
// when it ends. Empty when both ran and passed; else why not (skipped is said as "skip: why").
std::string runOnDesktops(const std::string& filter,
                          std::chrono::seconds bound = std::chrono::seconds(240));

// True when real input can be sent to $DISPLAY (xdotool is installed).
bool realInputAvailable();
// A property of a window on $DISPLAY as xprop prints it ("_NET_WM_ALLOWED_ACTIONS(ATOM) = ...");
// empty when it cannot be read.
std::string windowProperty(unsigned long window, const std::string& name);
// The shown windows of another process on $DISPLAY (their X window ids), once it shows one:
// empty when it shows none within the bound.
std::vector<unsigned long>
windowsOfProcess(int pid, std::chrono::milliseconds bound = std::chrono::seconds(30));
// Runs xdotool with these arguments against $DISPLAY ("key", "End"; "type", "--delay", "20",
// "+49 (30)"; "mousemove", "--sync", "100", "200", "click", "1") and waits (boundedly) for it to
// end; true when it succeeded. Coordinates are the screen's pixels.
bool realInput(const std::vector<std::string>& arguments);

} // namespace testsupport
