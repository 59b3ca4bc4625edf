// The spooler layer: port names of device URIs, and queues, ports, drivers and raw jobs on a
// private CUPS scheduler.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/lasterror.h"
#include "platform/spooler/spooler.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/peer-process.h"

namespace {

using namespace platform::spooler;
namespace fs = std::filesystem;

struct UriCase {
    const char* uri;
    const char* port;
};

TEST(SpoolerPortNames, FollowTheDeviceUri) {
    const UriCase cases[] = {
        {"socket://10.1.2.3", "IP_10.1.2.3"},
        {"socket://10.1.2.3:9100", "IP_10.1.2.3"},
        {"socket://10.1.2.3:9100/?waiteof=false", "IP_10.1.2.3"},
        {"socket://10.1.2.3:9101", "IP_10.1.2.3:9101"},
        {"socket://user:pw@10.1.2.3:9101/?waiteof=false", "IP_10.1.2.3:9101"},
        {"socket://localhost", "IP_127.0.0.1"},
        {"socket://localhost:9102", "IP_127.0.0.1:9102"},
        {"socket://10.1.2.300", "socket://10.1.2.300"},
        {"socket://[::1]:9100", "socket://[::1]:9100"},
        {"usb:/dev/usb/lp0", "USB001"},
        {"file:/dev/usb/lp11", "USB012"},
        {"parallel:/dev/lp0", "LPT1:"},
        {"parallel:/dev/lp2", "LPT3:"},
        {"ipp://user:secret@10.0.0.9/ipp/print", "ipp://10.0.0.9/ipp/print"},
        // URIs that do not split keep no password either.
        {"ipp://user:secret@10.0.0.9:99999/ipp/print", "ipp://10.0.0.9:99999/ipp/print"},
        {"smb://user:pass word@server/printer", "smb://server/printer"},
        {"lpd://10.0.0.9/queue", "lpd://10.0.0.9/queue"},
        {"file:///dev/usb/lp1", "USB002"},
        {"dnssd://Arvel%20MFP._ipp._tcp.local/?uuid=1",
         "dnssd://Arvel%20MFP._ipp._tcp.local/?uuid=1"},
        {"not a uri", "not a uri"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portNameForDeviceUri(c.uri, "/nonexistent"), c.port) << c.uri;
}

TEST(SpoolerPortNames, EverySpellingOfOnePortHasOneKey) {
    const UriCase cases[] = {
        {"IP_10.1.2.3", "10.1.2.3"},
        {"ip_10.1.2.3", "10.1.2.3"},
        {"10.1.2.3", "10.1.2.3"},
        {"LPT1:", "LPT1"},
        {"LPT1", "LPT1"},
        {"USB001", "USB001"},
        {"IP_10.1.2.3:9101", "10.1.2.3:9101"},
        {"IP_", "IP_"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalPortKey(c.uri), c.port) << c.uri;
}

TEST(SpoolerPortNames, NetworkPortsNameTheirEndpoint) {
    struct Case {
        const char* port;
        const char* connection; // "" for no endpoint
    } cases[] = {{"IP_10.1.2.3", "10.1.2.3"},
                 {"10.1.2.3", "10.1.2.3"},
                 {"IP_10.1.2.3:9101", "10.1.2.3:9101"},
                 {"10.1.2.3:9100", "10.1.2.3"},
                 {"IP_10.1.2.3:0", ""},
                 {"10.1.2.3:65536", ""},
                 {"10.1.2.3:", ""},
                 {"LPT1:", ""},
                 {"socket://10.1.2.3", ""},
                 {"IP_10.1.2", ""}};
    for (const Case& c : cases) {
        const auto endpoint = networkEndpointOfPort(c.port);
        EXPECT_EQ(endpoint ? endpoint->connectionAddress() : "", c.connection) << c.port;
    }
    EXPECT_EQ(networkEndpointOfPort("IP_10.1.2.3:9101")->address, "10.1.2.3");
    EXPECT_EQ(networkEndpointOfPort("IP_10.1.2.3:9101")->port, 9101);
}

TEST(SpoolerPortNames, UsbUriFindsTheDeviceOfItsMakeAndModel) {
    testsupport::TempFolder sys("spooler-sysfs");
    auto device = [&](const char* lp, const char* id) {
        fs::path dir = fs::path(sys.path()) / "class/usbmisc" / lp / "device";
        fs::create_directories(dir);
        std::ofstream(dir / "ieee1284_id") << id;
    };
    device("lp0", "MFG:Other;MDL:Printer 1;SN:1;");
    device("lp3", "MFG:Veririd;MDL:Arvel MFP 4200;SN:A1;");
    device("lp4", "MANUFACTURER:Veririd;MODEL:Arvel MFP 4200;SERIALNUMBER:B2;");
    EXPECT_EQ(portNameForDeviceUri("usb://Veririd/Arvel%20MFP%204200?serial=A1", sys.path()),
              "USB004");
    EXPECT_EQ(portNameForDeviceUri("usb://Veririd/Arvel%20MFP%204200?serial=B2", sys.path()),
              "USB005");
    EXPECT_EQ(portNameForDeviceUri("usb://Veririd/Unknown?serial=A1", sys.path()),
              "usb://Veririd/Unknown?serial=A1");
}

TEST(SpoolerPortNames, DescriptionsAndAddresses) {
    EXPECT_EQ(portDescriptionForDeviceUri("socket://1.2.3.4"), "Standard TCP/IP Port");
    EXPECT_EQ(portDescriptionForDeviceUri("ipps://1.2.3.4/ipp"), "Internet Port");
    EXPECT_EQ(portDescriptionForDeviceUri("lpd://1.2.3.4/q"), "LPR Port");
    EXPECT_EQ(portDescriptionForDeviceUri("usb://a/b"), "Virtual printer port for USB");
    EXPECT_EQ(portDescriptionForDeviceUri("parallel:/dev/lp0"), "Local Port");
    EXPECT_EQ(deviceUriAddress("socket://127.3.4.5:9100"), "127.3.4.5");
    EXPECT_EQ(deviceUriAddress("ipp://127.3.4.5:631/ipp/print"), "127.3.4.5");
    EXPECT_EQ(deviceUriAddress("socket://localhost:9101"), "127.0.0.1") << "a host name";
    EXPECT_EQ(deviceUriAddress("ipp://user:pw@localhost/ipp/print"), "127.0.0.1");
    EXPECT_FALSE(deviceUriAddress("socket://no-such-printer.invalid"));
    EXPECT_FALSE(deviceUriAddress("file:/dev/null"));
    EXPECT_FALSE(isDottedIpv4("1.2.3"));
    EXPECT_FALSE(isDottedIpv4("1.2.3.4.5"));
    EXPECT_FALSE(isDottedIpv4("1.2.3.256"));
    EXPECT_FALSE(isDottedIpv4("1..2.3"));
    EXPECT_TRUE(isDottedIpv4("0.0.0.0"));
}

class SpoolerQueues : public ::testing::Test {
protected:
    void SetUp() override {
        cups.addRawQueue("Office", "socket://127.9.8.7:9100");
        cups.addRawQueue("Second", "socket://127.9.8.7");
        cups.addRawQueue("Lab", "socket://user:pw@127.9.8.6:9100");
        cups.useForThisProcess();
    }
    testsupport::Cupsd cups;
};

TEST_F(SpoolerQueues, ListsQueuesWithPortsAndDrivers) {
    auto queues = printerQueues();
    ASSERT_TRUE(queues);
    ASSERT_EQ(queues->size(), 3u);
    auto office = findPrinterQueue("office");
    ASSERT_TRUE(office);
    EXPECT_EQ(office->name, "Office");
    EXPECT_EQ(office->portName, "IP_127.9.8.7");
    EXPECT_FALSE(office->driverName.empty());
    EXPECT_TRUE(office->shareName.empty());
    EXPECT_EQ(office->attributes & kAttributeLocal, kAttributeLocal);
    auto lab = findPrinterQueue("Lab");
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->deviceUri.find("pw"), std::string::npos);
    EXPECT_EQ(printerAddress("Lab"), "127.9.8.6");

    auto list = ports();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u) << "two queues share one port";
    EXPECT_EQ(list->front().description, "Standard TCP/IP Port");

    auto driver = driverInfo("Office");
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->name, office->driverName);
    EXPECT_FALSE(driver->driverPath.empty());
}

