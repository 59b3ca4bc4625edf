// The SNMP access library against a stand-in client whose replies the tests script: the
// request and its wait, the reply mapping, the reading steps, and handles that outlive each
// other's close and late replies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "portsupport/global-memory.h"
#include "porttest/temp-suite.h"
#include "snmpport/snmpport.h"
#include "testsupport/cupsd-fixture.h"
#include "zuvozuri/zuvozuri.h"

namespace {

using namespace std::chrono_literals;
using porttest::TempSuite;

// Drives the access library with a scripted client in place of the real one, so replies, errors
// and delays can be chosen by the test. A test sets objects and a behaviour in the fake, calls the
// library through exported functions looked up by name, then checks the result and, where it
// matters, the message the fake was last handed. The script belongs to the fake library and is
// shared by all handles, so SetUp resets it before it opens the handle that most tests use.
// Expected results are Windows error numbers, such as 1460 for a time-out and 1343 for a missing
// object. Waits that would run out in real time are run on a manual clock.
constexpr const char* kArc = "1.3.6.1.4.1.99999";
constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.11.2.3.9.1.1.7.0";
const std::string kOnlineOid = std::string(kArc) + ".1.1.1.1.2.30.0";
// Rows count from 1, so statusOid(1) is the table's first entry and ends in .3.1.2.1.
std::string statusOid(int n) {
    return std::string(kArc) + ".1.3.1.1.8.3.1.2." + std::to_string(n);
}

// These go to FakeSnmp_SetBehaviour as bare numbers, so their order matters: kNoReply has to stay
// 3, the number network-checks.cpp passes to the same function.
enum Behaviour {
    kNormal,
    kWrongObjectFirst,
    kWrongObjectOnly,
    kNoReply,
    kNullReply,
    kErrorStatus,
    kPostAnswer
};

// Keeps a library loaded together with the lookup of its functions; pointers from get are good
// while this object lives.
struct Api {
    explicit Api(const char* name) : module(name) {}
    platform::os::Module module;
    // A missing export is reported by name and comes back as null; the expectation does not stop
    // the caller.
    template <typename F> F get(const char* name) {
        F f = module.symbol<F>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }
};

// Holds one open handle on the library and the pointers to both libraries' exports. The tests
// reach the fake's script and the library's calls through these members, and each test gets a new
// fixture.
class snmpport_fake : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(port.module) << platform::os::moduleLoadError();
        ASSERT_TRUE(fake.module) << platform::os::moduleLoadError();
        open = port.get<DWORD (*)(HANDLE*, const char*, const char*)>("SNMP_OpenDevice");
        close = port.get<DWORD (*)(HANDLE)>("SNMP_CloseDevice");
        write = port.get<DWORD (*)(HANDLE, const char*, int, const void*, DWORD)>("SNMP_WriteData");
        read =
            port.get<DWORD (*)(HANDLE, const char*, int*, void*, DWORD, DWORD*)>("SNMP_ReadData");
        readNext = port.get<DWORD (*)(HANDLE, char*, DWORD, int*, void*, DWORD, DWORD*)>(
            "SNMP_ReadDataNext");
        deviceId = port.get<DWORD (*)(HANDLE, char*, int, DWORD*)>("SNMP_GetDeviceID");
        online = port.get<DWORD (*)(HANDLE, DWORD*)>("SNMP_GetOnlineStatus");
        printerStatus = port.get<DWORD (*)(HANDLE, DWORD*, DWORD*)>("SNMP_GetPrinterStatus");
        allStatus = port.get<DWORD (*)(HANDLE, DWORD*, DWORD, DWORD*)>("SNMP_GetAllPrinterStatus");
        reset = fake.get<void (*)()>("FakeSnmp_Reset");
        setObject = fake.get<void (*)(const char*, int32_t, const char*)>("FakeSnmp_SetObject");
        behave = fake.get<void (*)(int32_t, int32_t)>("FakeSnmp_SetBehaviour");
        version2 = fake.get<void (*)(int32_t)>("FakeSnmp_SetVersion2");
        delay = fake.get<void (*)(int32_t)>("FakeSnmp_SetDelay");
        counters = fake.get<void (*)(int32_t*)>("FakeSnmp_Counters");
        lastMessage = fake.get<void (*)(SNMP_MESSAGE*, char*, char*, int32_t*, char*, int32_t)>(
            "FakeSnmp_LastMessage");
        waitIdle = fake.get<int32_t (*)(int32_t)>("FakeSnmp_WaitIdle");
        // The objects live in the fake and not in the fixture, so they are emptied before the
        // open; PrinterStatus, for one, relies on starting with no object at all.
        reset();
        ASSERT_EQ(open(&handle, nullptr, "127.0.0.44"), 0u);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        // Null when SetUp stopped early, or when a test closed the handle itself and cleared it.
        if (handle)
            close(handle);
    }
    // A running count, so a caller takes it before and after the calls it measures and compares
    // the two.
    int32_t posts() {
        int32_t c[4];
        counters(c);
        return c[0];
    }
    // Gives the value as text, or the error in angle brackets: a missing object reads as "<1343>",
    // so a failed comparison shows the code. The text is cut by the returned length and does not
    // depend on a closing NUL.
    std::string readText(const std::string& oid, DWORD* result = nullptr) {
        char buffer[256];
        DWORD length = 99;
        int type = -1;
        const DWORD r = read(handle, oid.c_str(), &type, buffer, sizeof buffer, &length);
        if (result)
            *result = r;
        return r == 0 ? std::string(buffer, length) : "<" + std::to_string(r) + ">";
    }

    // The shipped settings with one entry changed: the library is told to load the fake as its
    // SNMP client.
    TempSuite suite{TempSuite::withSetting(TempSuite::shippedSettings(), "DLLFileName",
                                           "MODULE_QORSNMP_DLL", "FAKESNMPCLIENT.DLL"),
                    {"fakesnmpclient"}};
    // Declared after the suite, so settings and fake are in place when the library loads, and
    // still there when it is unloaded, as members are destroyed in reverse order.
    Api port{"SNMPPORT.DLL"};
    // This has to be the same loaded copy the library calls, or the objects set here would not
    // show up in its replies.
    Api fake{"FAKESNMPCLIENT.DLL"};
    HANDLE handle = nullptr;
    DWORD (*open)(HANDLE*, const char*, const char*) = nullptr;
    DWORD (*close)(HANDLE) = nullptr;
    DWORD (*write)(HANDLE, const char*, int, const void*, DWORD) = nullptr;
    DWORD (*read)(HANDLE, const char*, int*, void*, DWORD, DWORD*) = nullptr;
    DWORD (*readNext)(HANDLE, char*, DWORD, int*, void*, DWORD, DWORD*) = nullptr;
    DWORD (*deviceId)(HANDLE, char*, int, DWORD*) = nullptr;
    DWORD (*online)(HANDLE, DWORD*) = nullptr;
    DWORD (*printerStatus)(HANDLE, DWORD*, DWORD*) = nullptr;
    DWORD (*allStatus)(HANDLE, DWORD*, DWORD, DWORD*) = nullptr;
    void (*reset)() = nullptr;
    void (*setObject)(const char*, int32_t, const char*) = nullptr;
    void (*behave)(int32_t, int32_t) = nullptr;
    void (*version2)(int32_t) = nullptr;
    void (*delay)(int32_t) = nullptr;
    void (*counters)(int32_t*) = nullptr;
    void (*lastMessage)(SNMP_MESSAGE*, char*, char*, int32_t*, char*, int32_t) = nullptr;
    // Filled by lastMessage, which takes a single size for its buffers; address, OID and value are
    // therefore all 128 bytes.
    char lastAddress[128] = {};
    int32_t (*waitIdle)(int32_t) = nullptr;
};

