// usbport's transfer layer and both back ends on a scripted device layer and a manual clock.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fake-usb.h"
#include "platform/os/clock.h"
#include "platform/os/registry.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "support.h"
#include "usbport/usbport.h"

namespace {

namespace fs = std::filesystem;
using platform::os::Hive;
using usbport::testing::FakePrinter;
using usbport::testing::FakeSystem;
using usbport::testing::Step;

// Accepts whatever path it is given, so opening never depends on an installed suite.
BOOL fakeSetPath(const char*) {
    return 1;
}

// "USB..." ports are printer-class ports, "VQ1USB..." the maker's, "PLAIN..." plain USB.
BOOL fakeTypeCheck(const char*, const char* port, DWORD* type, DWORD* subtype) {
    // A null port becomes an empty string and so ends up as plain USB. Searching backwards from
    // position 0 can match only at the start, which makes each test below a prefix test.
    std::string p = port ? port : "";
    *type = PORT_USB;
    *subtype = p.rfind("VQ1USB", 0) == 0 ? PORT_QORUSB
               : p.rfind("USB", 0) == 0  ? PORT_MSUSB
                                         : PORT_USB;
    // Recognises every port, so refusing an unsuitable one is left to the code that looks at the
    // subtype.
    return 1;
}

const usbport::SupportApi kFakeSupport{fakeSetPath, fakeTypeCheck};

// The letters repeat every 26 bytes, which does not divide the 4096-byte block: a lost or repeated
// block shifts the text by 14 letters and the comparison fails.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

// A device descriptor (18 bytes) and a configuration descriptor of `total` bytes, of which
// `arrived` are present.
std::string descriptors(size_t total, size_t arrived) {
    std::string d(18, '\x12');
    d[0] = 18;
    d[1] = 1;
    // The header announces the full length in its third and fourth bytes, low byte first, so 300
    // is stored as 0x2C, 0x01. Cutting the string afterwards leaves that length as it was, which
    // is how a reply shorter than it claims is made: descriptors(40, 32) says 40 but carries 32.
    std::string c(total, '\x55');
    c[0] = 9;
    c[1] = 2;
    c[2] = static_cast<char>(total & 0xFF);
    c[3] = static_cast<char>(total >> 8);
    return d + c.substr(0, arrived);
}

// Gives each test its own registry directory, a clock that moves without real waiting, a scripted
// device layer and one handle. Tests that close the handle themselves set it to null, or TearDown
// would close it a second time.
class usbport_Fake : public ::testing::Test {
protected:
    void SetUp() override {
        m_registry = fs::temp_directory_path() / ("usbport-reg-" + std::to_string(::getpid()));
        ::setenv("VERIRID_MACHINE_REGISTRY", m_registry.c_str(), 1);
        // Must be in place before the first open, which asks this table for the port's type.
        usbport::installSupportForTesting(&kFakeSupport);
    }
    void TearDown() override {
        // Close while the support table and the scripted devices still exist; a test that stopped
        // at a failed assertion leaves its handle open here.
        if (m_handle)
            USB_CloseDevice(m_handle);
        usbport::installSupportForTesting(nullptr);
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(m_registry, ec);
    }
    // Opens through the numbered entry point, not the export, so the slot order is tested as well:
    // printer name, port, address of the handle, option.
    DWORD open(const char* port, const char* printer = nullptr, DWORD option = 0) {
        UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(printer), reinterpret_cast<UINT_PTR>(port),
                            reinterpret_cast<UINT_PTR>(&m_handle), option};
        return USB_IO_IF(USB_IO_OPEN, nullptr, slots);
    }
    DWORD write(const std::string& data, DWORD* written, DWORD timeout = 0) {
        return USB_WriteData(m_handle, data.data(), static_cast<DWORD>(data.size()), written,
                             timeout);
    }
    // Callers set the value before they open the port. A failed assertion in here leaves only this
    // helper, so the test itself goes on.
    void setCommon(const char* name, uint32_t value) {
        ASSERT_TRUE(platform::os::registry::setValue(
            Hive::LocalMachine, "Software\\Veririd\\Common\\VQUSBACC\\1.0\\Settings", name,
            platform::os::RegistryValue::dword(value)));
    }