TEST_F(SpoolerQueues, UnknownQueueAndAbsentServerAreErrors) {
    EXPECT_FALSE(findPrinterQueue("Missing"));
    EXPECT_EQ(platform::os::lastError(), kErrorInvalidPrinterName);
    cups.stop();
    EXPECT_FALSE(printerQueues());
    EXPECT_EQ(platform::os::lastError(), kErrorServerUnavailable);
}

// A raw job's bytes reach the queue's device unchanged.
TEST(SpoolerRawJob, ReachesTheDevice) {
    const std::string address = testsupport::uniqueLoopbackAddress();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(9100);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    testsupport::Cupsd cups;
    cups.addRawQueue("Raw", "socket://" + address);
    cups.useForThisProcess();
    const std::string job = "\x1b%-12345X@PJL ECHO raw\r\n\x1b%-12345X";
    {
        auto raw = RawJob::start("Raw", "test job");
        ASSERT_TRUE(raw) << cups.errorLog();
        EXPECT_GT(raw->id(), 0);
        ASSERT_TRUE(raw->write(job.data(), job.size()));
        ASSERT_TRUE(raw->finish());
    }
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1) << cups.errorLog();
    const int conn = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    std::string received;
    char buffer[256];
    pollfd c{conn, POLLIN, 0};
    while (received.size() < job.size() && ::poll(&c, 1, 10000) == 1) {
        const ssize_t n = ::read(conn, buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(conn);
    ::close(listener);
    EXPECT_EQ(received, job);
}

TEST(SpoolerRawJob, UnknownQueueIsRefused) {
    testsupport::Cupsd cups;
    cups.useForThisProcess();
    EXPECT_FALSE(RawJob::start("Missing", "x"));
    EXPECT_EQ(platform::os::lastError(), kErrorInvalidPrinterName);
}

// A job whose device never answers stays active until it is cancelled by its id.
TEST(SpoolerJobs, StateAndCancellationById) {
    testsupport::Cupsd cups;
    // A loopback address on which nothing listens: the job cannot be delivered.
    cups.addRawQueue("Nowhere", "socket://" + testsupport::uniqueLoopbackAddress());
    cups.useForThisProcess();
    auto raw = RawJob::start("Nowhere", "kept");
    ASSERT_TRUE(raw) << cups.errorLog();
    ASSERT_TRUE(raw->write("x", 1));
    ASSERT_TRUE(raw->finish());
    EXPECT_EQ(jobIsActive(raw->id()), true);
    EXPECT_TRUE(cancelJob(raw->id()));
    EXPECT_EQ(jobIsActive(raw->id()), false);
    EXPECT_EQ(jobIsActive(raw->id() + 1000), false);
}

} // namespace
