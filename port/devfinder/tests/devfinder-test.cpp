// The discovery library with stand-ins for the port dispatcher and the network discovery
// library (named in a temp suite's settings file) and a private CUPS scheduler whose queues give
// the spooler's ports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devfinder/devfinder.h"
#include "platform/devnode/devnode.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "porttest/temp-suite.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/peer-process.h"

namespace {

using namespace std::chrono_literals;
using porttest::TempSuite;

// Holds copies of the texts, because the record's block is freed as soon as the callback returns.
struct Found {
    DWORD type, subtype;
    int32_t makerFlag;
    std::string address, model, manufacturer, extra, description;
};

// What the caller's callback received.
struct Received {
    // Guards records and ends, which the callback changes on the discovery thread or the network
    // library's thread while the test waits. The atomics below are used without it.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Found> records;
    int ends = 0;
    std::atomic<bool> ended{false}; // EndDiscovery has returned
    // Counts callbacks, end notices included, that arrive while ended is set.
    std::atomic<int> afterEnd{0};
    // Makes the next record's callback call EndDiscovery, once.
    std::atomic<bool> endInCallback{false};
    PFN_EndDiscovery end = nullptr;
    // Starts at -1, which is neither BOOL value, so a call that never took place cannot pass for a
    // result.
    BOOL endResult = -1;

    // False on timeout. The count is never reset, so a test that starts several discoveries waits
    // for 1, then 2, then 3.
    bool waitEnds(int n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, timeout, [&] { return ends >= n; });
    }
    bool waitRecords(std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, timeout, [&] { return records.size() >= n; });
    }
};

// The callback's only context is a DWORD, too narrow for a pointer on a 64-bit platform, so the
// receiver is reached through this global, which SetUp points at the fixture's member.
Received* g_received = nullptr;

// Checks the record's block and copies it.
void onRecord(const DISCOVERY_RECORD* r, DWORD userData) {
    Received& got = *g_received;
    EXPECT_EQ(userData, 0x1234u);
    // Counted before anything else, so that a null end notice arriving late is caught as well as a
    // late record.
    if (got.ended)
        ++got.afterEnd;
    if (r) {
        EXPECT_TRUE(portsupport::gmem::isLive(const_cast<DISCOVERY_RECORD*>(r)));
        const char* texts = reinterpret_cast<const char*>(r + 1);
        // Texts in the order address, extra, model, description, manufacturer.
        EXPECT_EQ(r->address, texts);
        // Each text must begin just after the NUL of the one before, even when that one is empty.
        // With address "USB001" and no extra, extra lies at offset 7 and model at offset 8 from
        // the first text.
        EXPECT_EQ(r->extra, r->address + std::strlen(r->address) + 1);
        EXPECT_EQ(r->model, r->extra + std::strlen(r->extra) + 1);
        EXPECT_EQ(r->description, r->model + std::strlen(r->model) + 1);
        EXPECT_EQ(r->manufacturer, r->description + std::strlen(r->description) + 1);
        EXPECT_EQ(r->size, static_cast<DWORD>(r->manufacturer + std::strlen(r->manufacturer) + 1 -
                                              reinterpret_cast<const char*>(r)));
        // The exchange clears the flag, so only one record triggers the call. EndDiscovery
        // recognises the calling thread by its callback run and returns without waiting; the
        // record in hand is still added below.
        if (got.endInCallback.exchange(false)) {
            got.endResult = got.end();
            got.ended = true;
        }
    }
    std::lock_guard<std::mutex> g(got.lock);
    if (r)
        got.records.push_back({r->type, r->subtype, r->makerFlag, r->address, r->model,
                               r->manufacturer, r->extra, r->description});
    else
        ++got.ends;
    got.changed.notify_all();
}

std::string settingsWithFakes() {
    std::string s = TempSuite::shippedSettings();
    s = TempSuite::withSetting(s, "DLLFileName", "MODULE_DEVACC_DLL", "FAKEDEVIO.DLL");
    s = TempSuite::withSetting(s, "DLLFileName", "MODULE_DISCVR_DLL", "FAKESEARCH.DLL");
    return s;
}

