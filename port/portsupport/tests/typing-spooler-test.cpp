// Port typing asks the spooler for its port list only about a name that can be one of its ports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "portsupport/portsupport.h"
#include "porttest/temp-suite.h"
#include "testsupport/peer-process.h"

namespace {

// A scheduler's socket that takes each connection and closes it at once, counting them: a
// request fails at once, and the count says whether one was made.
class ClosingScheduler {
public:
    // Listens on a Unix socket in a temporary folder and points CUPS_SERVER at it, so that a
    // request to the spooler shows up as a counted connection. The test compares the count before
    // and after each DeviceTypeCheck call. The socket and the stop pipe must exist before the
    // thread starts, because it polls both.
    ClosingScheduler() : m_folder("closing-scheduler") {
        m_path = m_folder.file("cups.sock");
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the field is copied, and the zeroed struct keeps the path terminated.
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        const bool listening =
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 8) == 0;
        EXPECT_TRUE(listening) << m_path;
        EXPECT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
        m_thread = std::thread([this] {
            for (;;) {
                pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                // The poll has no time-out, so the byte that the destructor writes into the pipe
                // is what normally ends the thread.
                if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                    return;
                }
                const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    // Counted before the close, so a client that sees its request fail finds the
                    // count already raised.
                    ++m_connections;
                    ::close(connection);
                }
            }
        });
        ::setenv("CUPS_SERVER", m_path.c_str(), 1);
    }
    ~ClosingScheduler() {
        ::unsetenv("CUPS_SERVER");
        [[maybe_unused]] const ssize_t n = ::write(m_stop[1], "x", 1);
        // The thread still uses these descriptors, so it is joined before they are closed.
        m_thread.join();
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    int connections() const { return m_connections; }

private:
    testsupport::TempFolder m_folder;
    std::string m_path;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    // Raised by the thread and read by the test, hence atomic.
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

TEST(PortSupportTyping, ABareAddressIsTypedWithoutTheSpoolersPortList) {
    porttest::TempSuite suite;
    SetDevIniFileName("");
    ClosingScheduler scheduler;
    struct Case {
        const char* port;
        bool asksTheSpooler;
    } cases[] = {
        {"10.0.0.1", false},
        {"10.0.0.1:9101", false},
        {"IP_10.0.0.1", true},
        {"ip_10.0.0.1:9101", true},
    };
    for (const Case& c : cases) {
        const int before = scheduler.connections();
        DWORD type = 0, subtype = 0;
        EXPECT_TRUE(DeviceTypeCheck(nullptr, c.port, &type, &subtype)) << c.port;
        EXPECT_EQ(type, DWORD(PORT_NETWORK)) << c.port;
        EXPECT_EQ(subtype, DWORD(PORT_DIRECT_IP)) << c.port;
        // Only a rise matters, not its size, since one lookup may connect more than once. The
        // types are the same in all four cases, so the count alone tells the two paths apart.
        EXPECT_EQ(scheduler.connections() > before, c.asksTheSpooler) << c.port;
    }
}

} // namespace