TEST_F(snmpport_fake, OpenArguments) {
    // Starts as a non-null value, so the null below proves that a failed open clears the output.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(open(&h, nullptr, nullptr), 87u);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(open(&h, "", "1.2.3"), 87u);
    // An unknown queue alone is no error, as OpenByPrinterName shows; this fails because the
    // address text it falls back to is no address either.
    EXPECT_EQ(open(&h, "NoSuchQueue", "not-an-address"), 87u);
    EXPECT_EQ(open(nullptr, nullptr, "127.0.0.44"), 87u);
    // A freed handle is told apart from a live one.
    ASSERT_EQ(open(&h, nullptr, "127.0.0.45"), 0u);
    EXPECT_EQ(close(h), 0u);
    DWORD flag = 7;
    // 6 is the invalid-handle error, and the second close below gets it too instead of freeing
    // twice.
    EXPECT_EQ(online(h, &flag), 6u);
    EXPECT_EQ(flag, 0u) << "outputs are cleared first";
    EXPECT_EQ(close(h), 6u);
}

TEST_F(snmpport_fake, GetPostsTheDocumentedMessage) {
    setObject("1.3.6.1.2.1.1.1.0", SNMP_TYPE_OCTET_STRING, "Office MFP");
    EXPECT_EQ(readText("1.3.6.1.2.1.1.1.0"), "Office MFP");
    SNMP_MESSAGE m{};
    char oid[128], value[128];
    int32_t type = 0;
    lastMessage(&m, lastAddress, oid, &type, value, sizeof oid);
    EXPECT_EQ(m.pduType, SNMP_PDU_GET);
    EXPECT_EQ(m.remotePort, 0);
    // The client's own limits for the request, 5000 ms in all, end well before the 15000 ms the
    // library itself waits for a reply.
    EXPECT_EQ(m.totalTimeoutMs, 5000);
    EXPECT_EQ(m.firstWaitMs, 3000);
    EXPECT_EQ(m.retryWaitMs, 1000);
    EXPECT_EQ(m.bindingCount, 1);
    EXPECT_STREQ(oid, "1.3.6.1.2.1.1.1.0");
    EXPECT_STREQ(lastAddress, "127.0.0.44");
    // A GET carries no value, so its one binding goes out with the null type.
    EXPECT_EQ(type, SNMP_TYPE_NULL);
    // The client hands the context back to the callback, which is how a reply finds the request it
    // belongs to.
    EXPECT_NE(m.context, nullptr);
}

