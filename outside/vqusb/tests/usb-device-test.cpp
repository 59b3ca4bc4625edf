// The legacy USB kind library's device layer on a printer-class device played by a pty: the port
// names, the open without sharing, transfers with their time-outs, and the class requests a pty
// refuses.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/devnode/devnode.h"
#include "usb-device.h"

namespace {

using platform::devnode::NodeKind;

// Runs the device layer against a pseudo-terminal, so that no printer is needed. The fixture keeps
// the master end and plays the printer with it, while the code under test opens the slave end
// through an ordinary port name. That works because SetUp points the USB printer node prefix at
// the pty directory, and TearDown resets it for the tests that expect the usual paths. The plain
// tests cover name mapping and refused opens without a pty.
class VqusbPty : public ::testing::Test {
protected:
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        // Raw mode turns off echo and line-end translation; otherwise the escape and CR LF bytes
        // of a job would not arrive unchanged.
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        platform::devnode::setNodePrefix(NodeKind::UsbPrinter, "/dev/pts/");
        const std::string slave = ::ptsname(master);
        // The prefix is nine characters long, so "/dev/pts/5" leaves "5" and the port becomes
        // "USB6"; nodeForPort takes the 1 off again.
        port = "USB" + std::to_string(std::stoul(slave.substr(9)) + 1);
    }
    void TearDown() override {
        ::close(master);
        platform::devnode::resetNodePrefixes();
    }

    // What the device side has received so far (waiting at most a moment for it to arrive).
    std::string received(std::size_t expected) {
        std::string data;
        char buffer[4096];
        // One read may return only part of the data, so reading goes on until the expected count.
        // A silent or failed master ends the loop, and the comparison in the test then shows what
        // is absent.
        while (data.size() < expected) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                break;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return data;
    }

    int master = -1;
    std::string port;
};

TEST(VqusbPorts, NamesMapToUsblpNodes) {
    EXPECT_EQ(vqusb::nodeForPort("USB001"), "/dev/usb/lp0");
    EXPECT_EQ(vqusb::nodeForPort("usb010"), "/dev/usb/lp9");
    EXPECT_EQ(vqusb::nodeForPort("/dev/usb/lp3"), "/dev/usb/lp3");
    // "USB" has only three characters, so it misses the port-number branch and is judged as a
    // path; "USB000" would need a node before the first.
    for (const char* other : {"USB000", "USB", "USB1X", "LPT1:", "/dev/lp0", "/etc/passwd", ""})
        EXPECT_FALSE(vqusb::nodeForPort(other)) << other;
    EXPECT_FALSE(vqusb::nodeForPort(nullptr));
}

TEST(VqusbPorts, OnlyCharacterDevicesOpen) {
    const auto root =
        std::filesystem::temp_directory_path() / ("vqusb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "usb");
    std::ofstream(root / "usb/lp0") << "not a device";
    platform::devnode::setDeviceRoot(root.string());
    int fd = -1;
    // A regular file stands where the node should be, so the open fails with a different code from
    // the absent node below.
    EXPECT_EQ(vqusb::openDevice("USB001", &fd), 1200);
    EXPECT_EQ(vqusb::openDevice("USB002", &fd), 2);
    EXPECT_FALSE(std::filesystem::exists(root / "usb/lp1")) << "nothing is created";
    EXPECT_EQ(fd, -1);
    platform::devnode::resetNodePrefixes();
    std::filesystem::remove_all(root);
}

TEST_F(VqusbPty, TransfersBothWaysWithoutSharing) {
    int fd = -1;
    ASSERT_EQ(vqusb::openDevice(port.c_str(), &fd), 0);
    int second = -1;
    // The first descriptor is still open and holds the lock.
    EXPECT_EQ(vqusb::openDevice(port.c_str(), &second), 32) << "a second opener is refused";

    const std::string job = "\x1b%-12345X@PJL INFO ID\r\n\x1b%-12345X";
    DWORD written = 0;
    ASSERT_EQ(vqusb::writeAll(fd, reinterpret_cast<const uint8_t*>(job.data()), job.size(), 1000,
                              &written),
              0);
    EXPECT_EQ(written, job.size());
    EXPECT_EQ(received(job.size()), job);

    uint8_t buffer[64];
    // Starts non-zero so that the check for 0 proves readSome resets the count; length below does
    // the same for deviceId.
    DWORD got = 7;
    ASSERT_EQ(vqusb::readSome(fd, buffer, sizeof buffer, 0, &got), 0);
    EXPECT_EQ(got, 0u) << "nothing waiting";
    ASSERT_EQ(::write(master, "@PJL INFO ID\r\n\f", 15), 15);
    ASSERT_EQ(vqusb::readSome(fd, buffer, sizeof buffer, 5000, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "@PJL INFO ID\r\n\f");

    // A pty is no printer: the class requests are refused, not answered with made-up data.
    BYTE status = 0;
    EXPECT_NE(vqusb::portStatus(fd, &status), 0);
    char id[64];
    DWORD length = 9;
    EXPECT_NE(vqusb::deviceId(fd, id, sizeof id, &length), 0);
    EXPECT_EQ(length, 0u);
    ::close(fd);
}

TEST_F(VqusbPty, WriteThatRunsOutOfTimeFails) {
    int fd = -1;
    ASSERT_EQ(vqusb::openDevice(port.c_str(), &fd), 0);
    // The device side reads nothing, so the pty's buffer fills and the write cannot finish.
    const std::string big(1 << 20, 'x');
    DWORD written = 0;
    EXPECT_EQ(vqusb::writeAll(fd, reinterpret_cast<const uint8_t*>(big.data()), big.size(), 200,
                              &written),
              1460);
    // Both bounds matter: the count must report the part that went out before the time-out, not
    // zero and not the full megabyte.
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    ::close(fd);
}

} // namespace
