// The private X server of a test.
#include "testsupport/xvfb-fixture.h"

#include <chrono>
#include <filesystem>

namespace testsupport {

namespace {
constexpr const char* kXvfb = "/usr/bin/Xvfb";
}

Xvfb::Xvfb() {
    if (!std::filesystem::exists(kXvfb)) {
        m_why = "Xvfb is not installed (scripts/setup installs the xvfb package)";
        return;
    }
    m_folder = std::make_unique<TempFolder>("xvfb");
    // With -displayfd the server takes a free display and writes its number to standard output.
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{kXvfb, "-displayfd", "1", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset", "-fbdir", m_folder->path()});
    std::string number;
    if (!server->readLineFor(number, std::chrono::seconds(20)) || number.empty()) {
        server->stop();
        m_why = "Xvfb did not start";
        return;
    }
    m_display = ":" + number;
    m_server = std::move(server);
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
