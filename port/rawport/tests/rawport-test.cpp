// The TCP 9100 kind against scripted stand-ins for the direct-IP library and the SNMP client:
// the address, the connect, one-step writes and reads, the background transfer and the status.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fake-peers/fake-peers.h"
#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "portsupport/global-memory.h"
#include "porttest/temp-suite.h"
#include "rawport/rawport.h"

namespace {

using porttest::TempSuite;
namespace gmem = portsupport::gmem;

// Both module names lead to the same library, so one FakePeersState scripts and records the
// direct-IP calls and the SNMP calls of a test.
std::string settingsWithFakePeers() {
    std::string s = TempSuite::shippedSettings();
    s = TempSuite::withSetting(s, "DLLFileName", "MODULE_PT9100_DLL", "RAWPORTFAKEPEERS.DLL");
    return TempSuite::withSetting(s, "DLLFileName", "MODULE_QORSNMP_DLL", "RAWPORTFAKEPEERS.DLL");
}

// The handle kept here belongs to the fixture: TearDown closes it when it is not null. A test that
// closes this handle itself must set it back to null, or it would be closed a second time.
class RawPort : public ::testing::Test {
protected:
    void SetUp() override {
        // The module is loaded here because the suite member, which supplies the library, is
        // complete by then. If the load fails, the assertion ends SetUp and the test body does not
        // run.
        peers = platform::os::Module("RAWPORTFAKEPEERS.DLL");
        ASSERT_TRUE(peers);
        // The state lives in the library and not in the fixture, so it is cleared for each test.
        // Otherwise counters and scripts of an earlier test could carry over.
        state = peers.symbol<PFN_FakePeers_State>("FakePeers_State")();
        *state = FakePeersState{};
        // A cleared state means no connect report and a synchronous write that was not sent. These
        // values make the connect and the write succeed unless a test overrides them.
        state->connectStatus = 3;
        state->syncWriteResult = 2;
        state->snmpAnswer = true;
        P9100_SetDevIniFileName("");
    }
    void TearDown() override {
        if (handle)
            P9100_CloseDevice(handle);
    }
    // The result is checked with EXPECT because the ASSERT macros need a function that returns
    // void. The handle is stored in the fixture, so TearDown closes it.
    HANDLE openByAddress(const char* port = "IP_127.11.12.13") {
        EXPECT_EQ(P9100_OpenDevice(&handle, nullptr, port), 0u);
        return handle;
    }
    // Waits (real time, bounded) until a transfer check reports the end.
    DWORD waitForTransferEnd(DWORD& done) {
        DWORD st = 0;
        // 400 checks with 5 ms between them give a transfer about two seconds. When that runs out
        // the result is still 0, which the callers notice because they expect 1. The loop must
        // stop at the first non-zero state, since a further check after the end returns 87.
        for (int i = 0; i < 400 && st == 0; ++i) {
            EXPECT_EQ(P9100_TransferCheck(handle, &st, &done), 0u);
            if (st == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return st;
    }

    // Members are built in this order and destroyed in reverse, so peers lets go of its module
    // before the suite that supplies it goes away.
    TempSuite suite{settingsWithFakePeers(), {"rawportfakepeers"}};
    platform::os::Module peers;
    FakePeersState* state = nullptr;
    HANDLE handle = nullptr;
};

// The IP_ prefix is optional and may be in either case. Each accepted name opens and closes a
// handle of its own, so nothing is left for TearDown.
TEST_F(RawPort, AddressFromThePortName) {
    for (const char* port : {"127.11.12.13", "IP_127.11.12.13", "ip_127.11.12.13"}) {
        HANDLE h = nullptr;
        ASSERT_EQ(P9100_OpenDevice(&h, nullptr, port), 0u) << port;
        EXPECT_EQ(P9100_CloseDevice(h), 0u);
    }
    HANDLE h = nullptr;
    // Refused are an empty name, a name with no address in it, and addresses of three or five
    // parts instead of four.
    for (const char* port : {"", "USB001", "IP_127.1.2", "127.1.2.3.4"})
        EXPECT_EQ(P9100_OpenDevice(&h, nullptr, port), 87u) << port;
    EXPECT_EQ(P9100_OpenDevice(&h, nullptr, nullptr), 87u);
    // A printer whose port gives no address fails even when the port argument holds one.
    EXPECT_EQ(P9100_OpenDevice(&h, "NoSuchQueue", "127.11.12.13"), 87u);
    // Only the three accepted names reached the library; each refusal above has to come before any
    // connection is opened.
    EXPECT_EQ(state->openCalls, 3);
}

// A port name with another TCP port than 9100 connects to that port; SNMP asks the address.
TEST_F(RawPort, TcpPortOfThePortNameGoesToTheConnection) {
    // The status request in the loop needs a value to succeed; with none, the reply would count as
    // an error.
    state->snmpValue = "TRUE";
    for (const char* port : {"IP_127.11.12.13:9101", "127.11.12.13:9101"}) {
        HANDLE h = nullptr;
        ASSERT_EQ(P9100_OpenDevice(&h, nullptr, port), 0u) << port;
        EXPECT_STREQ(state->openAddress, "127.11.12.13:9101") << port;
        BYTE status = 0;
        UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(&status)};
        EXPECT_EQ(PORT9100_IO_IF(12, h, slots), 0u);
        EXPECT_STREQ(state->snmpAddress, "127.11.12.13");
        EXPECT_EQ(P9100_CloseDevice(h), 0u);
    }
    HANDLE h = nullptr;
    // Port 0, a port above 65535 and an empty port after the colon each refuse the whole name;
    // none of them falls back to 9100.
    for (const char* port : {"IP_127.11.12.13:0", "IP_127.11.12.13:99999", "IP_127.11.12.13:"})
        EXPECT_EQ(P9100_OpenDevice(&h, nullptr, port), 87u) << port;
}

TEST_F(RawPort, FailedConnectClosesTheConnection) {
    state->connectStatus = -12;
    HANDLE h = nullptr;
    EXPECT_EQ(P9100_OpenDevice(&h, nullptr, "IP_127.11.12.13"), 110u);
    // The caller gets no handle to close, so the one close counted below must come from the
    // failing open itself.
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(state->closeCalls, 1) << "the library keeps no connection for the address";
}

TEST_F(RawPort, UnreportedConnectEndsWithinItsBound) {
    // The injected clock counts the time slept, so a bound of 60000 ms can be checked without
    // waiting a real minute.
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);
    state->connectStatus = 0;
    HANDLE h = nullptr;
    EXPECT_EQ(P9100_OpenDevice(&h, nullptr, "IP_127.11.12.13"), 110u);
    EXPECT_GE(clock.sleptMs(), 60000u);
    // An open that gives up without any report must still close what it opened, just as after a
    // reported failure.
    EXPECT_EQ(state->closeCalls, 1);
}

TEST_F(RawPort, OneStepWritesAndReads) {
    openByAddress();
    DWORD count = 0;
    EXPECT_EQ(P9100_WriteData(handle, "abc", 3, &count, 0), 0u);
    EXPECT_EQ(count, 3u);
    state->syncWriteResult = 0;
    EXPECT_EQ(P9100_WriteData(handle, "abc", 3, &count, 0), 88u) << "not sent in one step";

    char buffer[8];
    EXPECT_EQ(P9100_ReadData(handle, buffer, sizeof buffer, &count, 0), 0u);
    EXPECT_EQ(count, 0u) << "nothing pending";
    state->readData = "@PJL";
    state->readLength = 4;
    EXPECT_EQ(P9100_ReadData(handle, buffer, sizeof buffer, &count, 0), 0u);
    EXPECT_EQ(count, 4u);
    // The same four bytes fitted the 8-byte buffer above. Here they fill the buffer exactly, and
    // the read returns 30 instead of 0.
    EXPECT_EQ(P9100_ReadData(handle, buffer, 4, &count, 0), 30u) << "a filled buffer";
}

// Progress reports carry a cancel word, which the report routine sets to go on; the failed
// completion report carries none and still ends the transfer.
TEST_F(RawPort, BackgroundTransferEndsOnAFailedCompletion) {
    openByAddress();
    state->reports[0] = {0, 100, true};
    state->reports[1] = {-7, 100, false};
    state->reportCount = 2;
    // The transfer check is expected to hand this count back as done, also when the transfer
    // failed.
    state->progress = 100;
    HANDLE memory = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, 1000);
    ASSERT_EQ(P9100_TransferData(handle, memory, 0, 1000, 5000), 0u);
    DWORD st = 0, done = 0;
    ASSERT_EQ(P9100_TransferCheck(handle, &st, &done), 0u);
    EXPECT_EQ(st, 0u) << "running right after the start";
    DWORD written = 0;
    EXPECT_EQ(P9100_WriteData(handle, "x", 1, &written, 0), 87u) << "refused while one runs";
    // State 1 means ended, not succeeded: this transfer ends with status -7 and the one in
    // BackgroundTransferCompletes with 2, and both give 1.
    EXPECT_EQ(waitForTransferEnd(done), 1u);
    EXPECT_EQ(done, 100u);
    EXPECT_EQ(state->cancelWords[0], 0) << "the progress report was told to go on";
    EXPECT_EQ(gmem::globalFlags(memory), 0u) << "the memory is unlocked again";
    EXPECT_EQ(P9100_TransferCheck(handle, &st, &done), 87u) << "the record is gone";
    gmem::globalFree(memory);
}

