// The Linux device layer on a fake sysfs tree, and a usblp-like device played by a pty.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "device-io.h"
#include "platform/devnode/devnode.h"

namespace {

namespace fs = std::filesystem;
using usbport::Access;

// Builds a small sysfs and dev tree in the temporary directory and points the device layer at it,
// so listing and opening run on plain files with no USB hardware.
class usbport_Sysfs : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("usbport-sys-" + std::to_string(::getpid()));
        fs::path usbmisc = m_root / "sys/class/usbmisc";
        fs::path device = m_root / "sys/devices/pci0/usb1/1-1";
        // Only names of the form lp and a number are ports: lp0 and lp5 must be listed and lpx
        // skipped, which gives the two devices the listing test expects.
        fs::create_directories(usbmisc / "lp0");
        fs::create_directories(usbmisc / "lp5");
        fs::create_directories(usbmisc / "lpx");
        fs::create_directories(device / "1-1:1.0");
        // The link leads to the interface directory, while the descriptors file lies one level up,
        // in the device's own directory.
        fs::create_symlink(device / "1-1:1.0", usbmisc / "lp0/device");
        // The explicit length is needed because the bytes include a zero, which would end a plain
        // C string after two bytes.
        std::ofstream(device / "descriptors", std::ios::binary)
            << std::string("\x12\x01\x00\x02", 4);
        fs::create_directories(m_root / "dev/usb");
        std::ofstream(m_root / "dev/usb/lp0") << "not a device";
        usbport::setLinuxRoots((m_root / "sys").string(), (m_root / "dev").string());
    }
    void TearDown() override {
        // The roots outlive the fixture, so they go back to the real ones before the tree is
        // deleted.
        usbport::setLinuxRoots("/sys", "/dev");
        fs::remove_all(m_root);
    }
    fs::path m_root;
};

TEST_F(usbport_Sysfs, ListsUsblpDevicesAsUsbPorts) {
    auto devices = usbport::deviceSystem().classDevices();
    ASSERT_EQ(devices.size(), 2u);
    // Listing order is not part of the contract, so the result is sorted before it is indexed.
    std::sort(devices.begin(), devices.end(),
              [](const auto& a, const auto& b) { return a.portName < b.portName; });
    // Port numbers count from one: lp0 becomes USB001 and lp5 becomes USB006.
    EXPECT_EQ(devices[0].portName, "USB001");
    EXPECT_EQ(devices[0].devicePath, (m_root / "dev/usb/lp0").string());
    EXPECT_EQ(devices[0].driverKey, fs::canonical(m_root / "sys/devices/pci0/usb1/1-1").string());
    EXPECT_EQ(devices[1].portName, "USB006");
    // lp5 has no device link, so it is still listed but has no driver key.
    EXPECT_EQ(devices[1].driverKey, "");

    auto raw = usbport::deviceSystem().descriptors(devices[0].driverKey);
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, std::string("\x12\x01\x00\x02", 4));
    // A key outside the sysfs root is never read.
    EXPECT_FALSE(usbport::deviceSystem().descriptors("/etc"));
}

TEST_F(usbport_Sysfs, OpensOnlyCharacterDevices) {
    uint32_t error = 0;
    EXPECT_EQ(
        usbport::deviceSystem().open((m_root / "dev/usb/lp0").string(), Access::ReadWrite, &error),
        nullptr);
    // The node exists but is a regular file, which gets a different error from the missing lp1
    // below.
    EXPECT_EQ(error, 1200u);
    EXPECT_EQ(
        usbport::deviceSystem().open((m_root / "dev/usb/lp1").string(), Access::ReadWrite, &error),
        nullptr);
    EXPECT_EQ(error, 2u);
    // A failed open must not create the node as a regular file.
    EXPECT_FALSE(fs::exists(m_root / "dev/usb/lp1"));
    // The maker's device names never open on Linux.
    EXPECT_EQ(usbport::deviceSystem().open("\\\\.\\VQ1USB001", Access::ReadWrite, &error), nullptr);
}

TEST(usbport_LinuxChannel, MovesDataAndAnswersDataAvailable) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Raw mode matters: in line mode the terminal would hold back "ok", which has no newline, and
    // could echo or alter bytes.
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    // Lets the pty's path pass as a printer node; the reset at the end undoes it for later tests.
    platform::devnode::setNodePrefix(platform::devnode::NodeKind::UsbPrinter, "/dev/pts/");
    uint32_t error = 0;
    auto channel = usbport::deviceSystem().open(::ptsname(master), Access::ReadWrite, &error);
    ASSERT_NE(channel, nullptr) << error;

    auto r = channel->write(reinterpret_cast<const uint8_t*>("job"), 3);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.count, 3u);
    char got[8] = {};
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_EQ(::read(master, got, sizeof got), 3);

    uint8_t buf[8];
    uint8_t answer[4] = {};
    // With nothing sent yet, a read reports pending instead of blocking.
    EXPECT_EQ(channel->read(buf, sizeof buf).error, usbport::kErrorIoPending);
    EXPECT_EQ(
        channel->control(usbport::kClassVendorGet, usbport::kDataAvailableRequest, 7, answer, 4)
            .error,
        0u);
    EXPECT_EQ(answer[0], 0);
    ASSERT_EQ(::write(master, "ok", 2), 2);
    // With no descriptors to watch, this poll is just a 100 ms pause.
    ASSERT_EQ(::poll(&p, 0, 100), 0);
    // Asks up to 200 times, 5 ms apart, so the data has about a second to show up.
    for (int i = 0; i < 200 && answer[0] == 0; ++i) {
        channel->control(usbport::kClassVendorGet, usbport::kDataAvailableRequest, 7, answer, 4);
        if (answer[0] == 0)
            ::usleep(5000);
    }
    EXPECT_EQ(answer[0], 1);
    r = channel->read(buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.count), "ok");
    // A pty is no printer: the status request is refused, not answered with a made-up byte.
    EXPECT_NE(channel->control(usbport::kClassGetLptStatus, nullptr, 0, answer, 4).error, 0u);
    channel.reset();
    ::close(master);
    platform::devnode::resetNodePrefixes();
}

} // namespace