    fs::path m_registry;
    // The order of these members matters: the scoped clock refers to the manual one, so it is
    // built after it and destroyed before it.
    platform::os::ManualClock m_clock;
    platform::os::ScopedClock m_scoped{m_clock};
    FakeSystem m_system;
    HANDLE m_handle = nullptr;
};

// Results fall into two kinds: 87 for a port type or option that is not supported, and 110 for a
// supported type with no such device. The case with a trailing colon must still find the printer
// registered without one.
TEST_F(usbport_Fake, OpenChoosesTheBackEndBySubtype) {
    m_system.addClassPrinter("USB001");
    m_system.addMakerPrinter("VQ1USB001");
    struct Case {
        const char* port;
        DWORD option;
        DWORD result;
    } cases[] = {
        {"USB001", 0, 0},  {"VQ1USB001:", 0, 0}, {"PLAIN001", 0, 87},
        {"USB001", 2, 87}, {"USB002", 0, 110},   {"VQ1USB002", 0, 110},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value, so a failed open passes only if it clears the handle.
        HANDLE h = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(USB_OpenDevice(&h, nullptr, c.port, c.option), c.result) << c.port;
        EXPECT_EQ(h == nullptr, c.result != 0) << c.port;
        if (h) {
            EXPECT_EQ(USB_CloseDevice(h), 0u);
        }
    }
    EXPECT_EQ(USB_OpenDevice(nullptr, nullptr, "USB001", 0), 87u);
    // The maker's control device is named after the port without its colon.
    EXPECT_NE(std::find(m_system.opened.begin(), m_system.opened.end(), "\\\\.\\VQ1USB001"),
              m_system.opened.end());
}

TEST_F(usbport_Fake, ClassWriteGoesOutInBlocks) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    DWORD written = 0;
    // With the default block size, 10000 bytes go out as 4096 + 4096 + 1808.
    std::string data = pattern(10000);
    EXPECT_EQ(write(data, &written), 0u);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(p->received, data);
    EXPECT_EQ(p->writeSizes, (std::vector<size_t>{4096, 4096, 1808}));
    EXPECT_EQ(write("", &written), 0u);
}

// The printer-class driver takes a write and sends it on its own; a close lets what it still
// holds reach the printer first, since closing the device kills a transfer in flight.
TEST_F(usbport_Fake, CloseLetsTheDriverFinishTheLastWrite) {
    auto p = m_system.addClassPrinter("USB001");
    // The write reports success while the bytes are still held back, so only the close can bring
    // them to the printer.
    p->holdInDriver = true;
    ASSERT_EQ(open("USB001"), 0u);
    DWORD written = 0;
    const std::string job = "\x1b%-12345X@PJL ECHO last\r\n\x1b%-12345X";
    EXPECT_EQ(write(job, &written), 0u);
    EXPECT_EQ(USB_CloseDevice(m_handle), 0u);
    m_handle = nullptr;
    EXPECT_EQ(p->received, job);
    EXPECT_EQ(p->dropped, 0u) << "nothing was still in the driver at the close";
}

// The two back ends differ in both the error and in how they treat a status that cannot be read.
// The unreadable cases keep the ready value 0x18, so the outcome there depends on the read error
// alone.
TEST_F(usbport_Fake, WriteRefusedUnlessTheStatusIsReady) {
    struct Case {
        const char* port;
        uint8_t status;
        uint32_t statusError;
        DWORD result;
    } cases[] = {
        {"USB001", 0x10, 0, 21},      // printer class: not ready
        {"USB001", 0x18, 1117, 21},   // printer class: a status that cannot be read refuses too
        {"VQ1USB001", 0x10, 0, 1460}, // maker's driver: shows as a short request
        {"VQ1USB001", 0x18, 1117, 0}, // maker's driver: an unreadable status lets the write on
    };
    for (const Case& c : cases) {
        // A fresh system for each case keeps one case's printer and status from reaching the next.
        FakeSystem system;
        auto p = std::string(c.port).rfind("VQ1", 0) == 0 ? system.addMakerPrinter(c.port)
                                                          : system.addClassPrinter(c.port);
        ASSERT_EQ(open(c.port), 0u);
        // Set after the open, so the write is the call that meets the bad status.
        p->status = c.status;
        p->statusError = c.statusError;
        // A refused write must reset the count; the 9 would show one that left it untouched.
        DWORD written = 9;
        EXPECT_EQ(write("data", &written), c.result) << c.port;
        EXPECT_EQ(written, c.result ? 0u : 4u) << c.port;
        USB_CloseDevice(m_handle);
        m_handle = nullptr;
    }
}

