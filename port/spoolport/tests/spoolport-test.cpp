// spoolport on a pty that plays the printer, with portsupport replaced by a table of fakes; and
// spoolport on queues of a private CUPS scheduler that have no local device node.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/devnode/devnode.h"
#include "platform/os/clock.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "spoolport/spoolport.h"
#include "std-device.h"
#include "support.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/devsim-fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::devnode::NodeKind;

BOOL fakeSetPath(const char*) {
    return 1;
}

// The printer "slow" has spooler time-outs of its own; every other printer has none.
HANDLE fakePrinterInfo5(const char* printer) {
    if (!printer || std::string(printer) != "slow")
        return nullptr;
    HANDLE block =
        portsupport::gmem::globalAlloc(portsupport::gmem::kZeroInit, sizeof(PORT_PRINTER_INFO_5));
    portsupport::gmem::Locked<PORT_PRINTER_INFO_5> info(block);
    info->deviceNotSelectedTimeout = 1000;
    info->transmissionRetryTimeout = 2000;
    return block;
}

BOOL fakeTypeCheck(const char*, const char* port, DWORD* type, DWORD* subtype) {
    bool usb = port && std::strncmp(port, "USB", 3) == 0;
    *type = usb ? PORT_USB : PORT_LPT;
    *subtype = usb ? PORT_MSUSB : PORT_LPT;
    return 1;
}

const spoolport::SupportApi kFakeSupport{fakeSetPath, fakePrinterInfo5, fakeTypeCheck};

// A pty whose master side plays the printer; its slave is reached as the port LPT<n+1>:.
class Pty {
public:
    Pty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        termios t{};
        ::tcgetattr(m_master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
        std::string slave = ::ptsname(m_master);
        m_number = std::stoul(slave.substr(std::strlen("/dev/pts/")));
        // Keep the line open while the port is closed, so the printer side reads no hang-up.
        m_keeper = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        if (m_keeper >= 0)
            ::close(m_keeper);
        hangUp();
    }
    bool ok() const { return m_master >= 0 && m_keeper >= 0; }
    std::string port() const { return "LPT" + std::to_string(m_number + 1) + ":"; }
    // The same pty as the USB printer port USB<n+1> (with the USB node prefix at /dev/pts/).
    std::string usbPort() const { return platform::devnode::usbPortName(m_number); }
    int master() const { return m_master; }

    std::string readAll(size_t bytes, int timeoutMs = 5000) {
        std::string got;
        while (got.size() < bytes) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[65536];
            ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    void send(const std::string& text) {
        ASSERT_EQ(::write(m_master, text.data(), text.size()), ssize_t(text.size()));
    }
    // The printer goes away: every write on the port fails at once.
    void hangUp() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_keeper = -1;
    unsigned m_number = 0;
};

class spoolport_Pty : public ::testing::Test {
protected:
    void SetUp() override {
        spoolport::installSupportForTesting(&kFakeSupport);
        platform::devnode::setNodePrefix(NodeKind::LinePrinter, "/dev/pts/");
        platform::devnode::setNodePrefix(NodeKind::UsbPrinter, "/dev/pts/");
        ASSERT_TRUE(m_pty->ok());
    }
    void TearDown() override {
        if (m_handle)
            STDPR_IO_IF(STDPR_CLOSE, m_handle, nullptr);
        platform::devnode::resetNodePrefixes();
        spoolport::installSupportForTesting(nullptr);
    }
    DWORD open(const char* printer = nullptr) {
        std::string port = m_pty->port();
        UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(printer),
                            reinterpret_cast<UINT_PTR>(port.c_str()),
                            reinterpret_cast<UINT_PTR>(&m_handle)};
        return STDPR_IO_IF(STDPR_OPEN, nullptr, slots);
    }

    std::unique_ptr<Pty> m_pty = std::make_unique<Pty>();
    HANDLE m_handle = nullptr;
};

TEST(spoolport_PortNames, MapToPrinterNodesOnly) {
    struct Case {
        const char* port;
        const char* node; // null: refused
    } cases[] = {
        {"LPT1:", "/dev/lp0"},
        {"lpt2", "/dev/lp1"},
        {"USB001", "/dev/usb/lp0"},
        {"USB012", "/dev/usb/lp11"},
        {"/dev/usb/lp3", "/dev/usb/lp3"},
        {"/dev/lp1", "/dev/lp1"},
        {"LPT0:", nullptr},
        {"LPT1x", nullptr},
        {"FILE:", nullptr},
        {"C:\\out.prn", nullptr},
        {"/tmp/out.prn", nullptr},
        {"/dev/parport0", nullptr},
        {"\\\\server\\queue", nullptr},
        {"/dev/lp0/../sda", nullptr},
        {"IP_10.0.0.1", nullptr},
    };
    for (const Case& c : cases) {
        auto node = spoolport::nodeForPort(c.port);
        if (c.node)
            EXPECT_EQ(node.value_or("(none)"), c.node) << c.port;
        else
            EXPECT_FALSE(node) << c.port << " -> " << *node;
    }
}

