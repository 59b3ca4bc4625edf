// The dispatcher's parallel kind, driven through DeviceIO_IF, with a scripted parallel-port
// library loaded in place of RUVUZEVA from a temp suite folder.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "platform/os/registry.h"
#include "portaccess/portaccess.h"
#include "portsupport/global-memory.h"
#include "ruvuzeva/ruvuzeva.h"
#include "testsupport/temp-suite.h"

namespace {

namespace fs = std::filesystem;
using platform::os::Hive;

// Each test gets its own suite folder, registry file and freshly reset fake. The tests call the
// dispatcher as a program would, and then look in the fake's log for what reached the library.
class parallel_Kind : public ::testing::Test {
protected:
    void SetUp() override {
        m_suite.addModule("ruvuzevafake", "libruvuzeva.so");
        m_suite.writeFile("VKDevInf.ini", "[DLLFileName]\n");
        ::setenv("VERIRID_MACHINE_REGISTRY", (m_suite.path() / "machine.reg").c_str(), 1);
        // The test holds its own reference to the module, so it can script and read the fake
        // before and after the dispatcher uses it.
        m_fake = platform::os::loadModule("RUVUZEVA.DLL");
        ASSERT_NE(m_fake, nullptr) << platform::os::moduleLoadError();
        fake<void (*)()>("FakeLpt_Reset")();
        // The process id makes port and printer names differ between test processes running at the
        // same time.
        m_port = "LPT" + std::to_string(::getpid()) + ":";
        m_printer = "Parallel" + std::to_string(::getpid());
    }
    void TearDown() override {
        // The handle is closed before the module is let go, since the close calls into the fake.
        if (m_handle)
            DeviceIO_IF(DEVIO_CODE_CLOSE, m_handle, nullptr);
        if (m_fake)
            platform::os::freeModule(m_fake);
    }
    // Looks up one of the fake's exports by name. Nothing checks the cast, so Fn has to match the
    // export's signature exactly.
    template <typename Fn> Fn fake(const char* name) {
        return reinterpret_cast<Fn>(platform::os::moduleSymbol(m_fake, name));
    }
    void queue(DWORD op, int result) {
        fake<void (*)(DWORD, int)>("FakeLpt_QueueResult")(op, result);
    }
    std::vector<DWORD> calls() {
        DWORD ops[256];
        DWORD n = fake<DWORD (*)(DWORD*, DWORD)>("FakeLpt_Calls")(ops, 256);
        // The fake returns the full count, which may exceed the 256 entries copied.
        return std::vector<DWORD>(ops, ops + std::min<DWORD>(n, 256));
    }
    // An ASSERT here only leaves this helper: the test is marked as failed but runs on.
    void setDriverValue(const char* name, DWORD value) {
        ASSERT_TRUE(platform::os::registry::setValue(
            Hive::LocalMachine,
            "System\\CurrentControlSet\\Control\\Print\\Printers\\" + m_printer +
                "\\PrinterDriverData",
            name, platform::os::RegistryValue::dword(value)));
    }
    // Opens the test's port and returns the dispatcher's result, with the handle left in m_handle.
    // Without a printer name the values set by setDriverValue are not tied to the open.
    DWORD open(bool withPrinter = false, DWORD mode = DEVIO_MODE_PARALLEL) {
        UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(withPrinter ? m_printer.c_str() : nullptr),
                            reinterpret_cast<UINT_PTR>(m_port.c_str()),
                            reinterpret_cast<UINT_PTR>(&m_handle)};
        return DeviceIO_IF(DEVIO_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR(mode)), slots);
    }
    DWORD close() {
        DWORD r = DeviceIO_IF(DEVIO_CODE_CLOSE, m_handle, nullptr);
        // Cleared even when the close fails, so TearDown does not close the same handle again.
        m_handle = nullptr;
        return r;
    }

    testsupport::TempSuite m_suite;
    HMODULE m_fake = nullptr;
    std::string m_port, m_printer;
    HANDLE m_handle = nullptr;
};