TEST_F(RawPort, BackgroundTransferCompletes) {
    openByAddress();
    state->reports[0] = {2, 64, false};
    state->reportCount = 1;
    HANDLE memory = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, 128);
    // Offset 64 plus length 64 ends exactly at the 128 bytes of the block, which is allowed. The
    // later call asks for 100 + 64 = 164 bytes and is refused.
    ASSERT_EQ(P9100_TransferData(handle, memory, 64, 64, 5000), 0u);
    DWORD done = 0;
    EXPECT_EQ(waitForTransferEnd(done), 1u);
    EXPECT_EQ(done, 64u);
    EXPECT_EQ(P9100_TransferData(handle, memory, 100, 64, 5000), 87u) << "past the block";
    gmem::globalFree(memory);
}

TEST_F(RawPort, CloseCancelsARunningTransfer) {
    openByAddress();
    state->reports[0] = {0, 10, true};
    state->reportCount = 1;
    // No completion report is scripted, so without a cancel the worker would go on waiting.
    state->holdAfterReports = true;
    HANDLE memory = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, 100);
    ASSERT_EQ(P9100_TransferData(handle, memory, 0, 100, 60000), 0u);
    // The pause lets the worker start and play its progress report, so the close meets a transfer
    // that is already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(P9100_CloseDevice(handle), 0u);
    handle = nullptr;
    EXPECT_GE(state->cancelCalls, 1);
    EXPECT_EQ(state->closeCalls, 1);
    // The flags are read straight after the close with no wait in between, so the lock must
    // already be released when the close returns.
    EXPECT_EQ(gmem::globalFlags(memory), 0u);
    gmem::globalFree(memory);
}