// The printer itself is ready here, so the refusal comes from the setting alone. An empty write
// still succeeds.
TEST_F(usbport_Fake, BusyCheckOffRefusesEveryWrite) {
    setCommon("BusyCheck", 0);
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    DWORD written = 9;
    EXPECT_EQ(write("x", &written), 1460u);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(p->received.empty());
    EXPECT_EQ(write("", &written), 0u);
}

TEST_F(usbport_Fake, SettingsComeFromThePrinterDriversKey) {
    // Two lookups lead to the settings: the printer name given at open finds its driver's name,
    // and that name is part of the path of the settings key. A block size of 1000 then splits 2500
    // bytes into 1000, 1000 and 500, where the default would send one block.
    ASSERT_TRUE(platform::os::registry::setValue(
        Hive::LocalMachine, "System\\CurrentControlSet\\Control\\Print\\Printers\\Office",
        "Printer Driver", platform::os::RegistryValue::string("Drv X")));
    ASSERT_TRUE(platform::os::registry::setValue(
        Hive::LocalMachine, "Software\\Veririd\\Drv X\\VQUSBACC\\1.0\\Settings",
        "TransferBlockSize", platform::os::RegistryValue::dword(1000)));
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001", "Office"), 0u);
    DWORD written = 0;
    EXPECT_EQ(write(pattern(2500), &written), 0u);
    EXPECT_EQ(p->writeSizes, (std::vector<size_t>{1000, 1000, 500}));
}

// A request the printer stops taking ends the write with 1460 after the time-out; a stall that
// ends in time does not.
TEST_F(usbport_Fake, StalledWriteEndsAfterItsTimeout) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    // Each step is an error and a byte count. The printer takes 1000, twice takes nothing, then
    // takes 500; with the script used up, the remaining 1500 go through, 3000 in all.
    p->writeSteps = {{0, 1000}, {997, 0}, {997, 0}, {0, 500}};
    DWORD written = 0;
    EXPECT_EQ(write(pattern(3000), &written), 0u);
    EXPECT_EQ(written, 3000u);

    // Cleared so that the comparison below sees the second write only.
    p->received.clear();
    p->writeSteps = {{0, 1000}};
    // After the one scripted step nothing more is taken, so the count stays at 1000 until the 2000
    // ms run out.
    p->stallForever = true;
    uint64_t before = m_clock.steadyMs();
    EXPECT_EQ(write(pattern(3000), &written, 2000), 1460u);
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(p->received, pattern(1000));
    EXPECT_GE(m_clock.steadyMs() - before, 2000u);
    // The counter covers both writes: the stall that ended in time cancelled nothing, the one that
    // timed out cancelled its request once.
    EXPECT_EQ(p->cancels, 1);
}

TEST_F(usbport_Fake, WriteStopsWhenThePrinterGoesOffline) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    p->writeSteps = {{0, 100}};
    p->stallForever = true;
    // Statuses are handed out in order, the first to the check before the write and the next to
    // the check made while it is stalled.
    p->statuses = {0x18, 0x30}; // ready before the write, paper out during it
    DWORD written = 0;
    uint64_t before = m_clock.steadyMs();
    EXPECT_EQ(write(pattern(1000), &written, 60000), 1460u);
    EXPECT_EQ(written, 100u);
    EXPECT_LT(m_clock.steadyMs() - before, 1000u); // stopped by the status, not the time-out
    BYTE status = 0;
    // The handle stays usable after a stopped write.
    EXPECT_EQ(USB_ReadStatus(m_handle, &status, 0), 0u);
}