TEST_F(snmpport_fake, ReadValueSizes) {
    setObject("1.1", SNMP_TYPE_OCTET_STRING, "");
    setObject("1.2", SNMP_TYPE_OCTET_STRING, "12345678");
    setObject("1.3", SNMP_TYPE_INTEGER, "1234567");
    char buffer[8];
    DWORD length = 5;
    int type = -1;
    EXPECT_EQ(read(handle, "1.1", &type, buffer, sizeof buffer, &length), 0u);
    EXPECT_EQ(length, 0u) << "an empty value";
    // Eight characters need a ninth byte for the closing NUL, so an 8-byte buffer is refused with
    // 122, while the seven characters of "1.3" fit.
    EXPECT_EQ(read(handle, "1.2", &type, buffer, sizeof buffer, &length), 122u)
        << "as long as the buffer";
    EXPECT_EQ(read(handle, "1.3", &type, buffer, sizeof buffer, &length), 0u);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(type, SNMP_TYPE_INTEGER);
    EXPECT_EQ(std::string(buffer, 7), "1234567");
    EXPECT_EQ(read(handle, nullptr, &type, buffer, sizeof buffer, &length), 87u);
}

TEST_F(snmpport_fake, ReplyForAnotherObjectIsNotTheAnswer) {
    setObject("1.5", SNMP_TYPE_OCTET_STRING, "five");
    // The reply for the other object must not end the wait, or the right one that follows it would
    // be lost.
    behave(kWrongObjectFirst, 0);
    EXPECT_EQ(readText("1.5"), "five");
    behave(kWrongObjectOnly, 0);
    // Lets the whole 15000 ms wait pass without real waiting: the library's sleeps move this
    // clock, which adds them up for the check below.
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);
    DWORD r = 0;
    readText("1.5", &r);
    EXPECT_EQ(r, 1460u) << "waited 15000 ms for the right reply";
    EXPECT_GE(clock.sleptMs(), 15000u);
}

