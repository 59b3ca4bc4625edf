// The SNMP access library asks the network once per wait, not at every poll of a reply: a
// request whose answer never comes waits its whole time-out (on an injected clock) and checks the
// network before its post and once more at its end, to tell a network that went away (65) from a
// device that did not answer (1460). A program of its own, so that snmpport
// binds the counting support library of this test.
#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "porttest/temp-suite.h"
#include "snmpport/snmpport.h"

TEST(SnmpPortWait, AsksTheNetworkOncePerWait) {
    porttest::TempSuite suite("[DLLFileName]\nMODULE_COMLIB_DLL=PORTSUPPORTFAKE.DLL\n",
                              {"portsupportfake"});
    // The support library sets no module names: the default one finds the stand-in client.
    suite.addModule("fakesnmpclient", "libzuvozuri.so");
    platform::os::Module support("PORTSUPPORTFAKE.DLL");
    auto networkChecks = support.symbol<int (*)()>("FakeSupport_NetworkChecks");
    auto networkUpFor = support.symbol<void (*)(int)>("FakeSupport_NetworkUpFor");
    platform::os::Module client("ZUVOZURI.DLL");
    auto reset = client.symbol<void (*)()>("FakeSnmp_Reset");
    auto behave = client.symbol<void (*)(int32_t, int32_t)>("FakeSnmp_SetBehaviour");
    platform::os::Module port("SNMPPORT.DLL");
    auto open = port.symbol<DWORD (*)(HANDLE*, const char*, const char*)>("SNMP_OpenDevice");
    auto close = port.symbol<DWORD (*)(HANDLE)>("SNMP_CloseDevice");
    auto read =
        port.symbol<DWORD (*)(HANDLE, const char*, int*, void*, DWORD, DWORD*)>("SNMP_ReadData");
    ASSERT_TRUE(networkChecks && networkUpFor && reset && behave && open && close && read)
        << platform::os::moduleLoadError();
    reset();
    constexpr int32_t kNoReply = 3;
    behave(kNoReply, 0);

    HANDLE handle = nullptr;
    ASSERT_EQ(open(&handle, nullptr, "127.0.0.61"), 0u);
    networkChecks();
    {
        platform::os::ManualClock clock;
        platform::os::ScopedClock scoped(clock);
        char buffer[64];
        DWORD length = 0;
        int type = 0;
        EXPECT_EQ(read(handle, "1.3.6.1.2.1.1.1.0", &type, buffer, sizeof buffer, &length), 1460u);
        EXPECT_GE(clock.sleptMs(), 15000u) << "the whole wait";
        EXPECT_LE(networkChecks(), 2) << "not one check per poll";

        // A network that went away during the wait is told from a device that did not answer.
        networkUpFor(1);
        EXPECT_EQ(read(handle, "1.3.6.1.2.1.1.1.0", &type, buffer, sizeof buffer, &length), 65u);
        networkUpFor(-1);
    }
    EXPECT_EQ(close(handle), 0u);
}