TEST_F(usbport_Fake, ReadsWhatThePrinterSends) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    char buf[8192];
    DWORD got = 7;
    // Silence is not an error: the read waits out its full time and returns success with a count
    // of 0.
    uint64_t before = m_clock.steadyMs();
    EXPECT_EQ(USB_ReadData(m_handle, buf, sizeof buf, &got, 3000), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(m_clock.steadyMs() - before, 3000u);

    // A full request, then nothing within the interval time-out: the data that came.
    p->toSend = pattern(4096);
    EXPECT_EQ(USB_ReadData(m_handle, buf, sizeof buf, &got, 3000), 0u);
    EXPECT_EQ(std::string(buf, got), pattern(4096));

    // A short answer ends the read at once.
    p->toSend = "@PJL INFO\r\n";
    EXPECT_EQ(USB_ReadData(m_handle, buf, sizeof buf, &got, 3000), 0u);
    EXPECT_EQ(std::string(buf, got), "@PJL INFO\r\n");
}

TEST_F(usbport_Fake, ReadErrorReopensTheDeviceOnce) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    p->toSend = "reply";
    // The error uses up the only step, so the read repeated after the reopen gets the reply.
    p->readSteps = {{1117, 0}}; // an I/O error on the first read
    char buf[64];
    DWORD got = 0;
    EXPECT_EQ(USB_ReadData(m_handle, buf, sizeof buf, &got, 1000), 0u);
    EXPECT_EQ(std::string(buf, got), "reply");
    // One for the test's own open and one for the reopen.
    EXPECT_EQ(p->opens, 2);

    // Unplugged: the read fails, the reopen finds nothing, and the device counts as gone.
    p->present = false;
    EXPECT_EQ(USB_ReadData(m_handle, buf, sizeof buf, &got, 1000), 1167u);
}

// A reopen replaces the devices: a request still on the old ones ends there, and no reopen
// happens while a background transfer's worker may be using them.
TEST_F(usbport_Fake, ReopenNeverLeavesARequestOnAFreedDevice) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    // A stalled write whose status read fails with an I/O error: the devices are reopened.
    p->writeSteps = {{0, 100}};
    p->stallForever = true;
    // The gate holds the write inside the device. The status error may be set only then, because
    // the check before the write would otherwise meet it and refuse the write at the start.
    p->closeGate();
    DWORD written = 0, result = 0;
    uint64_t before = m_clock.steadyMs();
    std::thread writer([&] { result = write(pattern(1000), &written, 60000); });
    p->waitAtGate();
    {
        // The writer thread reads this field too, so the change is made under the fake's lock.
        std::lock_guard<std::mutex> g(p->lock);
        p->statusError = 1117;
    }
    p->openGate();
    // The thread fills result and written by reference; they may be read only after the join.
    writer.join();
    EXPECT_EQ(result, 1460u);
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(p->opens, 2);
    EXPECT_LT(m_clock.steadyMs() - before, 1000u); // ended by the reopen, not the time-out
    USB_CloseDevice(m_handle);
    m_handle = nullptr;

    // A read error while the worker writes: the read keeps its error, the devices stay.
    p = m_system.addClassPrinter("USB002");
    p->status = 0x30; // not ready, so the read goes to the device
    ASSERT_EQ(open("USB002"), 0u);
    HANDLE block = portsupport::gmem::globalAlloc(0, 8000);
    p->closeGate();
    ASSERT_EQ(USB_TransferData(m_handle, block, 0, 8000, 60000), 0u);
    // The worker must be inside the device before the read is tried, or the read could run before
    // any transfer was using it.
    p->waitAtGate();
    p->toSend = "reply";
    p->readSteps = {{1117, 0}};
    char buf[16];
    DWORD got = 0;
    // The same error that led to a reopen without a transfer goes straight back to the caller
    // here.
    EXPECT_EQ(USB_ReadData(m_handle, buf, sizeof buf, &got, 1000), 1117u);
    EXPECT_EQ(p->opens, 1);
    p->openGate();
    DWORD state = 0, done = 0;
    // The worker is a real thread, so the loop yields to it until the transfer reports its end or
    // the check fails.
    while (USB_TransferCheck(m_handle, &state, &done) == 0 && state == 0)
        std::this_thread::yield();
    EXPECT_EQ(done, 8000u);
    portsupport::gmem::globalFree(block);
}