TEST_F(parallel_Kind, DefaultModeOpensWithOneDriverOpen) {
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(calls(), (std::vector<DWORD>{VZUBLPT_SETTINGS, VZUBLPT_OPEN}));
    // The mode the library was asked for when no printer is named.
    EXPECT_EQ(fake<DWORD (*)(DWORD)>("FakeLpt_OpenMode")(0), 768u);
    EXPECT_EQ(close(), 0u);
    EXPECT_EQ(calls().back(), DWORD(VZUBLPT_CLOSE));
    ASSERT_EQ(open(), 0u); // the claim was released
}

// Each case stores a transfer mode for the printer, scripts the library's failures, and pins the
// exact list of library calls as well as the result. Where a step after the open fails for good,
// the list ends with a close, so the port is not left open.
TEST_F(parallel_Kind, NegotiatesTheTransferMode) {
    struct Case {
        DWORD mode;
        // Results queued before the open, as operation and result; operations not listed succeed.
        std::vector<std::pair<DWORD, int>> results;
        DWORD openResult;
        std::vector<DWORD> ops; // after the settings call
    } cases[] = {
        {770, {{VZUBLPT_OPEN, -1}}, 0, {VZUBLPT_OPEN, VZUBLPT_OPEN}}, // retried in mode 768
        {770, {{VZUBLPT_OPEN, -1}, {VZUBLPT_OPEN, -1}}, 1200, {VZUBLPT_OPEN, VZUBLPT_OPEN}},
        {768, {{VZUBLPT_OPEN, -1}}, 1200, {VZUBLPT_OPEN}},
        {0x307, {}, 0, {VZUBLPT_OPEN, VZUBLPT_EPP}},
        {0x307, {{VZUBLPT_EPP, -1}}, 1200, {VZUBLPT_OPEN, VZUBLPT_EPP, VZUBLPT_CLOSE}},
        {770, {}, 0, {VZUBLPT_OPEN, VZUBLPT_REVERSE, VZUBLPT_STATUS}}, // status bit 0x10 set
        {770, {{VZUBLPT_REVERSE, -1}}, 0, {VZUBLPT_OPEN, VZUBLPT_REVERSE, VZUBLPT_SET_PARAMS}},
        {770,
         {{VZUBLPT_REVERSE, -1}, {VZUBLPT_SET_PARAMS, -1}},
         1200,
         {VZUBLPT_OPEN, VZUBLPT_REVERSE, VZUBLPT_SET_PARAMS, VZUBLPT_CLOSE}},
    };
    for (const Case& c : cases) {
        // Clears the log and any results the previous case left unused.
        fake<void (*)()>("FakeLpt_Reset")();
        setDriverValue("TransferMode", c.mode);
        for (auto [op, r] : c.results)
            queue(op, r);
        EXPECT_EQ(open(true), c.openResult) << c.mode;
        std::vector<DWORD> expected{VZUBLPT_SETTINGS};
        expected.insert(expected.end(), c.ops.begin(), c.ops.end());
        EXPECT_EQ(calls(), expected) << c.mode;
        // Picks the case where the first open failed and the retry worked. Mode index 1 is that
        // retry, because the fake records failed opens too; it must have fallen back from 770 to
        // 768.
        if (c.results.size() == 1 && c.results[0].first == VZUBLPT_OPEN && c.openResult == 0) {
            EXPECT_EQ(fake<DWORD (*)(DWORD)>("FakeLpt_OpenMode")(1), 768u);
        }
        // Releases the port so that the next case can open it again.
        if (m_handle)
            close();
    }
}