// One scripted outcome and the error the library must make of it; argument is the agent's
// error-status or the client's negative answer to the post, depending on behaviour.
struct MappingCase {
    int behaviour;
    int argument;
    DWORD result;
};

class snmpport_fake_mapping : public snmpport_fake,
                              public ::testing::WithParamInterface<MappingCase> {};

TEST_P(snmpport_fake_mapping, Result) {
    setObject("1.5", SNMP_TYPE_OCTET_STRING, "five");
    behave(GetParam().behaviour, GetParam().argument);
    DWORD r = 0;
    readText("1.5", &r);
    EXPECT_EQ(r, GetParam().result);
}

// Several inputs share one result. Status 19 lies past 18, the last one SNMPv2 defines, and gets
// the same general error 1 as status 5 (genErr). A null reply gives the 1460 of a wait that ran
// out.
INSTANTIATE_TEST_SUITE_P(
    , snmpport_fake_mapping,
    ::testing::Values(MappingCase{kErrorStatus, 1, 122}, MappingCase{kErrorStatus, 2, 1343},
                      MappingCase{kErrorStatus, 3, 87}, MappingCase{kErrorStatus, 4, 29},
                      MappingCase{kErrorStatus, 5, 1}, MappingCase{kErrorStatus, 6, 5},
                      MappingCase{kErrorStatus, 7, 1804}, MappingCase{kErrorStatus, 12, 87},
                      MappingCase{kErrorStatus, 18, 87}, MappingCase{kErrorStatus, 19, 1},
                      MappingCase{kPostAnswer, -1, 54}, MappingCase{kPostAnswer, -2, 6},
                      MappingCase{kPostAnswer, -3, 8}, MappingCase{kPostAnswer, -4, 110},
                      MappingCase{kPostAnswer, -5, 87}, MappingCase{kPostAnswer, -7, 87},
                      MappingCase{kPostAnswer, -8, 54}, MappingCase{kPostAnswer, -9, 1},
                      MappingCase{kNullReply, 0, 1460}),
    [](const ::testing::TestParamInfo<MappingCase>& i) {
        // Test names allow no minus sign, so it is dropped: answer -4 becomes Post4 and status 4
        // becomes Reply4. The word in front keeps the two apart.
        return std::string(i.param.behaviour == kPostAnswer ? "Post" : "Reply") +
               std::to_string(i.param.argument < 0 ? -i.param.argument : i.param.argument);
    });

TEST_F(snmpport_fake, MissingObjectUnderBothVersions) {
    DWORD r = 0;
    readText("1.9", &r);
    EXPECT_EQ(r, 1343u) << "SNMPv1 noSuchName";
    // Version 1 reports the missing object as an error-status, while version 2c sends a successful
    // reply whose binding has an exception type; the caller must see 1343 for both.
    version2(1);
    readText("1.9", &r);
    EXPECT_EQ(r, 1343u) << "an SNMPv2c exception is the same missing object";
}

TEST_F(snmpport_fake, OnlineFlag) {
    struct Case {
        const char* text;
        DWORD result, online;
    };
    // The word false, in small or capital letters, means offline, and other text that fits counts
    // as online. An empty value gives 1168 and the 40-character one 13; in both cases the flag,
    // preset to 5, must come back as 0.
    for (const Case& c :
         {Case{"false", 0, 0}, Case{"FALSE", 0, 0}, Case{"TRUE", 0, 1}, Case{"anything", 0, 1},
          Case{"", 1168, 0}, Case{"0123456789012345678901234567890123456789", 13, 0}}) {
        setObject(kOnlineOid.c_str(), SNMP_TYPE_OCTET_STRING, c.text);
        DWORD flag = 5;
        EXPECT_EQ(online(handle, &flag), c.result) << c.text;
        EXPECT_EQ(flag, c.online) << c.text;
    }
    // Removes the online object again, so the next call meets an agent that lacks it.
    reset();
    DWORD flag = 5;
    EXPECT_EQ(online(handle, &flag), 1343u) << "a missing object is an error, not a success";
    EXPECT_EQ(flag, 0u);
}