std::string readLog(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class devfinder_test : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the delay and search mode are cleared here
    // to keep one test's choice from reaching the next.
    void SetUp() override {
        g_received = &received;
        // The USB printers sysfs lists: none unless a test adds them.
        platform::devnode::setSysfsRoot(sysfs.path());
        ::setenv("FAKE_DEVIO_LOG", suite.file("devio.log").c_str(), 1);
        ::setenv("FAKE_SEARCH_LOG", suite.file("search.log").c_str(), 1);
        ::unsetenv("FAKE_DEVIO_DELAY_MS");
        ::unsetenv("FAKE_SEARCH_MODE");
        ASSERT_TRUE(module) << platform::os::moduleLoadError();
        start = module.symbol<PFN_DeviceDiscovery>("DeviceDiscovery");
        end = module.symbol<PFN_EndDiscovery>("EndDiscovery");
        setPath = module.symbol<BOOL (*)(const char*)>("PRSUP_SetDevIniFileName");
        ASSERT_TRUE(start && end && setPath);
        received.end = end;
    }
    void TearDown() override {
        // With nothing started this just returns 0. Otherwise it waits for the thread to end,
        // which must happen before the received member that the callback writes to is destroyed.
        end(); // a discovery a failed test left started
        platform::devnode::setSysfsRoot("/sys");
    }
    // A USB printer-class device lp<n> in sysfs.
    void addUsbPrinter(int n) {
        // The port number is one higher than n: lp0 is USB001 and lp4 is USB005.
        std::filesystem::create_directories(sysfs.path() + "/class/usbmisc/lp" + std::to_string(n));
    }
    // Queues whose device URIs give the ports USB001, USB002, LPT1: and a network port.
    void addQueues() {
        // Made only on request, so that a test can also run without queues. The scheduler then
        // lives as long as the fixture.
        cups = std::make_unique<testsupport::Cupsd>();
        cups->addRawQueue("UsbOne", "usb:/dev/usb/lp0");
        cups->addRawQueue("UsbTwo", "usb:/dev/usb/lp1");
        cups->addRawQueue("Parallel", "parallel:/dev/lp0");
        cups->addRawQueue("Network", "socket://127.0.0.1");
        cups->useForThisProcess();
    }

    // Members are built in this order and destroyed in reverse, so the temp suite is in place
    // before the module is loaded and outlasts it.
    TempSuite suite{settingsWithFakes(), {"fakedevio", "fakesearch"}};
    testsupport::TempFolder sysfs{"devfinder-sysfs"};
    platform::os::Module module{"DEVFINDER.DLL"};
    std::unique_ptr<testsupport::Cupsd> cups;
    Received received;
    PFN_DeviceDiscovery start = nullptr;
    PFN_EndDiscovery end = nullptr;
    BOOL (*setPath)(const char*) = nullptr;
    // The array's zero fill supplies the closing empty entry. copyTargets stops at index 20, where
    // a second NUL follows the one at 19, and keeps 20 characters plus two NULs.
    const char targets[32] = "127.0.0.5\0"
                             "127.0.0.6\0";
    // The 0 ends the list; a network search is refused when the first entry is already 0.
    const DWORD params[2] = {30000, 0};
};

