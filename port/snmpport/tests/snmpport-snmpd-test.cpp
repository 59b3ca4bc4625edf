// The SNMP access library through the suite's SNMP client against a private snmpd on a
// loopback address, over SNMPv1 and SNMPv2c.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/loader.h"
#include "porttest/temp-suite.h"
#include "snmpport/snmpport.h"
#include "testsupport/snmpd-fixture.h"
#include "zuvozuri/zuvozuri.h"

namespace {

using porttest::TempSuite;

// Runs both tests once with SNMPv1 and once with SNMPv2c, from library through client to a real
// agent. SetUp starts the agent with known objects, gives the client the agent's port through the
// environment and the version through its settings, and only then opens the device. The tests read
// back what SetUp planted, and TearDown closes the handle before the members are destroyed, so the
// agent is still there at the close.
class snmpport_snmpd : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        testsupport::SnmpdOptions o;
        o.deviceId = "MFG:Veririd;CMD:PJL;MDL:Arvel MFP 4200;CLS:PRINTER;DES:Veririd Arvel;";
        o.ready = "FALSE";
        o.statusTable = {40021, 10003, 41101, 10001, 30017, 46002};
        agent = std::make_unique<testsupport::Snmpd>(o);
        ::setenv("VERIRID_SNMP_PORT", std::to_string(agent->port()).c_str(), 1);
        // The library's calls take no SNMP version, so the test parameter reaches the client
        // through this file, as Version=1 or Version=2.
        suite.writeFile("zuvozuri.ini",
                        "[SNMP]\nCommunity=public\nVersion=" + std::to_string(GetParam()) + "\n");
        ASSERT_TRUE(module) << platform::os::moduleLoadError();
        ASSERT_EQ(call<DWORD (*)(HANDLE*, const char*, const char*)>("SNMP_OpenDevice")(
                      &handle, nullptr, agent->address().c_str()),
                  0u);
    }
    void TearDown() override {
        // The handle is still null when an assertion ended SetUp before the open, and TearDown
        // runs even then.
        if (handle) {
            EXPECT_EQ(call<DWORD (*)(HANDLE)>("SNMP_CloseDevice")(handle), 0u);
        }
    }
    // F must spell the export's exact signature: the lookup goes by name alone and nothing checks
    // the type.
    template <typename F> F call(const char* name) {
        F f = module.symbol<F>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }

    TempSuite suite;
    std::unique_ptr<testsupport::Snmpd> agent;
    platform::os::Module module{"SNMPPORT.DLL"};
    HANDLE handle = nullptr;
};

TEST_P(snmpport_snmpd, DeviceIdOnlineAndStatusTable) {
    char id[256];
    DWORD length = 0;
    ASSERT_EQ(call<DWORD (*)(HANDLE, char*, int, DWORD*)>("SNMP_GetDeviceID")(handle, id, sizeof id,
                                                                              &length),
              0u);
    EXPECT_STREQ(id, "MFG:Veririd;CMD:PJL;MDL:Arvel MFP 4200;CLS:PRINTER;DES:Veririd Arvel;");

    DWORD status = 0, online = 9;
    ASSERT_EQ(
        call<DWORD (*)(HANDLE, DWORD*, DWORD*)>("SNMP_GetPrinterStatus")(handle, &status, &online),
        0u);
    EXPECT_EQ(status, 40021u);
    EXPECT_EQ(online, 0u);

    // The walk ends where the table ends, under either version.
    DWORD values[5];
    DWORD returned = 0;
    EXPECT_EQ(call<DWORD (*)(HANDLE, DWORD*, DWORD, DWORD*)>("SNMP_GetAllPrinterStatus")(
                  handle, values, 5, &returned),
              0u);
    // Five slots give four codes, since the last one holds the closing 0: 40021, 10003, 41101 and
    // 10001 come back, 30017 and 46002 do not.
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(values[0], 40021u);
    EXPECT_EQ(values[3], 10001u);
    EXPECT_EQ(values[4], 0u);
}

TEST_P(snmpport_snmpd, ReadWriteAndNext) {
    auto read = call<DWORD (*)(HANDLE, const char*, int*, void*, DWORD, DWORD*)>("SNMP_ReadData");
    auto write = call<DWORD (*)(HANDLE, const char*, int, const void*, DWORD)>("SNMP_WriteData");
    char buffer[256];
    DWORD length = 0;
    int type = 0;
    ASSERT_EQ(read(handle, "1.3.6.1.2.1.1.5.0", &type, buffer, sizeof buffer, &length), 0u);
    EXPECT_EQ(std::string(buffer, length), "OFFICEMFP");
    EXPECT_EQ(type, SNMP_TYPE_OCTET_STRING);
    EXPECT_EQ(read(handle, "1.3.6.1.4.1.99999.7.7.7.0", &type, buffer, sizeof buffer, &length),
              1343u)
        << "a missing object";

    // The ready flag is writable with the write community only: the client's read community
    // is refused.
    const std::string ready = std::string(testsupport::kEnterpriseArc) + ".1.1.1.1.2.30.0";
    // Any error passes, because the two protocol versions can report a refused write with
    // different error-status values.
    EXPECT_NE(write(handle, ready.c_str(), SNMP_TYPE_OCTET_STRING, "TRUE", 4), 0u);

    // The OID is input and output: the column without its instance goes in, and the next object's
    // OID, ending in .0, replaces it.
    char oid[128] = "1.3.6.1.2.1.1.4";
    ASSERT_EQ(
        call<DWORD (*)(HANDLE, char*, DWORD, int*, void*, DWORD, DWORD*)>("SNMP_ReadDataNext")(
            handle, oid, sizeof oid, &type, buffer, sizeof buffer, &length),
        0u);
    EXPECT_STREQ(oid, "1.3.6.1.2.1.1.4.0");
}

INSTANTIATE_TEST_SUITE_P(, snmpport_snmpd, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 1 ? std::string("V1") : std::string("V2c");
                         });

} // namespace