// The reply begins with a two-byte length, high byte first, that counts itself. The text has 20
// characters, so a correct length is 22. If only 10 bytes arrive, 8 characters remain; an 8-byte
// buffer yields 6. A length larger than the reply, such as 0xFFFF, must not make the code read
// past what came.
TEST_F(usbport_Fake, DeviceIdLengthsAreClampedToWhatArrived) {
    const std::string text = "MFG:Veririd;CMD:PJL;";
    auto withLength = [](size_t length, const std::string& t) {
        return std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + t;
    };
    struct Case {
        const char* port;
        std::string reply;
        size_t arrived;
        DWORD size;
        std::string expected;
    } cases[] = {
        {"USB001", withLength(text.size() + 2, text), SIZE_MAX, 256, text},
        {"USB001", withLength(0xFFFF, text), SIZE_MAX, 256, text}, // length beyond the reply
        {"USB001", withLength(text.size() + 2, text), 10, 256, text.substr(0, 8)}, // cut short
        {"USB001", withLength(text.size() + 2, text), SIZE_MAX, 8,
         text.substr(0, 6)}, // small buffer
        {"VQ1USB001", withLength(text.size() + 2, text), SIZE_MAX, 256, text},
        {"VQ1USB001", withLength(2, ""), SIZE_MAX, 256, ""}, // an empty identifier
        {"VQ1USB001", withLength(0x4000, text), SIZE_MAX, 256, text},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        auto p = std::string(c.port).rfind("VQ1", 0) == 0 ? system.addMakerPrinter(c.port)
                                                          : system.addClassPrinter(c.port);
        p->deviceId = c.reply;
        p->deviceIdArrived = c.arrived;
        ASSERT_EQ(open(c.port), 0u);
        // Filled with a non-zero byte, so the terminator checked below must have been written by
        // the call.
        std::string buf(c.size, '\x7f');
        DWORD length = 99;
        EXPECT_EQ(USB_GetDeviceID(m_handle, buf.data(), c.size, &length, 0), 0u) << c.port;
        EXPECT_EQ(std::string(buf.data(), length), c.expected) << c.port;
        EXPECT_EQ(buf[length], '\0');
        USB_CloseDevice(m_handle);
        m_handle = nullptr;
    }
}