TEST_F(snmpport_fake, PrinterStatus) {
    DWORD status = 9, flag = 9;
    // The call needs two objects, the online flag and the first status entry. With neither set,
    // and then with the flag alone, it fails with 1343.
    EXPECT_EQ(printerStatus(handle, &status, &flag), 1343u);
    setObject(kOnlineOid.c_str(), SNMP_TYPE_OCTET_STRING, "TRUE");
    EXPECT_EQ(printerStatus(handle, &status, &flag), 1343u) << "no status entry";
    setObject(statusOid(1).c_str(), SNMP_TYPE_INTEGER, "40021");
    EXPECT_EQ(printerStatus(handle, &status, &flag), 0u);
    EXPECT_EQ(status, 40021u);
    EXPECT_EQ(flag, 1u);
    // The digits before the x must not pass as 4002: the whole text has to be a number.
    setObject(statusOid(1).c_str(), SNMP_TYPE_OCTET_STRING, "4002x");
    EXPECT_EQ(printerStatus(handle, &status, &flag), 13u) << "not a number";
    EXPECT_EQ(printerStatus(handle, nullptr, &flag), 87u);
}

TEST_F(snmpport_fake, StatusTableWalk) {
    const int codes[] = {10001, 40021, 41101, 10003, 30017, 46002};
    for (int i = 0; i < 6; ++i)
        setObject(statusOid(i + 1).c_str(), SNMP_TYPE_INTEGER, std::to_string(codes[i]).c_str());
    // The end of the table looks different in the two versions, so the same walk is checked under
    // both.
    for (int v2 : {0, 1}) {
        version2(v2);
        DWORD values[4] = {7, 7, 7, 7};
        DWORD returned = 9;
        const int before = posts();
        EXPECT_EQ(allStatus(handle, values, 4, &returned), 0u);
        EXPECT_EQ(returned, 3u);
        EXPECT_EQ(values[0], 10001u);
        EXPECT_EQ(values[2], 41101u);
        EXPECT_EQ(values[3], 0u);
        // Four slots are full after three codes and the closing 0, yet the walk goes on to the end
        // of the table: six entries plus the request that finds no more make seven posts.
        EXPECT_EQ(posts() - before, 7) << "six entries read, the seventh ends the walk";
    }
    // The closing 0 takes the single slot, so no code can be returned and the call reports 1343
    // although the table has six entries.
    DWORD one[1] = {7};
    DWORD returned = 9;
    EXPECT_EQ(allStatus(handle, one, 1, &returned), 1343u);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(one[0], 0u);
    EXPECT_EQ(allStatus(handle, nullptr, 4, &returned), 87u);
    EXPECT_EQ(allStatus(handle, one, 0, &returned), 87u);
    EXPECT_EQ(allStatus(handle, one, 1, nullptr), 87u);
}

TEST_F(snmpport_fake, EmptyTableAndEmptyEntries) {
    DWORD values[4];
    DWORD returned = 9;
    version2(1);
    EXPECT_EQ(allStatus(handle, values, 4, &returned), 1343u) << "no entry at all";
    setObject(statusOid(1).c_str(), SNMP_TYPE_INTEGER, "10001");
    // The empty second entry hides the third: 10001 is returned and 10003 is not reached.
    setObject(statusOid(2).c_str(), SNMP_TYPE_OCTET_STRING, "");
    setObject(statusOid(3).c_str(), SNMP_TYPE_INTEGER, "10003");
    EXPECT_EQ(allStatus(handle, values, 4, &returned), 0u);
    EXPECT_EQ(returned, 1u) << "an empty value ends the walk";
}

