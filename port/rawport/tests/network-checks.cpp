// The status request of the TCP 9100 kind asks the network once per wait, not at every poll of
// its reply: a request whose answer never comes waits its whole time-out (on an injected clock)
// and checks the network before the operation, before its post and once more at its end. A
// program of its own, so that rawport binds the counting support library of this test.
#include <gtest/gtest.h>

#include "fake-peers/fake-peers.h"
#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "porttest/temp-suite.h"
#include "rawport/rawport.h"

TEST(RawPortSnmpWait, AsksTheNetworkOncePerWait) {
    porttest::TempSuite suite("[DLLFileName]\nMODULE_COMLIB_DLL=PORTSUPPORTFAKE.DLL\n",
                              {"portsupportfake"});
    // The support library sets no module names: the default ones find the stand-ins.
    suite.addModule("rawportfakepeers", "libzorvik.so");
    suite.addModule("rawportfakepeers", "libzuvozuri.so");
    platform::os::Module support("PORTSUPPORTFAKE.DLL");
    auto networkChecks = support.symbol<int (*)()>("FakeSupport_NetworkChecks");
    platform::os::Module peers("ZORVIK.DLL");
    ASSERT_TRUE(networkChecks && peers) << platform::os::moduleLoadError();
    FakePeersState* state = peers.symbol<PFN_FakePeers_State>("FakePeers_State")();
    *state = FakePeersState{};
    state->connectStatus = 3;
    state->snmpAnswer = true;
    state->snmpOid = "1.9.9.9"; // every reply names another object: the answer never comes
    state->snmpValue = "TRUE";

    HANDLE handle = nullptr;
    ASSERT_EQ(P9100_OpenDevice(&handle, nullptr, "127.0.0.62"), 0u);
    networkChecks();
    {
        platform::os::ManualClock clock;
        platform::os::ScopedClock scoped(clock);
        BYTE status = 0;
        UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(&status)};
        EXPECT_EQ(PORT9100_IO_IF(12, handle, slots), 1460u);
        EXPECT_GE(clock.sleptMs(), 15000u) << "the whole wait";
        EXPECT_LE(networkChecks(), 3) << "not one check per poll";
    }
    EXPECT_EQ(state->snmpPosts, 1);
    EXPECT_EQ(P9100_CloseDevice(handle), 0u);
}
