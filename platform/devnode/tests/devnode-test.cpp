// Printer device nodes: device ID replies, the USB printers of sysfs, and the drain before a
// close.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/devnode/devnode.h"
#include "testsupport/peer-process.h"

namespace {

namespace fs = std::filesystem;
namespace devnode = platform::devnode;

TEST(DevnodeDeviceId, LengthWordIsTrustedOnlyAsFarAsBytesCame) {
    struct Case {
        std::string reply;
        size_t arrived, size;
        std::string text;
    } cases[] = {
        {std::string("\0\x08MFG:X;", 8), 8, 64, "MFG:X;"}, // the length counts itself
        {std::string("\0\x07MFG:X;", 8), 8, 64, "MFG:X"},  // a shorter length is kept to
        {std::string("\0\x40MFG:X;", 8), 8, 64, "MFG:X;"}, // says more than came
        {std::string("\0\x08MFG:X;", 8), 5, 5, "MFG"},     // a buffer too small
        {std::string("\0\x02", 2), 2, 64, ""},             // an empty identifier
        {std::string("\0\x01x", 3), 3, 64, ""},            // a length below its own size
        {std::string("\x09", 1), 1, 64, ""},               // not even a length word
    };
    for (const Case& c : cases) {
        std::string buffer = c.reply;
        buffer.resize(std::max(c.size, c.reply.size()), '\x7f');
        const size_t n = devnode::unpackDeviceId(buffer.data(), c.size, c.arrived);
        EXPECT_EQ(std::string(buffer.data(), n), c.text) << c.text;
        EXPECT_EQ(buffer[n], '\0');
    }
}

TEST(DevnodeUsbPrinters, ListedFromSysfsByNumber) {
    testsupport::TempFolder sys("devnode-sysfs");
    auto printer = [&](const char* lp, const char* id) {
        const fs::path usb = fs::path(sys.path()) / "devices/usb1/1-1";
        const fs::path interface = usb / (std::string("1-1:1.0-") + lp);
        fs::create_directories(interface);
        if (id)
            std::ofstream(interface / "ieee1284_id") << id << "\n";
        fs::create_directories(fs::path(sys.path()) / "class/usbmisc" / lp);
        fs::create_directory_symlink(interface,
                                     fs::path(sys.path()) / "class/usbmisc" / lp / "device");
    };
    printer("lp3", "MFG:Veririd;MDL:Arvel MFP 4200;");
    printer("lp0", nullptr);
    fs::create_directories(fs::path(sys.path()) / "class/usbmisc/hiddev0");
    const auto nodes = devnode::usbPrinterNodes(sys.path());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].portName, "USB001");
    EXPECT_EQ(nodes[0].nodePath, "/dev/usb/lp0");
    EXPECT_EQ(nodes[0].deviceId, "");
    EXPECT_EQ(nodes[1].portName, "USB004");
    EXPECT_EQ(nodes[1].deviceId, "MFG:Veririd;MDL:Arvel MFP 4200;");
    EXPECT_EQ(fs::path(nodes[1].usbDevice).filename(), "1-1");
    EXPECT_TRUE(devnode::usbPrinterNodes(sys.path() + "/missing").empty());
}

// The drain waits while the printer takes nothing and ends once it has taken what was written
// (a pipe plays the driver: writable again once its reader has taken the data).
TEST(DevnodeDrain, WaitsUntilThePrinterHasTakenTheWrite) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    EXPECT_TRUE(devnode::drainPrinterNode(ends[1], 1000)) << "nothing written: nothing to wait for";
    const std::string chunk(4096, 'x');
    size_t written = 0;
    while (::write(ends[1], chunk.data(), chunk.size()) > 0)
        written += chunk.size();
    ASSERT_GT(written, 0u);
    EXPECT_FALSE(devnode::drainPrinterNode(ends[1], 50)) << "the limit ends the wait";
    char buffer[65536];
    while (::read(ends[0], buffer, sizeof buffer) > 0) {
    }
    EXPECT_TRUE(devnode::drainPrinterNode(ends[1], 5000));
    ::close(ends[0]);
    EXPECT_FALSE(devnode::drainPrinterNode(ends[1], 5000)) << "the device went away";
    ::close(ends[1]);
}

} // namespace
