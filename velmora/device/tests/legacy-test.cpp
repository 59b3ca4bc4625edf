// The menu over a local USB port through the series' own legacy dispatcher and driver-support
// library: a pty plays the printer-class device, and what reaches it goes on to the simulated
// device over TCP (and back).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "device-fixture.h"
#include "platform/devnode/devnode.h"

namespace velmora::device::test {
namespace {

using platform::devnode::NodeKind;

// A USB printer played by a pty whose other side is carried to a TCP peer.
class PtyPrinter {
public:
    // Sets up in steps and returns at the first one that fails. The thread starts last, so a
    // joinable thread means that both the pty and the TCP connection are ready.
    PtyPrinter(const std::string& address, uint16_t port) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            return;
        }
        // Raw mode keeps the terminal layer from echoing bytes, translating CR and LF or holding
        // input back until a line ends, any of which would alter the jobs and replies.
        termios t{};
        ::tcgetattr(m_master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
        // This setting lives outside the object, so the destructor has to take it back.
        platform::devnode::setNodePrefix(NodeKind::UsbPrinter, "/dev/pts/");
        const std::string slave = ::ptsname(m_master);
        // Dropping the nine characters of /dev/pts/ leaves the number of the pty, and one is added
        // to it: /dev/pts/4 gives USB5.
        m_port = "USB" + std::to_string(std::stoul(slave.substr(9)) + 1);
        m_peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        if (::connect(m_peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return;
        }
        m_thread = std::thread([this] { carry(); });
    }
    // The thread is joined before the descriptors are closed, because carry() uses both until it
    // sees m_stop.
    ~PtyPrinter() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_peer);
        ::close(m_master);
        platform::devnode::resetNodePrefixes();
    }
    bool ok() const { return m_thread.joinable(); }
    const std::string& port() const { return m_port; }

private:
    // Runs on m_thread and moves bytes both ways, from the pty to the peer and from the peer to
    // the pty, without looking at their content.
    void carry() {
        char buffer[8192];
        while (!m_stop) {
            pollfd fds[2] = {{m_master, POLLIN, 0}, {m_peer, POLLIN, 0}};
            // The timeout of 50 ms bounds how long an idle loop takes to notice m_stop.
            if (::poll(fds, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN)) {
                    continue;
                }
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    const int to = i == 0 ? m_peer : m_master;
                    // A write may take fewer than n bytes, so the rest is offered again from where
                    // the last one ended.
                    for (ssize_t sent = 0; sent < n;) {
                        const ssize_t w = ::write(to, buffer + sent, static_cast<size_t>(n - sent));
                        if (w <= 0) {
                            break;
                        }
                        sent += w;
                    }
                }
            }
        }
    }

    int m_master = -1;
    int m_peer = -1;
    std::string m_port;
    // Atomic because the destructor sets it while the carrying thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The printer is declared after the fixture and so destroyed first: its thread has ended before
// the simulated device goes away.
TEST(VelmoraLegacy, MenuOverAUsbPortThroughTheLegacyDispatcher) {
    DeviceFixture f;
    PtyPrinter usb(f.device.address(), f.device.port());
    ASSERT_TRUE(usb.ok());
    f.context.info().setPortName(usb.port());
    openPrinterPort(f.context, f.printer, "Emmert", "");
    EXPECT_EQ(f.context.info().getPortFlags(), model::kPortFlagLocal | model::kPortFlagUsb1);
    EXPECT_EQ(f.context.info().getUserCode(), "USER01");
    f.model.initMenuView();
    EXPECT_NE(f.model.tree().getCount(), 0u);
    // The table also holds rows that are not in the tree, so a matching label alone is not enough.
    const int row = [&] {
        for (int i = 0; i < f.model.table().getCount(); ++i) {
            if (f.model.inTree(i) && f.model.table().getLabelText(i) == "Copies") {
                return i;
            }
        }
        return -1;
    }();
    ASSERT_GE(row, 0);
    EXPECT_EQ(f.model.table().getLabelAt(row)->text, "1");
    // The cast is unchecked and relies on this row holding a NumberControl; the assertion above
    // keeps -1 from being used as a row.
    static_cast<model::NumberControl*>(f.model.table().getControlAt(row))->setEditText("3");
    for (int i = 0; i < f.model.table().getCount(); ++i) {
        if (f.model.inTree(i) && f.model.table().getLabelText(i) == "Sleep after (minutes)") {
            static_cast<model::NumberWithOffControl*>(f.model.table().getControlAt(i))
                ->setChecked(true);
        }
    }
    ASSERT_EQ(f.model.writeChangedSettings(), model::WriteResult::Written);
    // The write can return before the device has executed the job, so its state is polled for up
    // to 10 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (f.device.state()["menu"]["executeCount"] != 1 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const testsupport::Json menu = f.device.state()["menu"];
    EXPECT_EQ(menu["variables"][1]["value"], "3");
    // This entry is looked up by name, so its place among the variables does not matter. Checking
    // the control for sleep must have sent 0.
    bool sleepOff = false;
    for (const auto& variable : menu["infoVariables"]) {
        sleepOff = sleepOff || (variable["name"] == "QORSLEEP" && variable["value"] == "0");
    }
    EXPECT_TRUE(sleepOff) << "switched off";
}

} // namespace
} // namespace velmora::device::test