TEST_F(devfinder_test, LocalPhaseReportsUsbAndParallelDevices) {
    addQueues();
    ::setenv("FAKE_DEVIO_IDS",
             "USB001=MFG:X;MDL:Y;DES:Z;|USB002=MFG:X;mdl:lower;DES:Z;|"
             "LPT1:=MANUFACTURER:Veririd;MODEL:A;MDL:B;CLS:PRINTER;|IP_127.0.0.1=MDL:never;",
             1);
    // Null targets and params are accepted because no network flag is set. Of the IDs above,
    // USB002 has only a lower-case "mdl:", which the exact key match ignores, so it yields no
    // record; the network port has a model so that asking it by mistake would show.
    ASSERT_TRUE(
        start(DISCOVERY_LOCAL_USB | DISCOVERY_LOCAL_LPT, onRecord, nullptr, 0x1234, nullptr));
    ASSERT_TRUE(received.waitEnds(1, 60s));
    EXPECT_TRUE(end());
    received.ended = true;
    // The records can be read without the lock from here on, since EndDiscovery has joined the
    // thread that wrote them.
    ASSERT_EQ(received.records.size(), 2u);
    const Found* usb = nullptr;
    const Found* lpt = nullptr;
    // Whatever is not USB001 lands in lpt, so the count above and the address check below are both
    // needed to prove that each port came once.
    for (const auto& r : received.records)
        (r.address == "USB001" ? usb : lpt) = &r;
    ASSERT_TRUE(usb && lpt);
    EXPECT_EQ(usb->type, PORT_USB);
    EXPECT_EQ(usb->subtype, PORT_MSUSB);
    EXPECT_EQ(usb->makerFlag, -1);
    EXPECT_EQ(usb->model, "Y");
    EXPECT_EQ(usb->manufacturer, "X");
    EXPECT_EQ(usb->description, "Z");
    EXPECT_EQ(usb->extra, "");
    EXPECT_EQ(lpt->address, "LPT1:");
    EXPECT_EQ(lpt->type, PORT_LPT);
    EXPECT_EQ(lpt->model, "A") << "the first model item wins";
    EXPECT_EQ(lpt->makerFlag, 0) << "the device maker's own manufacturer text";

    const std::string log = readLog(suite.file("devio.log"));
    EXPECT_NE(log.find("ini VKDevInf.ini"), std::string::npos) << log;
    EXPECT_NE(log.find("open USB001 mode 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("id USB001 timeout 5000"), std::string::npos) << log;
    // USB002 is in the list although it gave no record: a port that was opened must be closed
    // whatever its ID says.
    for (const char* port : {"USB001", "USB002", "LPT1:"})
        EXPECT_NE(log.find(std::string("close ") + port), std::string::npos) << port;
    EXPECT_EQ(log.find("IP_127.0.0.1"), std::string::npos) << "network ports are not asked";
    EXPECT_EQ(readLog(suite.file("search.log")), "") << "no network phase was asked for";
}

// A USB printer that no queue serves yet is found too, and a printer with a queue only once.
TEST_F(devfinder_test, UsbPrintersWithoutAQueueAreFoundOnce) {
    addQueues();
    // This device and the queue's port give the same key, so localPorts keeps only the spooler's
    // entry.
    addUsbPrinter(0); // the queue UsbOne's USB001
    addUsbPrinter(4); // USB005: no queue
    ::setenv("FAKE_DEVIO_IDS", "USB001=MFG:X;MDL:Y;|USB005=MFG:X;MDL:New;", 1);
    ASSERT_TRUE(start(DISCOVERY_LOCAL_USB, onRecord, nullptr, 0x1234, nullptr));
    ASSERT_TRUE(received.waitEnds(1, 60s));
    EXPECT_TRUE(end());
    ASSERT_EQ(received.records.size(), 2u);
    // The order is fixed: ports of the spooler are asked first, then those found only in sysfs.
    EXPECT_EQ(received.records[0].address, "USB001");
    EXPECT_EQ(received.records[1].address, "USB005");
    EXPECT_EQ(received.records[1].model, "New");
    EXPECT_EQ(received.records[1].type, PORT_USB);
    const std::string log = readLog(suite.file("devio.log"));
    // Equal first and last positions mean the port was opened no more than once; the record
    // checked above shows that it was opened at all.
    EXPECT_EQ(log.find("open USB001"), log.rfind("open USB001")) << log;
}

// Without a spooler the USB printers of sysfs are still found.
TEST_F(devfinder_test, UsbPrintersAreFoundWithoutASpooler) {
    addUsbPrinter(1);
    ::setenv("FAKE_DEVIO_IDS", "USB002=MFG:X;MDL:Y;", 1);
    ASSERT_TRUE(start(DISCOVERY_LOCAL_USB, onRecord, nullptr, 0x1234, nullptr));
    ASSERT_TRUE(received.waitEnds(1, 60s));
    EXPECT_TRUE(end());
    ASSERT_EQ(received.records.size(), 1u);
    EXPECT_EQ(received.records[0].address, "USB002");
}

TEST_F(devfinder_test, UsbFlagTakesUsbPortsOnly) {
    addQueues();
    ::setenv("FAKE_DEVIO_IDS", "USB001=MFG:X;MDL:Y;|LPT1:=MFG:X;MDL:A;", 1);
    ASSERT_TRUE(start(DISCOVERY_LOCAL_USB, onRecord, nullptr, 0x1234, nullptr));
    ASSERT_TRUE(received.waitEnds(1, 60s));
    EXPECT_TRUE(end());
    ASSERT_EQ(received.records.size(), 1u);
    EXPECT_EQ(received.records[0].address, "USB001");
    // The type check drops the parallel port before the dispatcher is asked to open it, so it
    // leaves no trace in the log.
    EXPECT_EQ(readLog(suite.file("devio.log")).find("LPT1:"), std::string::npos);
}

TEST_F(devfinder_test, ArgumentsAndState) {
    // Nothing has been started, so there is no run to end.
    EXPECT_FALSE(end());
    EXPECT_EQ(platform::os::lastError(), 1444u);
    EXPECT_FALSE(start(0, onRecord, targets, 0x1234, params));
    EXPECT_EQ(platform::os::lastError(), 87u);
    EXPECT_FALSE(start(DISCOVERY_NETWORK_IP, nullptr, targets, 0x1234, params));
    EXPECT_EQ(platform::os::lastError(), 87u);
    // The first entry is already empty, which counts as no targets for a network search.
    EXPECT_FALSE(start(DISCOVERY_NETWORK_IP, onRecord, "\0", 0x1234, params));
    EXPECT_EQ(platform::os::lastError(), 87u);
    const DWORD zero[1] = {0};
    EXPECT_FALSE(start(DISCOVERY_NETWORK_IPX, onRecord, targets, 0x1234, zero));
    EXPECT_EQ(platform::os::lastError(), 87u);
    EXPECT_FALSE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, nullptr));

    ::setenv("FAKE_SEARCH_MODE", "silent", 1);
    ASSERT_TRUE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
    EXPECT_EQ(platform::os::lastError(), 0u);
    // The run stays current until EndDiscovery, so a second start is refused whatever the first
    // one's thread is doing.
    EXPECT_FALSE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
    EXPECT_EQ(platform::os::lastError(), 170u) << "one discovery at a time";
    EXPECT_TRUE(end());
    // The thread delivers its end notice before it clears running, and EndDiscovery waits for
    // running, so the count is final here without waitEnds.
    EXPECT_EQ(received.ends, 1) << "a stopped discovery still ends with its notice";
    EXPECT_FALSE(end());
    EXPECT_EQ(platform::os::lastError(), 1444u);

    // A discovery whose thread has ended by itself still waits for its EndDiscovery.
    ::unsetenv("FAKE_SEARCH_MODE");
    ASSERT_TRUE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
    // The stopped discovery above already gave one notice, so this one is the second.
    ASSERT_TRUE(received.waitEnds(2, 10s));
    // Gives the thread time to finish after its notice, so that the refusal below comes from the
    // run not yet ended by the caller, not from a thread still at work.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
    EXPECT_TRUE(end());
    ASSERT_TRUE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
    ASSERT_TRUE(received.waitEnds(3, 10s));
    EXPECT_TRUE(end());
}

