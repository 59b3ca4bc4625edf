// The legacy dispatcher on its real kind libraries: a PJL job through the spooler kind to a
// private cupsd queue whose device is the device simulator, beside the port dispatcher in the
// same process; the SNMP kind against a private snmpd; the parallel-port kind on the parallel
// port library's scripted stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "dvlink/dvlink.h"
#include "legacy-suite.h"
#include "platform/os/loader.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/snmpd-fixture.h"

namespace {

using namespace legacytest;
using namespace std::chrono_literals;

// The port dispatcher's entry and the codes of it used here (portaccess/portaccess.h declares
// its DeviceIO_IF with another result type than this dispatcher's, so it is not included).
using PortaccessCall = DWORD (*)(DWORD, HANDLE, UINT_PTR*);
// The first four are function codes; kPortaccessAuto is the open mode, which is passed in the
// handle argument.
constexpr DWORD kPortaccessOpen = 1, kPortaccessClose = 2, kPortaccessWrite = 8,
                kPortaccessRead = 9, kPortaccessAuto = 1;

// This is hrPrinterStatus of the Host Resources MIB for device index 1. SetUp has snmpd answer it
// with 3, which means idle.
constexpr const char* kPrinterStatusOid = "1.3.6.1.2.1.25.3.5.1.1.1";

// Frames the commands with the PJL exit sequence on both sides. The closing sequence follows
// directly, so each command must bring its own CR LF.
std::string job(const std::string& commands) {
    return "\x1b%-12345X@PJL\r\n" + commands + "\x1b%-12345X";
}

// Runs the simulator, a private snmpd and a private cupsd around one dispatcher on the real kind
// libraries. The members are built in the order declared and destroyed in reverse, so the
// dispatcher is released first and the suite folder last.
class LegacyMainRoad : public ::testing::Test {
protected:
    void SetUp() override {
        auto options = testsupport::SnmpdOptions::forDevice(device.state());
        // snmpd takes the simulator's address, so a port name that leads to the device leads to
        // its SNMP agent too.
        options.address = device.address();
        options.extra.push_back({kPrinterStatusOid, "integer", "3"});
        snmp = std::make_unique<testsupport::Snmpd>(options);
        // The agent listens on a port of its own, announced through this variable. The object is a
        // member so that the setting lasts beyond SetUp for the whole test.
        snmpPort =
            std::make_unique<EnvironmentValue>("VERIRID_SNMP_PORT", std::to_string(snmp->port()));
        cups.addRawQueue("Office", "socket://" + device.address());
        // LegacySuite has pointed CUPS_SERVER at a socket that does not exist, so without this
        // step the spooler kind would find no queue.
        cups.useForThisProcess();
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // the dispatcher again.
        ASSERT_TRUE(dvlink);
    }

    LegacySuite legacy{false};
    testsupport::Devsim device;
    testsupport::Cupsd cups;
    std::unique_ptr<testsupport::Snmpd> snmp;
    std::unique_ptr<EnvironmentValue> snmpPort;
    Dispatcher dvlink{"dvlink102.DLL"};
};

TEST_F(LegacyMainRoad, SpoolerKindDrivesTheSimulatedDevice) {
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_STANDARD, "Office", nullptr, &handle), 0) << cups.errorLog();
    DWORD written = 0;
    const std::string data = job("@PJL DEFAULT LEGACYLINK=ON\r\n@PJL ECHO legacy\r\n");
    // Success here means only that the spooler took the job. Printing goes on in the background,
    // hence the wait for the device below.
    ASSERT_EQ(dvlink.write(handle, data, &written, 5000), 0) << cups.errorLog();
    EXPECT_EQ(written, data.size());

    // The job holds two commands, DEFAULT and ECHO, so the wait is for two.
    const auto commands = device.waitForCommands(2, 60s);
    EXPECT_NE(commands.dump().find("DEFAULT LEGACYLINK=ON"), std::string::npos) << commands.dump();
    EXPECT_EQ(device.state()["menu"]["settings"]["LEGACYLINK"], "ON");

    char buffer[256];
    // The count starts at 9 so that the 0 expected below must have been written by the call.
    DWORD got = 9;
    EXPECT_EQ(dvlink.read(handle, buffer, sizeof buffer, &got, 100), 0);
    EXPECT_EQ(got, 0u) << "a spooler port gives nothing back";
    // Starting from 0 shows that the 0xD8 comes from the dispatcher.
    BYTE status = 0;
    EXPECT_EQ(dvlink.status(handle, &status), 0);
    EXPECT_EQ(status, 0xD8);
    EXPECT_EQ(dvlink.close(handle), 0);

    EXPECT_NE(dvlink.open(DVLINK_MODE_STANDARD, "Nobody", "FILE:", &handle), 0)
        << "no queue prints to the port";
}