TEST_F(usbport_Fake, EmptyClassDeviceIdRetriesUntilTheTimeout) {
    auto p = m_system.addClassPrinter("USB001");
    // A length of 2 counts only itself: a valid reply with an empty identifier. The size is given
    // because the first byte is zero.
    p->deviceId = std::string("\0\2", 2);
    ASSERT_EQ(open("USB001"), 0u);
    char buf[64];
    DWORD length = 5;
    uint64_t before = m_clock.steadyMs();
    EXPECT_EQ(USB_GetDeviceID(m_handle, buf, sizeof buf, &length, 5000), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_GE(m_clock.steadyMs() - before, 5000u);
    // The time slept is a whole number of 500 ms pauses. Running out of time still ends in success
    // with length 0, not in an error.
    EXPECT_EQ(m_clock.sleptMs() % 500, 0u);
}

// Selector 0 asks for the device descriptor, 1 for the configuration. Of a 32-byte configuration,
// a 64-byte buffer gets all, a 16-byte one only the 9-byte header, and a 4-byte one gets error 122
// with the length needed, 32. A descriptor that is incomplete gives 31 and length 0, however large
// the buffer is.
TEST_F(usbport_Fake, ClassDescriptorsAreCopiedOnlyAsFarAsTheyArrived) {
    struct Case {
        std::string raw;
        DWORD selector;
        DWORD size;
        DWORD result;
        DWORD length;
    } cases[] = {
        {descriptors(32, 32), 0, 64, 0, 18},
        {descriptors(32, 32), 0, 10, 122, 18},
        {descriptors(32, 32), 1, 64, 0, 32},
        {descriptors(32, 32), 1, 16, 0, 9},
        {descriptors(32, 32), 1, 4, 122, 32},
        {descriptors(40, 32), 1, 64, 31, 0}, // the configuration did not arrive whole
        {descriptors(32, 32).substr(0, 12), 0, 64, 31, 0},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        system.addClassPrinter("USB001", c.raw);
        ASSERT_EQ(open("USB001"), 0u);
        uint8_t buf[64] = {};
        DWORD length = 0;
        EXPECT_EQ(USB_GetDescriptor(m_handle, buf, c.size, &length, 0, c.selector), c.result);
        EXPECT_EQ(length, c.length);
        USB_CloseDevice(m_handle);
        m_handle = nullptr;
    }
    // Added to the fixture's own system, which is in use again now that the loop's systems are
    // gone.
    m_system.addClassPrinter("USB002"); // no descriptors to be found
    ASSERT_EQ(open("USB002"), 0u);
    uint8_t buf[64];
    DWORD length = 0;
    EXPECT_EQ(USB_GetDescriptor(m_handle, buf, sizeof buf, &length, 0, 0), 87u);
}

TEST_F(usbport_Fake, MakerDescriptorLongerThanItsReplyIsClamped) {
    auto p = m_system.addMakerPrinter("VQ1USB001");
    ASSERT_EQ(open("VQ1USB001"), 0u);
    // Skipping 18 bytes drops the device descriptor in front. The configuration claims 300 bytes
    // and the caller has room for 512, yet the answer must stop at 265.
    p->configuration = descriptors(300, 300).substr(18); // more than the 265-byte work buffer
    uint8_t buf[512] = {};
    DWORD length = 0;
    EXPECT_EQ(USB_GetDescriptor(m_handle, buf, sizeof buf, &length, 0, 1), 0u);
    EXPECT_EQ(length, 265u);
    p->deviceDescriptor = std::string(18, '\x01');
    // One byte too small: the call fails but still reports the 18 bytes needed.
    EXPECT_EQ(USB_GetDescriptor(m_handle, buf, 17, &length, 0, 0), 122u);
    EXPECT_EQ(length, 18u);
    EXPECT_EQ(USB_GetDescriptor(m_handle, buf, sizeof buf, &length, 2500, 0), 0u);
    EXPECT_EQ(length, 18u);
    // The caller's time-out must reach the device request unchanged.
    EXPECT_EQ(p->timeouts.back(), 2500u);
}

TEST_F(usbport_Fake, MakerPipesComeFromTheConfiguration) {
    // configuration, interface with two endpoints: bulk OUT 1, bulk IN 2
    const std::string withEndpoints = std::string("\x09\x02\x20\x00\x01\x01\x00\xc0\x00", 9) +
                                      std::string("\x09\x04\x00\x00\x02\x07\x01\x02\x00", 9) +
                                      std::string("\x07\x05\x01\x02\x40\x00\x00", 7) +
                                      std::string("\x07\x05\x82\x02\x40\x00\x00", 7);
    struct Case {
        std::string configuration;
        uint32_t configError;
        DWORD pipeDirection;
        const char* writePipe;
        const char* readPipe;
    } cases[] = {
        {withEndpoints, 0, 1, "\\PIPE00", "\\PIPE01"},
        {"", 31, 0, "\\PIPE00", "\\PIPE01"},
        {"", 31, 1, "\\PIPE01", "\\PIPE00"},
    };
    for (const Case& c : cases) {
        setCommon("PipeDirection", c.pipeDirection);
        FakeSystem system;
        auto p = system.addMakerPrinter("VQ1USB001");
        p->configuration = c.configuration;
        p->configError = c.configError;
        ASSERT_EQ(open("VQ1USB001"), 0u);
        const std::string base = "\\\\.\\VQ1USB001";
        // The pipes are checked by position, write pipe second and read pipe third, so a short
        // list must end the test before it is indexed.
        ASSERT_GE(system.opened.size(), 3u);
        EXPECT_EQ(system.opened[1], base + c.writePipe);
        EXPECT_EQ(system.opened[2], base + c.readPipe);
        USB_CloseDevice(m_handle);
        m_handle = nullptr;
    }
}

// While the worker holds the device, status and read calls must not touch it. The gate keeps the
// transfer in progress for as long as the checks take, so they do not depend on timing.
TEST_F(usbport_Fake, BackgroundTransferAnswersFromTheCacheWhileItRuns) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    DWORD state = 9, done = 9;
    EXPECT_EQ(USB_TransferCheck(m_handle, &state, &done), 6u); // none started

    const std::string data = pattern(20000);
    // The data starts 100 bytes into the block, so a transfer that ignored the offset would send
    // the wrong bytes.
    HANDLE block = portsupport::gmem::globalAlloc(portsupport::gmem::kZeroInit, data.size() + 100);
    {
        portsupport::gmem::Locked<char> b(block);
        std::memcpy(b.get() + 100, data.data(), data.size());
    }
    p->closeGate(); // the printer holds the first write until the checks below are done
    // The slots are the block, the offset, the size and the time-out.
    UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(block), 100, data.size(), 60000};
    ASSERT_EQ(USB_IO_IF(USB_IO_TRANSFER, m_handle, slots), 0u);
    p->waitAtGate();
    EXPECT_EQ(USB_TransferData(m_handle, block, 100, 10, 0), 170u); // one per handle

    // Counted before the two calls below, to show that they leave the number unchanged.
    size_t statusReads = p->statusReads();
    BYTE status = 0;
    EXPECT_EQ(USB_ReadStatus(m_handle, &status, 0), 0u);
    EXPECT_EQ(status, 0x18);
    char buf[16];
    DWORD got = 5;
    // The printer has data ready, yet the read must succeed with nothing while the transfer runs.
    p->toSend = "ignored";
    EXPECT_EQ(USB_ReadData(m_handle, buf, sizeof buf, &got, 1000), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(p->statusReads(), statusReads); // neither call reached the device
    EXPECT_EQ(USB_TransferCheck(m_handle, &state, &done), 0u);
    // 0 means still running.
    EXPECT_EQ(state, 0u);

    p->openGate();
    do {
        UINT_PTR check[] = {reinterpret_cast<UINT_PTR>(&state), reinterpret_cast<UINT_PTR>(&done)};
        ASSERT_EQ(USB_IO_IF(USB_IO_CHECK, m_handle, check), 0u);
        std::this_thread::yield();
    } while (state == 0);
    EXPECT_EQ(done, data.size());
    EXPECT_EQ(p->received, data);
    // The transfer must have let go of the block once it reports its end, since the caller frees
    // it next.
    EXPECT_EQ(portsupport::gmem::globalFlags(block), 0u);
    // Reporting the end uses the transfer up: the next check answers as if none had been started.
    EXPECT_EQ(USB_TransferCheck(m_handle, &state, &done), 6u);
    portsupport::gmem::globalFree(block);
}