// Runs on a manual clock. The fake first takes no bytes, so the 1000 ms given in the last slot
// must run out; then it takes 4 at a time, and the dispatcher has to write 4, 4 and 2 to report
// 10.
TEST_F(parallel_Kind, WriteThatRunsOutOfTimeFails) {
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);
    ASSERT_EQ(open(), 0u);
    fake<void (*)(DWORD)>("FakeLpt_SetWriteChunk")(0); // the printer takes nothing
    // Starts at a value that is not 0, so the check below proves the count was really written.
    DWORD written = 7;
    const char data[] = "0123456789";
    UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(data), 10, reinterpret_cast<UINT_PTR>(&written),
                        1000};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_DATA, m_handle, slots), 1121u);
    EXPECT_EQ(written, 0u);

    fake<void (*)(DWORD)>("FakeLpt_SetWriteChunk")(4);
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_DATA, m_handle, slots), 0u);
    EXPECT_EQ(written, 10u);

    // How driver codes come out of the dispatcher: busy, timeout and not connected have results of
    // their own, while -3, a code the library does not name, becomes 87.
    struct Case {
        int driver;
        DWORD result;
    } errors[] = {{-7, 170}, {-19, 1121}, {-9, 1167}, {-3, 87}};
    for (const Case& e : errors) {
        // A queued result is used up by one call, so each pass queues its own.
        queue(VZUBLPT_WRITE_READ, e.driver);
        EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_DATA, m_handle, slots), e.result);
    }
}

// The library's close is told to fail. The caller sees 87, but opening the same port again must
// still work.
TEST_F(parallel_Kind, CloseAlwaysReleasesTheClaim) {
    ASSERT_EQ(open(), 0u);
    queue(VZUBLPT_CLOSE, -1);
    EXPECT_EQ(close(), 87u);
    EXPECT_EQ(open(), 0u); // not held by the failed close
}

// Follows a transfer from allocation to free with global memory, then checks the page rounding of
// driver memory.
TEST_F(parallel_Kind, TransferRateAndDriverMemory) {
    struct Case {
        bool setAdjust;
        DWORD adjust;
        DWORD rate;
        DWORD expected;
    } cases[] = {
        {true, 50, 300, 200}, {true, 0, 300, 0}, {true, 1500, 300, 300}, {false, 0, 1000, 1000}};
    for (const Case& c : cases) {
        fake<void (*)()>("FakeLpt_Reset")();
        if (c.setAdjust)
            setDriverValue("TransfarSpeedAdjust", c.adjust);
        setDriverValue("ZubqBufferVXDMemUse", 0); // global transfer memory
        ASSERT_EQ(open(true), 0u);
        HANDLE mem = nullptr;
        DWORD allocated = 0;
        UINT_PTR alloc[] = {reinterpret_cast<UINT_PTR>(&mem), 100,
                            reinterpret_cast<UINT_PTR>(&allocated)};
        ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_ALLOC, m_handle, alloc), 0u);
        EXPECT_EQ(allocated, 100u);
        // Memory, offset, length, rate and time limit; the rate is what the adjust value acts on.
        UINT_PTR transfer[] = {reinterpret_cast<UINT_PTR>(mem), 0, 100, c.rate, 1000};
        ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_TRANSFER_DATA, m_handle, transfer), 0u);
        DWORD params[8];
        fake<void (*)(DWORD*)>("FakeLpt_Params")(params);
        // The last of the eight parameter words carries the adjusted rate: 300 with an adjust of
        // 50 goes out as 200, and with 0 as 0.
        EXPECT_EQ(params[7], c.expected) << c.adjust;
        EXPECT_EQ(portsupport::gmem::globalFlags(mem), 1u); // locked while the driver sends
        // The library says the transfer is over after 60 bytes although 100 were asked for, so the
        // check must report a failure and not success.
        fake<void (*)(DWORD, DWORD)>("FakeLpt_SetTransfer")(1, 60);
        DWORD state = 0, done = 0;
        UINT_PTR check[] = {reinterpret_cast<UINT_PTR>(mem), reinterpret_cast<UINT_PTR>(&state),
                            100, reinterpret_cast<UINT_PTR>(&done)};
        EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_TRANSFER_CHECK, m_handle, check), 1121u); // 60 of 100
        // The lock goes even when the transfer fell short; otherwise the free below would meet a
        // locked block.
        EXPECT_EQ(portsupport::gmem::globalFlags(mem), 0u);
        // The free takes the address of the handle variable, not the handle itself.
        UINT_PTR freeSlots[] = {reinterpret_cast<UINT_PTR>(&mem), 0};
        EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_FREE, m_handle, freeSlots), 0u);
        close();
    }

    // A printer without ZubqBufferVXDMemUse gets driver memory, in whole pages.
    fake<void (*)()>("FakeLpt_Reset")();
    // The loop above stored the value for this same printer, so it has to go before the default
    // can be seen.
    ASSERT_TRUE(platform::os::registry::deleteValue(
        Hive::LocalMachine,
        "System\\CurrentControlSet\\Control\\Print\\Printers\\" + m_printer + "\\PrinterDriverData",
        "ZubqBufferVXDMemUse"));
    ASSERT_EQ(open(true), 0u);
    HANDLE mem = nullptr;
    DWORD allocated = 0;
    UINT_PTR alloc[] = {reinterpret_cast<UINT_PTR>(&mem), 5000,
                        reinterpret_cast<UINT_PTR>(&allocated)};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_ALLOC, m_handle, alloc), 0u);
    // 5000 bytes need two pages of 4096, hence 8192; the global block above was reported at
    // exactly the 100 bytes asked for.
    EXPECT_EQ(allocated, 8192u);
    // Proves the memory came from the library and not from the global heap.
    EXPECT_EQ(calls().back(), DWORD(VZUBLPT_MEMORY_ALLOC));
}