TEST_F(snmpport_fake, WriteAndReadNext) {
    EXPECT_EQ(write(handle, nullptr, SNMP_TYPE_OCTET_STRING, "x", 1), 87u);
    EXPECT_EQ(write(handle, "1.4", SNMP_TYPE_OCTET_STRING, nullptr, 1), 87u);
    EXPECT_EQ(write(handle, "1.4", SNMP_TYPE_OCTET_STRING, "x", 0), 87u);
    // Even an INTEGER is passed as text with its length, here the two characters of "42", and
    // reaches the client in that form.
    EXPECT_EQ(write(handle, "1.4", SNMP_TYPE_INTEGER, "42", 2), 0u);
    SNMP_MESSAGE m{};
    char oid[128], value[128];
    int32_t type = 0;
    lastMessage(&m, lastAddress, oid, &type, value, sizeof oid);
    EXPECT_EQ(m.pduType, SNMP_PDU_SET);
    EXPECT_EQ(type, SNMP_TYPE_INTEGER);
    EXPECT_STREQ(value, "42");

    setObject("1.4.1", SNMP_TYPE_OCTET_STRING, "next");
    // Both the starting point and the place for the OID found, so it needs room for the longer
    // "1.4.1".
    char start[16] = "1.4";
    char buffer[16];
    DWORD length = 0;
    int valueType = 0;
    EXPECT_EQ(readNext(handle, start, sizeof start, &valueType, buffer, sizeof buffer, &length),
              0u);
    EXPECT_STREQ(start, "1.4.1");
    EXPECT_EQ(std::string(buffer, length), "next");
    lastMessage(&m, lastAddress, oid, &type, value, sizeof oid);
    EXPECT_EQ(m.pduType, SNMP_PDU_GET_NEXT);
    // The request must carry the OID the caller started from, not the one written back afterwards.
    EXPECT_STREQ(oid, "1.4");

    // Four bytes hold "1.4" and its NUL, but the answer "1.4.1" needs six, so the call ends with
    // 122.
    char small[4] = "1.4";
    EXPECT_EQ(readNext(handle, small, sizeof small, &valueType, buffer, sizeof buffer, &length),
              122u);
    EXPECT_EQ(std::string(buffer, length), "next") << "the value is copied before";
    char unused[8] = "1.4";
    // A size of 0 is no error but means the caller does not want the OID, unlike the size of 4
    // above, which is too small.
    EXPECT_EQ(readNext(handle, unused, 0, &valueType, buffer, sizeof buffer, &length), 0u);
    EXPECT_STREQ(unused, "1.4") << "no OID room: the OID stays";
}

TEST_F(snmpport_fake, DeviceId) {
    setObject(kDeviceIdOid, SNMP_TYPE_OCTET_STRING, "MFG:Veririd;MDL:Arvel;");
    char buffer[64];
    DWORD length = 0;
    EXPECT_EQ(deviceId(handle, nullptr, 64, &length), 87u);
    EXPECT_EQ(deviceId(handle, buffer, 0, &length), 87u);
    EXPECT_EQ(deviceId(handle, buffer, -1, &length), 87u);
    EXPECT_EQ(deviceId(handle, buffer, sizeof buffer, &length), 0u);
    EXPECT_STREQ(buffer, "MFG:Veririd;MDL:Arvel;");
    // The length leaves out the closing NUL: 12 characters for the MFG part and 10 for the MDL
    // part.
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(deviceId(handle, buffer, 10, &length), 122u);
}

// Each handle has its own lock: closing one leaves the other whole, also while both are in use
// from two threads.
TEST_F(snmpport_fake, HandlesOutliveEachOthersClose) {
    setObject("1.5", SNMP_TYPE_OCTET_STRING, "five");
    HANDLE other = nullptr;
    ASSERT_EQ(open(&other, nullptr, "127.0.0.46"), 0u);
    // Shared between the two threads, hence atomic. The worker just counts its failures, and the
    // count is checked once it has been joined.
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        char buffer[16];
        DWORD length;
        int type;
        while (!stop)
            if (read(other, "1.5", &type, buffer, sizeof buffer, &length) != 0)
                ++failures;
    });
    // Three handles are open in each round: the worker reads through other, this thread reads
    // through the fixture's handle, and h is opened and closed beside them. A lock shared or freed
    // with h would disturb one of the two readers.
    for (int i = 0; i < 20; ++i) {
        HANDLE h = nullptr;
        ASSERT_EQ(open(&h, nullptr, "127.0.0.47"), 0u);
        EXPECT_EQ(readText("1.5"), "five");
        EXPECT_EQ(close(h), 0u);
    }
    // The worker has to be stopped and joined before other is closed, since it reads through that
    // handle until then.
    stop = true;
    worker.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(close(other), 0u);
}