TEST_F(spoolport_Pty, NeverOpensOrCreatesAnOrdinaryFile) {
    fs::path dir = fs::temp_directory_path() / ("spoolport-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    platform::devnode::setNodePrefix(NodeKind::LinePrinter, (dir / "lp").string());
    { std::ofstream(dir / "lp0") << "keep"; }
    fs::create_symlink("/dev/null", dir / "lp1");

    HANDLE h = nullptr;
    EXPECT_EQ(Std_OpenDevice(&h, nullptr, "LPT1:"), 1200u); // a regular file
    EXPECT_EQ(Std_OpenDevice(&h, nullptr, "LPT2:"), 1200u); // a link, even to a device
    EXPECT_EQ(Std_OpenDevice(&h, nullptr, "LPT3:"), 2u);    // nothing there
    EXPECT_EQ(Std_OpenDevice(&h, nullptr, "FILE:"), 2u);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(fs::exists(dir / "lp2"));
    std::string kept;
    std::ifstream(dir / "lp0") >> kept;
    EXPECT_EQ(kept, "keep");
    fs::remove_all(dir);
}

TEST_F(spoolport_Pty, WritesAndReadsThePrinter) {
    ASSERT_EQ(open(), 0u);
    const std::string job = "\x1b%-12345X@PJL ECHO hello\r\n";
    DWORD written = 0;
    UINT_PTR w[] = {reinterpret_cast<UINT_PTR>(job.data()), job.size(),
                    reinterpret_cast<UINT_PTR>(&written), 0};
    EXPECT_EQ(STDPR_IO_IF(STDPR_WRITE, m_handle, w), 0u);
    EXPECT_EQ(written, job.size());
    EXPECT_EQ(m_pty->readAll(job.size()), job);

    char buf[64] = {};
    DWORD got = 99;
    EXPECT_EQ(Std_ReadData(m_handle, buf, sizeof buf, &got, 0), 0u);
    EXPECT_EQ(got, 0u); // nothing sent: an empty read, not an error

    m_pty->send("@PJL ECHO hello\r\n");
    EXPECT_EQ(Std_ReadData(m_handle, buf, sizeof buf, &got, 0), 0u);
    EXPECT_EQ(std::string(buf, got), "@PJL ECHO hello\r\n");
}

TEST_F(spoolport_Pty, PortIsOpenedWithoutSharing) {
    ASSERT_EQ(open(), 0u);
    HANDLE second = nullptr;
    EXPECT_EQ(Std_OpenDevice(&second, nullptr, m_pty->port().c_str()), 32u);
    EXPECT_EQ(second, nullptr);
}

TEST_F(spoolport_Pty, StatusCapsAndControls) {
    ASSERT_EQ(open(), 0u);
    BYTE status = 0;
    EXPECT_EQ(Std_ReadStatus(m_handle, &status), 0u);
    EXPECT_EQ(status, 0xD8);
    DWORD caps = 0;
    EXPECT_EQ(Std_GetTransferCaps(m_handle, &caps), 0u);
    EXPECT_EQ(caps, 1u);
    // A line-printer port of a device without an identifier reports the driver's refusal.
    char id[64];
    DWORD length = 7;
    EXPECT_NE(Std_GetDeviceID(m_handle, id, sizeof id, &length, 0), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_NE(Std_ResetDevice(m_handle), 0u);
    UINT_PTR slots[4] = {};
    EXPECT_EQ(STDPR_IO_IF(42, m_handle, slots), 87u);
}

// A USB printer's identifier reply as the driver hands it: a length word that counts itself, then
// the text.
uint32_t usblpReplyWithLength(int, void* out, size_t size, size_t* arrived) {
    const std::string text = "MFG:Veririd;MDL:Arvel MFP 4200;";
    const std::string reply = std::string(1, '\0') + char(text.size() + 2) + text;
    *arrived = std::min(size, reply.size());
    std::memcpy(out, reply.data(), *arrived);
    return 0;
}
uint32_t usblpResetOk(int) {
    return 0;
}
uint32_t usblpStatusReady(int, uint8_t* status) {
    *status = 0x18;
    return 0;
}

// The spooler kind gives a USB printer's identifier as the USB kind does: the text alone.
TEST_F(spoolport_Pty, UsbDeviceIdComesWithoutItsLengthWord) {
    const platform::devnode::usblp::Requests printer{usblpReplyWithLength, usblpResetOk,
                                                     usblpStatusReady};
    platform::devnode::usblp::installRequestsForTesting(&printer);
    HANDLE h = nullptr;
    ASSERT_EQ(Std_OpenDevice(&h, nullptr, m_pty->usbPort().c_str()), 0u);
    char id[64];
    DWORD length = 0;
    EXPECT_EQ(Std_GetDeviceID(h, id, sizeof id, &length, 0), 0u);
    EXPECT_EQ(std::string(id, length), "MFG:Veririd;MDL:Arvel MFP 4200;");
    EXPECT_EQ(id[length], '\0');
    // A buffer too small for the reply gets what the driver could copy into it, ended by a NUL.
    EXPECT_EQ(Std_GetDeviceID(h, id, 8, &length, 0), 0u);
    EXPECT_EQ(std::string(id, length), "MFG:Ve");
    EXPECT_EQ(Std_ResetDevice(h), 0u);
    EXPECT_EQ(STDPR_IO_IF(STDPR_CLOSE, h, nullptr), 0u);
    platform::devnode::usblp::installRequestsForTesting(nullptr);
}

TEST_F(spoolport_Pty, ClosedOrForeignHandlesAreRefused) {
    ASSERT_EQ(open(), 0u);
    HANDLE h = m_handle;
    EXPECT_EQ(STDPR_IO_IF(STDPR_CLOSE, h, nullptr), 0u);
    m_handle = nullptr;
    int foreign = 0;
    for (HANDLE bad : {h, static_cast<HANDLE>(&foreign), static_cast<HANDLE>(nullptr)}) {
        BYTE status = 0;
        DWORD n = 0;
        char buf[4];
        EXPECT_EQ(Std_ReadStatus(bad, &status), 6u);
        EXPECT_EQ(Std_WriteData(bad, "x", 1, &n, 0), 6u);
        EXPECT_EQ(Std_ReadData(bad, buf, 4, &n, 0), 6u);
        EXPECT_EQ(Std_TransferCheck(bad, &n, &n), 6u);
        EXPECT_EQ(STDPR_IO_IF(STDPR_CLOSE, bad, nullptr), 6u);
    }
}

TEST_F(spoolport_Pty, BackgroundTransferWritesTheBlock) {
    ASSERT_EQ(open(), 0u);
    DWORD state = 0, done = 0;
    EXPECT_EQ(Std_TransferCheck(m_handle, &state, &done), 87u); // none started

    const size_t size = 300000, offset = 1000;
    HANDLE block = portsupport::gmem::globalAlloc(portsupport::gmem::kZeroInit, size);
    std::string expected;
    {
        portsupport::gmem::Locked<char> p(block);
        for (size_t i = 0; i < size; ++i)
            p.get()[i] = static_cast<char>('a' + i % 23);
        expected.assign(p.get() + offset, size - offset);
    }
    // A range that reaches past the block's end is refused before anything is written.
    for (size_t badOffset : {offset, size, size + 1}) {
        UINT_PTR bad[] = {reinterpret_cast<UINT_PTR>(block), badOffset, size - offset + 1, 0};
        EXPECT_EQ(STDPR_IO_IF(STDPR_TRANSFER, m_handle, bad), 87u) << badOffset;
        EXPECT_EQ(portsupport::gmem::globalFlags(block), 0u);
        EXPECT_EQ(Std_TransferCheck(m_handle, &state, &done), 87u);
    }
    UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(block), offset, size - offset, 0};
    ASSERT_EQ(STDPR_IO_IF(STDPR_TRANSFER, m_handle, slots), 0u);
    EXPECT_EQ(portsupport::gmem::globalFlags(block), 1u); // locked while the worker writes
    EXPECT_EQ(m_pty->readAll(expected.size()), expected);

    do {
        UINT_PTR check[] = {reinterpret_cast<UINT_PTR>(&state), reinterpret_cast<UINT_PTR>(&done)};
        ASSERT_EQ(STDPR_IO_IF(STDPR_TRANSFER_CHECK, m_handle, check), 0u);
    } while (state == 0);
    EXPECT_EQ(done, size - offset);
    EXPECT_EQ(portsupport::gmem::globalFlags(block), 0u);
    EXPECT_EQ(Std_TransferCheck(m_handle, &state, &done), 87u); // collected by the first check
    portsupport::gmem::globalFree(block);
}

// A printer that takes nothing: the worker retries every 500 ms until the printer's idle limit
// (its transmission retry time-out, 45 s without printer information) has passed.
TEST_F(spoolport_Pty, TransferToADeadPrinterEndsAfterTheIdleLimit) {
    struct Case {
        const char* printer;
        uint64_t idleLimitMs;
    } cases[] = {{nullptr, 45000}, {"slow", 2000}};
    for (const Case& c : cases) {
        platform::os::ManualClock clock;
        platform::os::ScopedClock scoped(clock);
        ASSERT_EQ(open(c.printer), 0u);
        m_pty->hangUp();
        HANDLE block = portsupport::gmem::globalAlloc(portsupport::gmem::kZeroInit, 4096);
        ASSERT_EQ(Std_TransferData(m_handle, block, 0, 4096, 0), 0u);
        DWORD state = 0, done = 1;
        while (Std_TransferCheck(m_handle, &state, &done) == 0 && state == 0)
            std::this_thread::yield();
        EXPECT_EQ(state, 1u);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(clock.sleptMs(), clock.sleepCount() * 500);
        EXPECT_GT(clock.sleptMs(), c.idleLimitMs);
        EXPECT_LE(clock.sleptMs(), c.idleLimitMs + 500);
        EXPECT_EQ(STDPR_IO_IF(STDPR_CLOSE, m_handle, nullptr), 0u);
        m_handle = nullptr;
        portsupport::gmem::globalFree(block);
        m_pty = std::make_unique<Pty>();
        ASSERT_TRUE(m_pty->ok());
    }
}

TEST_F(spoolport_Pty, CloseCancelsARunningTransfer) {
    ASSERT_EQ(open(), 0u);
    const size_t size = 4 << 20; // far more than the pty holds while nobody reads
    HANDLE block = portsupport::gmem::globalAlloc(portsupport::gmem::kZeroInit, size);
    ASSERT_EQ(Std_TransferData(m_handle, block, 0, size, 0), 0u);
    EXPECT_EQ(Std_TransferData(m_handle, block, 0, size, 0), 170u); // still running
    EXPECT_EQ(STDPR_IO_IF(STDPR_CLOSE, m_handle, nullptr), 0u);
    m_handle = nullptr;
    EXPECT_EQ(portsupport::gmem::globalFlags(block), 0u); // the worker has let go of the block
    portsupport::gmem::globalFree(block);
}

// A queue without a local device node (here one that prints to a network device) is written to
// as raw jobs of the spooler, found by its name or by any spelling of its port; reading it is
// not supported.
TEST(spoolport_Queue, WritesGoThroughTheSpooler) {
    spoolport::installSupportForTesting(&kFakeSupport);
    testsupport::DevsimOptions options;
    options.port = 0;
    testsupport::Devsim device(options);
    const std::string endpoint = device.address() + ":" + std::to_string(device.port());
    testsupport::Cupsd cups;
    cups.addRawQueue("Remote", "socket://" + endpoint);
    cups.useForThisProcess();
    struct Case {
        const char* printer;
        std::string port;
    } cases[] = {{"Remote", "IP_" + endpoint}, {nullptr, "IP_" + endpoint}, {nullptr, endpoint}};
    int jobs = 0;
    for (const Case& c : cases) {
        HANDLE h = nullptr;
        ASSERT_EQ(Std_OpenDevice(&h, c.printer, c.port.c_str()), 0u) << c.port;
        const std::string job =
            "\x1b%-12345X@PJL ECHO queue " + std::to_string(++jobs) + "\r\n\x1b%-12345X";
        DWORD n = 0;
        EXPECT_EQ(Std_WriteData(h, job.data(), DWORD(job.size() / 2), &n, 0), 0u);
        EXPECT_EQ(Std_WriteData(h, job.data() + job.size() / 2, DWORD(job.size() - job.size() / 2),
                                &n, 0),
                  0u);
        char buffer[16];
        EXPECT_EQ(Std_ReadData(h, buffer, sizeof buffer, &n, 0), 50u) << "not supported";
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(Std_GetDeviceID(h, buffer, sizeof buffer, &n, 0), 50u);
        EXPECT_EQ(STDPR_IO_IF(STDPR_CLOSE, h, nullptr), 0u) << "the job was accepted";
        const auto history = device.waitForCommands(static_cast<size_t>(jobs));
        EXPECT_EQ(history.back()["command"], "@PJL ECHO queue " + std::to_string(jobs))
            << history.dump();
    }
    HANDLE h = nullptr;
    EXPECT_EQ(Std_OpenDevice(&h, nullptr, "dnssd://Nothing._ipp._tcp.local/"), 2u);
    spoolport::installSupportForTesting(nullptr);
}

TEST(spoolport_Binding, OpenWithoutPortsupportGives1157) {
    fs::path dir = fs::temp_directory_path() / ("spoolport-bind-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("VERIRID_SUITE_DIR", dir.c_str(), 1); // no VKDevInf.ini there
    HANDLE h = nullptr;
    EXPECT_EQ(Std_OpenDevice(&h, nullptr, "LPT1:"), 1157u);
    EXPECT_EQ(Std_SetDevIniFileName("VKDevInf.ini"), 1157u);
    EXPECT_EQ(h, nullptr);
    fs::remove_all(dir);
}

} // namespace
