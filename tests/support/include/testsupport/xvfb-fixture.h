// Starts a private X server (Xvfb) for a test that runs programs with windows on a real display:
// it picks a free display itself, listens on no TCP port, and is stopped with the fixture.
//
//   testsupport::Xvfb x;
//   if (!x.running()) GTEST_SKIP() << x.why();
//   testsupport::ChildProcess program({path, ...}, x.environment());
#pragma once

#include <map>
#include <memory>
#include <string>

#include "testsupport/peer-process.h"

namespace testsupport {

class Xvfb {
public:
    // Starts the server (a 1024 x 768 screen of 24 bits) and waits, boundedly, until it has
    // chosen its display.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return m_server != nullptr; }
    // Why it is not running ("" while it runs).
    const std::string& why() const { return m_why; }
    // ":<n>".
    const std::string& display() const { return m_display; }
    // DISPLAY and QT_QPA_PLATFORM=xcb for a program that is to use this server.
    std::map<std::string, std::string> environment() const;

private:
    std::unique_ptr<TempFolder> m_folder;
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
    std::string m_why;
};

} // namespace testsupport
