// Device discovery end to end, with the libraries as the suite loads them by name: devfinder,
// portaccess, portsupport and dediviza. Three simulated network devices (a private snmpd each on
// its own loopback address, one UDP port for all as real devices have) and two USB printers of
// usbport's scripted device layer, listed by a sysfs folder of the test: one behind a CUPS queue
// of a private scheduler, one that no queue serves yet.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devfinder/devfinder.h"
#include "platform/devnode/devnode.h"
#include "platform/os/loader.h"
#include "portsupport/portsupport.h"
#include "porttest/temp-suite.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/snmpd-fixture.h"

namespace {

using namespace std::chrono_literals;
using porttest::TempSuite;

// Owned copies of one record's fields, so the checks after the discovery don't depend on how long
// the record passed to the callback lives.
struct Found {
    DWORD type, subtype;
    int32_t makerFlag;
    std::string address, model, manufacturer, extra, description;
};

// Filled by the callback and awaited by the test. The lock guards both records and ends; ends
// counts the calls that came with a null record.
struct Received {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Found> records;
    int ends = 0;
};

// At file scope because onRecord is a plain function and gets no pointer to the test's state.
Received g_received;

// A null record marks the end of the discovery. Every call notifies, but the waiting test looks
// only at ends, so a wake-up for an ordinary record sends it back to waiting.
void onRecord(const DISCOVERY_RECORD* r, DWORD) {
    std::lock_guard<std::mutex> g(g_received.lock);
    if (r)
        g_received.records.push_back({r->type, r->subtype, r->makerFlag, r->address, r->model,
                                      r->manufacturer, r->extra, r->description});
    else
        ++g_received.ends;
    g_received.changed.notify_all();
}

struct Device {
    std::string model;
    std::string mac;
};

// The devices, the settings and the print queue are all set up before the module is loaded and
// started. The callback then gathers records until the end mark, and the checks compare them with
// what was simulated.
TEST(discovery_end_to_end, FindsTheUsbPrinterAndEveryNetworkDeviceOnce) {
    const std::vector<Device> devices = {{"Arvel MFP 4200", "00:80:92:00:00:01"},
                                         {"Arvel MFP 3100", "00:80:92:00:00:02"},
                                         {"Brisk P20", "00:80:92:00:00:03"}};
    const std::string first = testsupport::uniqueLoopbackAddress();
    // The port is looked for on the first address, so the first agent must take that very address;
    // the others reuse the number on addresses of their own.
    const uint16_t agentPort = testsupport::freeUdpPort(first);
    std::vector<std::unique_ptr<testsupport::Snmpd>> agents;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        testsupport::SnmpdOptions o;
        o.address = i == 0 ? first : testsupport::uniqueLoopbackAddress();
        o.port = agentPort;
        // The later checks expect MFG as manufacturer and MDL as model. DES and sysDescr carry the
        // same text, so the description check doesn't tell which of them was used.
        o.deviceId = "MFG:Veririd;CMD:PJL;MDL:" + devices[i].model + ";CLS:PRINTER;DES:Veririd " +
                     devices[i].model + ";";
        o.sysDescr = "Veririd " + devices[i].model;
        o.macAddress = devices[i].mac;
        agents.push_back(std::make_unique<testsupport::Snmpd>(o));
    }
    ::setenv("VERIRID_SNMP_PORT", std::to_string(agentPort).c_str(), 1);
    ::setenv("VERIRID_FAKE_USB_DEVICES",
             "USB001=MFG:Other Co;MDL:Desk Jet 5;DES:Desk printer;|"
             "USB002=MFG:Veririd;MDL:Arvel MFP 4200;DES:Veririd Arvel MFP 4200;",
             1);
    testsupport::TempFolder sysfs("discovery-sysfs");
    for (const char* lp : {"lp0", "lp1"})
        std::filesystem::create_directories(sysfs.path() + "/class/usbmisc/" + lp);
    platform::devnode::setSysfsRoot(sysfs.path());

