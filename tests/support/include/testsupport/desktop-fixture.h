// A private desktop for a test: an Xvfb of its own with a small window manager (openbox) on it, so
// that windows get frames, focus and activation as on a user's desktop, and real input through
// the X server's test extension (xdotool), which reaches a program as a user's keys and clicks do.
//
//   testsupport::Desktop desktop;
//   if (!desktop.running()) GTEST_SKIP() << desktop.why();
//   // start a program with desktop.environment(); inside it:
//   testsupport::realInput({"key", "End"});
#pragma once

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

// True when real input can be sent to $DISPLAY (xdotool is installed).
bool realInputAvailable();
// Runs xdotool with these arguments against $DISPLAY ("key", "End"; "type", "--delay", "20",
// "+49 (30)"; "mousemove", "--sync", "100", "200", "click", "1") and waits (boundedly) for it to
// end; true when it succeeded. Coordinates are the screen's pixels.
bool realInput(const std::vector<std::string>& arguments);

} // namespace testsupport