// State 1 says that the transfer ended, not that it succeeded. The caller has to compare the
// count, here 1000, with the 8000 bytes it asked for.
TEST_F(usbport_Fake, FailedBackgroundTransferReportsHowFarItCame) {
    for (const char* port : {"USB001", "VQ1USB001"}) {
        FakeSystem system;
        auto p = std::string(port).rfind("VQ1", 0) == 0 ? system.addMakerPrinter(port)
                                                        : system.addClassPrinter(port);
        ASSERT_EQ(open(port), 0u);
        p->writeSteps = {{0, 1000}};
        p->stallForever = true;
        HANDLE block = portsupport::gmem::globalAlloc(0, 8000);
        ASSERT_EQ(USB_TransferData(m_handle, block, 0, 8000, 5000), 0u);
        DWORD state = 0, done = 0;
        // The check returns 0 even for the failed transfer, so the loop ends by the state.
        while (USB_TransferCheck(m_handle, &state, &done) == 0 && state == 0)
            std::this_thread::yield();
        EXPECT_EQ(state, 1u) << port;
        EXPECT_EQ(done, 1000u) << port;
        USB_CloseDevice(m_handle);
        m_handle = nullptr;
        portsupport::gmem::globalFree(block);
    }
}

TEST_F(usbport_Fake, CloseStopsARunningTransfer) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    p->stallForever = true;
    HANDLE block = portsupport::gmem::globalAlloc(0, 8000);
    // The time-out is ten minutes, so the transfer can only end here because the close stops it.
    ASSERT_EQ(USB_TransferData(m_handle, block, 0, 8000, 600000), 0u);
    EXPECT_EQ(USB_CloseDevice(m_handle), 0u);
    m_handle = nullptr;
    // The close returns only after the worker has released the block, so freeing it next is
    // allowed.
    EXPECT_EQ(portsupport::gmem::globalFlags(block), 0u);
    portsupport::gmem::globalFree(block);
}