TEST_F(devfinder_test, SettingsPathAndBinding) {
    // The three calls depend on their order: the first must fail before any binding exists, the
    // second makes the binding, and the third succeeds only because of it.
    EXPECT_FALSE(setPath("missing.ini")) << "no settings file: portsupport does not bind";
    EXPECT_TRUE(setPath("VKDevInf.ini"));
    EXPECT_TRUE(setPath("missing.ini")) << "a binding once made stays";
}

TEST(devfinder_binding, NoSupportLibrary) {
    TempSuite suite{std::nullopt};
    platform::os::Module module{"DEVFINDER.DLL"};
    auto start = module.symbol<PFN_DeviceDiscovery>("DeviceDiscovery");
    ASSERT_TRUE(start);
    // The binding is checked before the arguments and before a run is made, so the callback is
    // never called and g_received plays no part.
    EXPECT_FALSE(start(DISCOVERY_LOCAL_USB, onRecord, nullptr, 0, nullptr));
    EXPECT_EQ(platform::os::lastError(), 1157u);
}

TEST_F(devfinder_test, NetworkPhaseHandsOnEachHit) {
    ::setenv("FAKE_SEARCH_HITS",
             "127.0.0.5,00:80:92:4A:1C:2E,Arvel 4200,Office MFP,Veririd,0|"
             "127.0.0.6,-,-,-,-,7",
             1);
    // 0x30: IP only.
    ASSERT_TRUE(
        start(DISCOVERY_NETWORK_IP | DISCOVERY_NETWORK_IPX, onRecord, targets, 0x1234, params));
    // In the hits above the fields are address, extra, model, description, manufacturer and maker
    // flag, with "-" for a null text.
    ASSERT_TRUE(received.waitEnds(1, 10s));
    EXPECT_TRUE(end());
    ASSERT_EQ(received.records.size(), 2u);
    const Found& a = received.records[0];
    EXPECT_EQ(a.type, PORT_NETWORK);
    // With both network flags set, IP wins for the search function as well as for the reported
    // subtype.
    EXPECT_EQ(a.subtype, PORT_DIRECT_IP);
    EXPECT_EQ(a.address, "127.0.0.5");
    EXPECT_EQ(a.extra, "00:80:92:4A:1C:2E");
    EXPECT_EQ(a.model, "Arvel 4200");
    EXPECT_EQ(a.description, "Office MFP");
    EXPECT_EQ(a.manufacturer, "Veririd");
    EXPECT_EQ(a.makerFlag, 0);
    const Found& b = received.records[1];
    EXPECT_EQ(b.model, "") << "a null text is empty";
    EXPECT_EQ(b.extra, "");
    // Unlike in the local phase, the flag comes from the hit itself and is not worked out from the
    // manufacturer, which is null here.
    EXPECT_EQ(b.makerFlag, 7) << "passed on unchanged";
    // The whole log is compared, so exactly one search and one close must have taken place, with
    // both targets and the params handed over.
    EXPECT_EQ(readLog(suite.file("search.log")),
              "ip kind 2 targets 127.0.0.5;127.0.0.6; params 30000\nclose\n");
}

