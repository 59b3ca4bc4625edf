// A private X server for a test: Xvfb on a free display of its own choice (it reports the number
// it took), without TCP, stopped with the object.
//
//   testsupport::Xvfb server;
//   if (!server.running()) GTEST_SKIP() << server.why();
//   // start a program with DISPLAY=server.display() and QT_QPA_PLATFORM=xcb
#pragma once

#include <map>
#include <memory>
#include <string>

namespace testsupport {

class ChildProcess;
class TempFolder;

class Xvfb {
public:
    // Starts /usr/bin/Xvfb with one screen of the size ("1024x768x24"); waits (boundedly) until it
    // has taken a display.
    explicit Xvfb(const std::string& screen = "1280x1024x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return !m_display.empty(); }
    // Why it does not run (not installed, did not start).
    const std::string& why() const { return m_why; }
    // ":<number>".
    const std::string& display() const { return m_display; }
    // DISPLAY and QT_QPA_PLATFORM=xcb, for a child that shows its windows there.
    std::map<std::string, std::string> environment() const;

private:
    std::unique_ptr<TempFolder> m_folder;
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
    std::string m_why;
};

} // namespace testsupport