// A reply that comes after its request timed out, and after the handle was closed, is dropped
// without touching the freed handle; the next request of another handle gets its own answer.
TEST_F(snmpport_fake, LateReplyAfterCloseIsDropped) {
    setObject("1.5", SNMP_TYPE_OCTET_STRING, "five");
    setObject("1.6", SNMP_TYPE_OCTET_STRING, "six");
    // Holds back the fake's replies for 3000 ms, long enough for the request to time out and its
    // handle to be closed first.
    delay(3000);
    {
        platform::os::ManualClock clock;
        platform::os::ScopedClock scoped(clock);
        // The clock also runs on from here, so the wait ends long before the delayed reply
        // however little processor time the waiting loop gets on a busy machine.
        std::atomic<bool> answered{false};
        // Moves the clock on by 1000 ms about once a millisecond, so the 15000 ms wait is over
        // after some 15 rounds, long before the real 3000 ms of the delay.
        std::thread ticker([&] {
            while (!answered) {
                clock.advance(1000);
                std::this_thread::sleep_for(1ms);
            }
        });
        DWORD r = 0;
        readText("1.5", &r);
        // Must be set before the join, as the ticker runs until it sees it.
        answered = true;
        ticker.join();
        EXPECT_EQ(r, 1460u);
    }
    EXPECT_EQ(close(handle), 0u);
    // Cleared so that TearDown does not close the handle a second time if the open below fails.
    handle = nullptr;
    HANDLE other = nullptr;
    ASSERT_EQ(open(&other, nullptr, "127.0.0.48"), 0u);
    // readText and TearDown work on the fixture's handle. The manual clock is gone by now, so the
    // next read waits in real time, where a 3000 ms delay is well within the limit.
    handle = other;
    // The late reply to "1.5" arrives while "1.6" is waited for.
    EXPECT_EQ(readText("1.6"), "six");
    // Lets outstanding replies arrive while the test still runs, so that harm done by a late one
    // shows here and not in a later test.
    EXPECT_TRUE(waitIdle(6000));
    std::this_thread::sleep_for(50ms);
}

// A printer queue gives its port's address; a printer that has none leaves the address text.
TEST_F(snmpport_fake, OpenByPrinterName) {
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://127.0.0.61");
    cups.useForThisProcess();
    setObject("1.5", SNMP_TYPE_OCTET_STRING, "five");
    SNMP_MESSAGE m{};
    char oid[128], value[128];
    int32_t type = 0;
    // The queue's own address, ending in 61, wins over the address text ending in 62; for the
    // unknown queue the text is used.
    for (const auto& [printer, address, expected] :
         {std::tuple{"Office", "127.0.0.62", "127.0.0.61"},
          std::tuple{"NoSuchQueue", "127.0.0.62", "127.0.0.62"}}) {
        HANDLE h = nullptr;
        ASSERT_EQ(open(&h, printer, address), 0u) << printer;
        char buffer[16];
        DWORD length = 0;
        // The open does not show which address was chosen, so a read is needed to make the library
        // post a message that carries it. The null type pointer is allowed: the caller need not
        // ask for the type.
        EXPECT_EQ(read(h, "1.5", nullptr, buffer, sizeof buffer, &length), 0u);
        lastMessage(&m, lastAddress, oid, &type, value, sizeof oid);
        EXPECT_STREQ(lastAddress, expected) << printer;
        EXPECT_EQ(close(h), 0u);
    }
}

TEST_F(snmpport_fake, ClientMissing) {
    // Replaces the settings after SetUp has already opened a handle with the fake; the 2 below
    // shows that a new open goes by the client named now.
    TempSuite other{TempSuite::withSetting(TempSuite::shippedSettings(), "DLLFileName",
                                           "MODULE_QORSNMP_DLL", "NOSUCHCLIENT.DLL")};
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(open(&h, nullptr, "127.0.0.49"), 2u) << "the client's file is not found";
    EXPECT_EQ(h, nullptr);
}

} // namespace