TEST_F(devfinder_test, IpxSearch) {
    ::setenv("FAKE_SEARCH_HITS", "00000001:000000000001,-,M,-,-,1", 1);
    // Without the IP flag the IPX entry point is chosen and the records carry the IPX subtype.
    ASSERT_TRUE(start(DISCOVERY_NETWORK_IPX, onRecord, targets, 0x1234, params));
    ASSERT_TRUE(received.waitEnds(1, 10s));
    EXPECT_TRUE(end());
    ASSERT_EQ(received.records.size(), 1u);
    EXPECT_EQ(received.records[0].subtype, PORT_IPXSPX);
    EXPECT_EQ(readLog(suite.file("search.log")).substr(0, 4), "ipx ");
}

TEST_F(devfinder_test, StopDuringTheLocalPhase) {
    addQueues();
    ::setenv("FAKE_DEVIO_IDS", "USB001=MDL:A;|USB002=MDL:B;|LPT1:=MDL:C;", 1);
    ::setenv("FAKE_DEVIO_DELAY_MS", "700", 1);
    ASSERT_TRUE(start(DISCOVERY_LOCAL_USB | DISCOVERY_LOCAL_LPT | DISCOVERY_NETWORK_IP, onRecord,
                      targets, 0x1234, params));
    // Shorter than the 700 ms delay, so the stop should come while the first port is being asked.
    // The loop looks for a stop only between ports, so that port may still give its record; if the
    // stop comes before any port is asked there is none.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(end());
    received.ended = true;
    EXPECT_EQ(received.ends, 1) << "the end notice comes before EndDiscovery returns";
    EXPECT_LE(received.records.size(), 1u) << "the port being asked finishes, no other";
    EXPECT_EQ(readLog(suite.file("search.log")), "") << "the network phase is skipped";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(received.afterEnd, 0);
}

// A network library that goes on calling after its close gets nothing through to the caller
// once EndDiscovery has returned, and nothing freed is touched.
TEST_F(devfinder_test, NoCallbackAfterEndEvenFromALateLibrary) {
    ::setenv("FAKE_SEARCH_MODE", "late", 1);
    ::setenv("FAKE_SEARCH_HITS", "127.0.0.5,-,A,-,-,0", 1);
    // Repeated rounds let a late hit from one discovery fall into the next, where its id no longer
    // matches the current run and it is dropped.
    for (int round = 0; round < 3; ++round) {
        received.ended = false;
        // Records add up over the rounds, so each round waits for one more than it began with.
        const std::size_t before = received.records.size();
        ASSERT_TRUE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
        ASSERT_TRUE(received.waitRecords(before + 1, 10s));
        std::this_thread::sleep_for(30ms);
        EXPECT_TRUE(end());
        // Set only after EndDiscovery has returned, since callbacks are still allowed while it
        // waits.
        received.ended = true;
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(received.afterEnd, 0) << round;
    }
    std::this_thread::sleep_for(400ms); // the library's late threads end before the test does
    EXPECT_EQ(received.afterEnd, 0);
}

TEST_F(devfinder_test, EndFromTheCallback) {
    ::setenv("FAKE_SEARCH_HITS", "127.0.0.5,-,A,-,-,0|127.0.0.6,-,B,-,-,0", 1);
    received.endInCallback = true;
    ASSERT_TRUE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
    // A fixed sleep, because no end notice will come to wait for. It also lets the detached thread
    // finish: while that run is still alive, the start below would fail as busy.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(received.endResult, 1);
    // The record whose callback ended the discovery is kept; the second hit finds no current run
    // or callbacks no longer allowed.
    EXPECT_EQ(received.records.size(), 1u);
    EXPECT_EQ(received.ends, 0) << "nothing reaches the caller after its EndDiscovery";
    // Checked before the next start, because ended stays set and the second discovery's callbacks
    // would be counted.
    EXPECT_EQ(received.afterEnd, 0);
    ASSERT_TRUE(start(DISCOVERY_NETWORK_IP, onRecord, targets, 0x1234, params));
    // One notice is enough here, as the first discovery gave none.
    ASSERT_TRUE(received.waitEnds(1, 10s));
    EXPECT_TRUE(end());
}

} // namespace