// Sends one job through each dispatcher while both handles are open, to show that equal entry
// names in two libraries of one process do not get mixed up.
TEST_F(LegacyMainRoad, BothDispatchersWorkSideBySide) {
    platform::os::Module portaccess("PORTACCESS.DLL");
    auto portCall = portaccess.symbol<PortaccessCall>("DeviceIO_IF");
    ASSERT_TRUE(portCall);
    // This Module is a temporary that ends with the statement. The address is only compared, never
    // called.
    auto legacyCall = platform::os::Module("dvlink102.DLL").symbol<void*>("DeviceIO_IF");
    EXPECT_NE(reinterpret_cast<void*>(portCall), legacyCall) << "each library has its own entry";

    // The port dispatcher reaches the device over TCP and reads its answer ...
    HANDLE port = nullptr;
    // The same slot layout as in Dispatcher::open, written by hand because that class holds the
    // other entry type. The 0 leaves the port name out.
    UINT_PTR open[] = {slot("Office"), 0, slot(&port)};
    ASSERT_EQ(portCall(kPortaccessOpen, reinterpret_cast<HANDLE>(UINT_PTR{kPortaccessAuto}), open),
              0u);
    const std::string echo = job("@PJL ECHO portaccess\r\n");
    DWORD count = 0;
    UINT_PTR write[] = {slot(echo.data()), echo.size(), slot(&count), 5000};
    ASSERT_EQ(portCall(kPortaccessWrite, port, write), 0u);

    // ... while the legacy dispatcher sends its job through the spooler.
    HANDLE legacyHandle = nullptr;
    // The port dispatcher's handle stays open across this, so neither dispatcher has the process
    // to itself.
    ASSERT_EQ(dvlink.open(DVLINK_MODE_STANDARD, "Office", nullptr, &legacyHandle), 0);
    DWORD written = 0;
    ASSERT_EQ(dvlink.write(legacyHandle, job("@PJL DEFAULT SIDEBYSIDE=YES\r\n"), &written, 5000),
              0);

    std::string reply;
    char buffer[512];
    // The answer may arrive in pieces, so the text is gathered until the echo shows up or 30
    // seconds pass. Each read waits at most 1000 ms, which lets the loop look at the deadline
    // again.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (reply.find("ECHO portaccess") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        // Reset for each round, so a read that delivers nothing appends nothing.
        DWORD got = 0;
        UINT_PTR read[] = {slot(buffer), sizeof buffer, slot(&got), 1000};
        const DWORD result = portCall(kPortaccessRead, port, read);
        // Result 30 is accepted like 0 and the loop reads on; any other result ends the test.
        ASSERT_TRUE(result == 0 || result == 30) << result;
        reply.append(buffer, got);
    }
    EXPECT_NE(reply.find("@PJL ECHO portaccess"), std::string::npos) << reply;
    EXPECT_EQ(portCall(kPortaccessClose, port, nullptr), 0u);

    // Two commands are awaited, one from each job. The setting checked next comes from the spooled
    // one, which may arrive last.
    device.waitForCommands(2, 60s);
    EXPECT_EQ(device.state()["menu"]["settings"]["SIDEBYSIDE"], "YES");
    EXPECT_EQ(dvlink.close(legacyHandle), 0);
}

