// A private Xvfb for a test.
#include "testsupport/xvfb-fixture.h"

#include <chrono>
#include <filesystem>

#include "testsupport/peer-process.h"

namespace testsupport {

namespace {
// Starts an X server for one test and waits until it reports its display. A missing program or a
// failed start doesn't throw but leaves a reason in m_why, so check that the server runs before
// using environment().
constexpr const char* kXvfb = "/usr/bin/Xvfb";
}

Xvfb::Xvfb(const std::string& screen) {
    if (!std::filesystem::exists(kXvfb)) {
        m_why = "Xvfb is not installed (scripts/setup installs the xvfb package)";
        return;
    }
    m_folder = std::make_unique<TempFolder>("xvfb");
    // -displayfd: Xvfb picks a free display and writes its number to its standard output.
    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{kXvfb, "-displayfd", "1", "-screen", "0", screen, "-nolisten",
                                 "tcp", "-noreset", "-fbdir", m_folder->path()});
    std::string number;
    // A timeout, closed output or empty line all count as failure.
    if (!m_server->readLineFor(number, std::chrono::seconds(20)) || number.empty()) {
        m_server->stop();
        // Reset so that the destructor finds no server to stop.
        m_server.reset();
        m_why = "Xvfb did not start";
        return;
    }
    // A reported "99" becomes ":99", the form DISPLAY takes.
    m_display = ":" + number;
}

Xvfb::~Xvfb() {
    if (m_server) {
        m_server->stop();
    }
}

std::map<std::string, std::string> Xvfb::environment() const {
    return {{"DISPLAY", m_display}, {"QT_QPA_PLATFORM", "xcb"}};
}

} // namespace testsupport