// A close that comes before the transfer thread has begun sending still cancels the transfer
// and waits for the thread, which reads the record and holds the memory locked until it ends.
TEST_F(RawPort, CloseRightAfterTheStartWaitsForTheTransferThread) {
    openByAddress();
    // The write call itself takes 200 ms to return, so the close below arrives while the transfer
    // thread is still inside it.
    state->asyncWriteDelayMs = 200;
    state->holdAfterReports = true;
    HANDLE memory = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, 100);
    ASSERT_EQ(P9100_TransferData(handle, memory, 0, 100, 60000), 0u);
    EXPECT_EQ(P9100_CloseDevice(handle), 0u);
    handle = nullptr;
    EXPECT_EQ(gmem::globalFlags(memory), 0u) << "the thread has ended and unlocked the memory";
    EXPECT_GE(state->cancelCalls, 1);
    EXPECT_EQ(state->closeCalls, 1);
    gmem::globalFree(memory);
}

TEST_F(RawPort, StatusByteAndDeviceIdOverSnmp) {
    openByAddress();
    BYTE status = 0;
    UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(&status)};
    state->snmpValue = "FALSE";
    ASSERT_EQ(PORT9100_IO_IF(12, handle, slots), 0u);
    EXPECT_EQ(status, 0x48);
    state->snmpValue = "TRUE";
    ASSERT_EQ(PORT9100_IO_IF(12, handle, slots), 0u);
    EXPECT_EQ(status, 0xD8);

    // A reply without the ready state is an error, not a success with an unset byte.
    status = 0x11;
    // The byte was preset to 0x11, which neither ready text produces, so a write to it on the
    // error path would show.
    state->snmpValue = nullptr;
    EXPECT_NE(PORT9100_IO_IF(12, handle, slots), 0u);
    EXPECT_EQ(status, 0x11);
    state->snmpAnswer = false;
    EXPECT_EQ(PORT9100_IO_IF(12, handle, slots), 1460u);
    state->snmpAnswer = true;
    state->snmpValue = "TRUE";
    // Error status 2 is noSuchName in SNMP. It must win over the value "TRUE" that the same reply
    // carries.
    state->snmpErrorStatus = 2;
    EXPECT_EQ(PORT9100_IO_IF(12, handle, slots), 1343u);
    state->snmpErrorStatus = 0;

    char id[64];
    DWORD length = 0;
    state->snmpValue = "MFG:Veririd;MDL:Arvel;";
    ASSERT_EQ(P9100_GetDeviceID(handle, id, sizeof id, &length, 0), 0u);
    EXPECT_STREQ(id, "MFG:Veririd;MDL:Arvel;");
    // The length leaves out the NUL: 12 characters up to the first semicolon and 10 after it make
    // 22.
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(P9100_GetDeviceID(handle, id, 10, &length, 0), 1167u) << "too long for the buffer";
    state->snmpValue = nullptr;
    // A reply without a value gives the same 1167 as an ID that is too long, so the code alone
    // does not tell the two apart.
    EXPECT_EQ(P9100_GetDeviceID(handle, id, sizeof id, &length, 0), 1167u);
}

TEST_F(RawPort, EntryCodesAndHandles) {
    openByAddress();
    DWORD caps = 0;
    UINT_PTR capSlots[] = {reinterpret_cast<UINT_PTR>(&caps)};
    // Entry 9 fills its slot although it returns 50, so the value has to be checked apart from the
    // result.
    EXPECT_EQ(PORT9100_IO_IF(9, handle, capSlots), 50u);
    EXPECT_EQ(caps, 1u);
    EXPECT_EQ(PORT9100_IO_IF(11, handle, nullptr), 50u);
    EXPECT_EQ(PORT9100_IO_IF(77, handle, capSlots), 87u);
    // The old handle value is kept to show that, once closed, it is refused with 6 by the entry
    // function and by a second close.
    HANDLE closed = handle;
    EXPECT_EQ(P9100_CloseDevice(handle), 0u);
    handle = nullptr;
    EXPECT_EQ(PORT9100_IO_IF(9, closed, capSlots), 6u);
    EXPECT_EQ(P9100_CloseDevice(closed), 6u);
}

} // namespace