    TempSuite suite(TempSuite::withSetting(TempSuite::shippedSettings(), "DLLFileName",
                                           "MODULE_USBACC_DLL", "USBFAKEPORT.DLL"),
                    {"usbfakeport"});
    testsupport::Cupsd cups;
    // Only lp0 gets a queue; lp1 exists in the sysfs folder alone and stands for the printer
    // without one.
    cups.addRawQueue("DeskUsb", "usb:/dev/usb/lp0");
    cups.useForThisProcess();

    platform::os::Module finder("DEVFINDER.DLL");
    ASSERT_TRUE(finder) << platform::os::moduleLoadError();
    auto start = finder.symbol<PFN_DeviceDiscovery>("DeviceDiscovery");
    auto end = finder.symbol<PFN_EndDiscovery>("EndDiscovery");
    ASSERT_TRUE(start && end);

    // The targets as the setup engine passes them, and an address where nothing answers.
    std::string targets;
    // Each address ends in a zero byte and the last is followed by a second one, which ends the
    // list: "a\0b\0c\0d\0\0". Adding '\0' as a char keeps it in the string, where a "\0" literal
    // would add nothing.
    for (const auto& a : agents)
        targets += a->address() + '\0';
    targets += testsupport::uniqueLoopbackAddress() + '\0' + '\0';
    const DWORD params[2] = {60000, 0};
    ASSERT_TRUE(
        start(DISCOVERY_LOCAL_USB | DISCOVERY_NETWORK_IP, onRecord, targets.c_str(), 0, params));
    {
        std::unique_lock<std::mutex> l(g_received.lock);
        // Waiting releases the lock, so onRecord can get in. The result is false if no end mark
        // has come after 60 seconds, and the test stops there.
        ASSERT_TRUE(g_received.changed.wait_for(l, 60s, [] { return g_received.ends > 0; }));
    }
    EXPECT_TRUE(end());
    EXPECT_EQ(g_received.ends, 1);

    // The root is put back ahead of the assertions below, since a failing ASSERT leaves the test
    // at once.
    platform::devnode::setSysfsRoot("/sys");

    std::map<std::string, int> seen;
    for (const Found& f : g_received.records)
        ++seen[f.address];
    // Two USB printers and three agents make five; the silent address must add no record. This
    // also has to hold before the first two records are read by position. USB002 and the first
    // agent share a model, so both must be reported although only their addresses differ.
    ASSERT_EQ(g_received.records.size(), 5u);
    for (const auto& [address, count] : seen)
        EXPECT_EQ(count, 1) << address << " reported once";

    const Found& usb = g_received.records.front();
    EXPECT_EQ(usb.address, "USB001") << "the local phase comes first";
    EXPECT_EQ(usb.type, PORT_USB);
    EXPECT_EQ(usb.subtype, PORT_MSUSB);
    EXPECT_EQ(usb.model, "Desk Jet 5");
    EXPECT_EQ(usb.manufacturer, "Other Co");
    EXPECT_EQ(usb.description, "Desk printer");
    // The printer of another maker is expected to carry -1, the Veririd ones 0.
    EXPECT_EQ(usb.makerFlag, -1);
    const Found& unqueued = g_received.records[1];
    EXPECT_EQ(unqueued.address, "USB002") << "a USB printer without a queue";
    EXPECT_EQ(unqueued.type, PORT_USB);
    EXPECT_EQ(unqueued.model, "Arvel MFP 4200");
    EXPECT_EQ(unqueued.makerFlag, 0);

    // Network records are looked up by address, so the order in which the agents are reported
    // doesn't matter.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string address = agents[i]->address();
        const Found* f = nullptr;
        for (const Found& r : g_received.records)
            if (r.address == address)
                f = &r;
        ASSERT_TRUE(f) << address;
        EXPECT_EQ(f->type, PORT_NETWORK);
        EXPECT_EQ(f->subtype, PORT_DIRECT_IP);
        EXPECT_EQ(f->model, devices[i].model);
        EXPECT_EQ(f->manufacturer, "Veririd");
        EXPECT_EQ(f->description, "Veririd " + devices[i].model);
        EXPECT_EQ(f->makerFlag, 0);
        std::string mac = devices[i].mac;
        // The address is expected in upper case. The cast to unsigned char is needed because
        // toupper is undefined for negative values.
        for (char& c : mac)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(f->extra, mac) << "the MAC address";
    }
}

} // namespace