// On the printer-class back end a cancel does not cut the transfer short: it waits, and the check
// then shows all 8000 bytes done. The maker's back end has no cancel, and its two entry points say
// so with different values, 87 and 1.
TEST_F(usbport_Fake, CancelWaitsForTheClassTransfer) {
    auto p = m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    EXPECT_EQ(USB_Transfer_Cancel(m_handle), 0u); // nothing runs
    HANDLE block = portsupport::gmem::globalAlloc(0, 8000);
    ASSERT_EQ(USB_TransferData(m_handle, block, 0, 8000, 0), 0u);
    EXPECT_EQ(USB_ExtendAPI(m_handle, USB_EXTEND_CANCEL, nullptr), 0u);
    DWORD state = 0, done = 0;
    EXPECT_EQ(USB_TransferCheck(m_handle, &state, &done), 0u);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(done, 8000u);
    portsupport::gmem::globalFree(block);

    auto m = m_system.addMakerPrinter("VQ1USB001");
    // A second handle, kept apart from the fixture's, so this test has to close it itself.
    HANDLE maker = nullptr;
    ASSERT_EQ(USB_OpenDevice(&maker, nullptr, "VQ1USB001", 0), 0u);
    EXPECT_EQ(USB_Transfer_Cancel(maker), 87u);
    EXPECT_EQ(USB_ExtendAPI(maker, USB_EXTEND_CANCEL, nullptr), 1u);
    USB_CloseDevice(maker);
}

TEST_F(usbport_Fake, ClosedHandlesAndUnknownCodes) {
    m_system.addClassPrinter("USB001");
    ASSERT_EQ(open("USB001"), 0u);
    UINT_PTR slots[6] = {};
    // An unknown code is answered with 0, not with an error.
    EXPECT_EQ(USB_IO_IF(77, m_handle, slots), 0u);
    // The old value is kept on purpose: later calls must recognise it as closed and answer 6.
    HANDLE closed = m_handle;
    EXPECT_EQ(USB_IO_IF(USB_IO_CLOSE, closed, nullptr), 0u);
    m_handle = nullptr;
    BYTE status;
    DWORD n = 0;
    EXPECT_EQ(USB_ReadStatus(closed, &status, 0), 6u);
    EXPECT_EQ(USB_WriteData(closed, "x", 1, &n, 0), 6u);
    EXPECT_EQ(USB_CloseDevice(closed), 6u);
    // The BOOL exports must not read a closed handle as success.
    EXPECT_EQ(USB_VendorSetCommand(closed, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(USB_IO_IF(USB_IO_VENDOR_SET, closed, slots), 0u);
}

// Only the printer-class reset notices that the device is gone; a caller cannot learn that from
// the maker's.
TEST_F(usbport_Fake, ResetResults) {
    auto c = m_system.addClassPrinter("USB001");
    auto m = m_system.addMakerPrinter("VQ1USB001");
    ASSERT_EQ(open("USB001"), 0u);
    EXPECT_EQ(USB_ResetDevice(m_handle, 0), 0u);
    c->present = false;
    EXPECT_EQ(USB_ResetDevice(m_handle, 0), 87u);
    HANDLE maker = nullptr;
    ASSERT_EQ(USB_OpenDevice(&maker, nullptr, "VQ1USB001", 0), 0u);
    m->present = false;
    EXPECT_EQ(USB_ResetDevice(maker, 3000), 0u); // the maker's reset always answers 0
    USB_CloseDevice(maker);
}

// Runs without the fixture, whose support table would hide the missing library. The suite
// directory is empty, so there is nothing to load, and the open must fail with 1157 and clear the
// handle.
TEST(usbport_Binding, OpenWithoutPortsupportGives1157) {
    fs::path dir = fs::temp_directory_path() / ("usbport-bind-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("VERIRID_SUITE_DIR", dir.c_str(), 1);
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(USB_OpenDevice(&h, nullptr, "USB001", 0), 1157u);
    EXPECT_EQ(h, nullptr);
    fs::remove_all(dir);
}

} // namespace