// Opens by port name alone, without a printer, so the automatic mode has to find the SNMP kind
// from the name.
TEST_F(LegacyMainRoad, SnmpKindReadsThePrinterStatus) {
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, device.portName().c_str(), &handle), 0);
    char buffer[8];
    DWORD got = 0;
    ASSERT_EQ(dvlink.read(handle, buffer, sizeof buffer, &got, 0), 0) << snmp->log();
    // The status comes back as a binary DWORD, not as text, so exactly 4 of the 8 bytes are used.
    // The copy below avoids reading a char buffer through a DWORD pointer.
    ASSERT_EQ(got, 4u);
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof value);
    EXPECT_EQ(value, 3u) << "idle";
    EXPECT_EQ(dvlink.close(handle), 0);
}

// The parallel port library's scripted stand-in, wherever the build put it.
std::filesystem::path parallelStandIn() {
    // The module folder is tried before the built suite. If neither holds the file the path is
    // empty, which the caller checks.
    for (const auto& dir :
         {testsupport::TempSuite::moduleDir(), testsupport::TempSuite::builtSuiteDir()})
        if (std::filesystem::exists(dir / "libruvuzevafake.so"))
            return dir / "libruvuzevafake.so";
    return {};
}

TEST(LegacyParallelPort, KindLibraryDrivesTheParallelPortLibrary) {
    LegacySuite legacy(false);
    const auto standIn = parallelStandIn();
    ASSERT_FALSE(standIn.empty());
    legacy.suite().link("libruvuzeva.so", standIn);
    platform::os::Module driver("RUVUZEVA.DLL");
    auto reset = driver.symbol<void (*)()>("FakeLpt_Reset");
    auto openMode = driver.symbol<DWORD (*)(DWORD)>("FakeLpt_OpenMode");
    auto writtenBytes = driver.symbol<DWORD (*)(char*, DWORD)>("FakeLpt_Written");
    auto setStatus = driver.symbol<void (*)(BYTE)>("FakeLpt_SetStatus");
    ASSERT_TRUE(reset && openMode && writtenBytes && setStatus);
    reset();
    setStatus(0xD8);

    Dispatcher dvlink("dvlink102.DLL");
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", &handle), 0);
    // The argument picks the first recorded open. Neither a printer nor a parameter block was
    // given, so 3 is the mode this build uses by default.
    EXPECT_EQ(openMode(0), 3u) << "the transfer mode reaches the driver";
    DWORD written = 0;
    ASSERT_EQ(dvlink.write(handle, "@PJL\r\n", &written, 1000), 0);
    char out[16];
    // "@PJL" and CR LF make 6 bytes; the buffer of 16 leaves room for surplus bytes to show up in
    // the count.
    ASSERT_EQ(writtenBytes(out, sizeof out), 6u);
    EXPECT_EQ(std::string(out, 6), "@PJL\r\n");
    BYTE status = 0;
    EXPECT_EQ(dvlink.status(handle, &status), 0);
    EXPECT_EQ(status, 0xD8);
    EXPECT_EQ(dvlink.close(handle), 0);
}

// Both ways to reach such a kind are tried, an explicit mode and a port name. Each must report the
// missing library and leave the handle null.
TEST(LegacyKinds, KindsWithoutALinuxLibraryFailTheirOpen) {
    LegacySuite legacy(false);
    Dispatcher dvlink("dvlink102.DLL");
    ASSERT_TRUE(dvlink);
    HANDLE handle = nullptr;
    EXPECT_EQ(dvlink.open(8, nullptr, "LPT1:", &handle), DVLINK_LIBRARY_MISSING) << "MFP kit";
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPTUSB1", &handle), DVLINK_LIBRARY_MISSING)
        << "USB-to-parallel adapter";
    EXPECT_EQ(handle, nullptr);
}

} // namespace