// A close during a background transfer from global memory ends the transfer (the driver's close)
// and lets go of the block, which the caller can then free.
TEST_F(parallel_Kind, CloseDuringATransferLetsGoOfItsMemory) {
    setDriverValue("ZubqBufferVXDMemUse", 0);
    ASSERT_EQ(open(true), 0u);
    HANDLE mem = nullptr;
    DWORD allocated = 0;
    UINT_PTR alloc[] = {reinterpret_cast<UINT_PTR>(&mem), 4096,
                        reinterpret_cast<UINT_PTR>(&allocated)};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_ALLOC, m_handle, alloc), 0u);
    UINT_PTR transfer[] = {reinterpret_cast<UINT_PTR>(mem), 0, 4096, 300, 1000};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_TRANSFER_DATA, m_handle, transfer), 0u);
    // The transfer holds one lock on the block, and no transfer check follows to let it go, so the
    // close has to.
    EXPECT_EQ(portsupport::gmem::globalFlags(mem), 1u);
    EXPECT_EQ(close(), 0u);
    EXPECT_EQ(calls().back(), DWORD(VZUBLPT_CLOSE));
    EXPECT_EQ(portsupport::gmem::globalFlags(mem), 0u) << "the transfer's lock is gone";
    // A null return means the block was freed.
    EXPECT_EQ(portsupport::gmem::globalFree(mem), nullptr);
}

TEST_F(parallel_Kind, DeviceIdLengthIsClampedToTheBuffer) {
    ASSERT_EQ(open(), 0u);
    // The ID is 40 characters long. The fake copies only what fits but reports all 40, so the
    // dispatcher itself must cut the length to the buffer's 16.
    fake<void (*)(const char*)>("FakeLpt_SetDeviceId")("MFG:Veririd;CMD:PJL;MDL:Long model name;");
    char buf[16] = {};
    DWORD length = 0;
    UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(buf), sizeof buf,
                        reinterpret_cast<UINT_PTR>(&length), 0};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_GET_DEVICE_ID, m_handle, slots), 0u);
    EXPECT_EQ(length, sizeof buf);
    BYTE status = 0;
    UINT_PTR st[] = {reinterpret_cast<UINT_PTR>(&status)};
    // A failed status read comes out as 170, like a busy port. The queue is then empty, so the
    // second read succeeds with the fake's default status.
    queue(VZUBLPT_STATUS, -17);
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, m_handle, st), 170u);
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, m_handle, st), 0u);
    EXPECT_EQ(status, 0xD8);
}

} // namespace
