// The port stack's main road: a program that knows only DeviceIO_IF exchanges a PJL job with a
// simulated device by its dotted address, by its IP_ port name and by a CUPS queue; reads the
// device identifier and the status byte over SNMP; and the port claim keeps out a second process
// until that process dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os/loader.h"
#include "portaccess/portaccess.h"
#include "porttest/temp-suite.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/snmpd-fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kJob = "\x1b%-12345X@PJL\r\n@PJL ECHO portmain\r\n@PJL INFO ID\r\n"
                             "\x1b%-12345X";

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override {
        snmp = std::make_unique<testsupport::Snmpd>([&] {
            auto options = testsupport::SnmpdOptions::forDevice(device.state());
            options.address = device.address();
            return options;
        }());
        ::setenv("VERIRID_SNMP_PORT", std::to_string(snmp->port()).c_str(), 1);
        cups.addRawQueue("Office", "socket://" + device.address());
        cups.useForThisProcess();
        dispatcher = platform::os::Module("PORTACCESS.DLL");
        call = dispatcher.symbol<PFN_DeviceIO_IF>("DeviceIO_IF");
        ASSERT_TRUE(call);
    }
    void TearDown() override { ::unsetenv("VERIRID_SNMP_PORT"); }

    DWORD open(const char* printer, const char* port, HANDLE* handle) {
        UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(printer), reinterpret_cast<UINT_PTR>(port),
                            reinterpret_cast<UINT_PTR>(handle)};
        return call(DEVIO_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR{DEVIO_MODE_AUTO}), slots);
    }

    // Writes the job once and reads the reply until the device has answered both commands.
    std::string exchange(HANDLE handle) {
        DWORD written = 0;
        const std::string job = kJob;
        UINT_PTR write[] = {reinterpret_cast<UINT_PTR>(job.data()), job.size(),
                            reinterpret_cast<UINT_PTR>(&written), 5000};
        EXPECT_EQ(call(DEVIO_CODE_WRITE_DATA, handle, write), 0u);
        EXPECT_EQ(written, job.size());
        std::string reply;
        char buffer[1024];
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end &&
               !(reply.find("ECHO portmain") != std::string::npos &&
                 reply.find("INFO ID") != std::string::npos &&
                 std::count(reply.begin(), reply.end(), '\f') >= 2)) {
            DWORD got = 0;
            UINT_PTR read[] = {reinterpret_cast<UINT_PTR>(buffer), sizeof buffer,
                               reinterpret_cast<UINT_PTR>(&got), 1000};
            const DWORD result = call(DEVIO_CODE_READ_DATA, handle, read);
            EXPECT_TRUE(result == 0 || result == 30) << result;
            reply.append(buffer, got);
            if (got == 0)
                std::this_thread::sleep_for(20ms);
        }
        return reply;
    }

    void checkDevice(HANDLE handle) {
        const std::string reply = exchange(handle);
        EXPECT_NE(reply.find("@PJL ECHO portmain"), std::string::npos) << reply;
        EXPECT_NE(reply.find(device.state()["device"]["infoId"].get<std::string>()),
                  std::string::npos)
            << reply;

        char id[512];
        DWORD length = 0;
        UINT_PTR idSlots[] = {reinterpret_cast<UINT_PTR>(id), sizeof id,
                              reinterpret_cast<UINT_PTR>(&length), 3000};
        ASSERT_EQ(call(DEVIO_CODE_GET_DEVICE_ID, handle, idSlots), 0u) << snmp->log();
        EXPECT_EQ(std::string(id, length), device.state()["device"]["deviceId"].get<std::string>());

        BYTE status = 0;
        UINT_PTR statusSlots[] = {reinterpret_cast<UINT_PTR>(&status)};
        ASSERT_EQ(call(DEVIO_CODE_READ_STATUS, handle, statusSlots), 0u);
        EXPECT_EQ(status & 0xC0, 0xC0);
        EXPECT_EQ(status & 0x10, 0x10) << "the device reports itself ready";
        EXPECT_EQ(call(DEVIO_CODE_CLOSE, handle, nullptr), 0u);
    }

    porttest::TempSuite suite;
    testsupport::Devsim device;
    std::unique_ptr<testsupport::Snmpd> snmp;
    testsupport::Cupsd cups;
    platform::os::Module dispatcher;
    PFN_DeviceIO_IF call = nullptr;
};

TEST_F(MainRoad, ByDottedAddress) {
    HANDLE handle = nullptr;
    ASSERT_EQ(open(nullptr, device.address().c_str(), &handle), 0u);
    checkDevice(handle);
}

TEST_F(MainRoad, ByPortName) {
    HANDLE handle = nullptr;
    ASSERT_EQ(open(nullptr, device.portName().c_str(), &handle), 0u);
    checkDevice(handle);
}

TEST_F(MainRoad, ByQueueName) {
    HANDLE handle = nullptr;
    ASSERT_EQ(open("Office", nullptr, &handle), 0u) << cups.errorLog();
    checkDevice(handle);
}

// A queue whose device listens on another TCP port than 9100 is reached on that port, by its
// queue and by its port name; nothing listens on 9100 of that address.
TEST_F(MainRoad, QueueOnAnotherTcpPort) {
    testsupport::DevsimOptions options;
    options.port = 0;
    testsupport::Devsim other(options);
    ASSERT_NE(other.port(), 9100);
    const std::string endpoint = other.address() + ":" + std::to_string(other.port());
    cups.addRawQueue("Elsewhere", "socket://" + endpoint);
    HANDLE handle = nullptr;
    ASSERT_EQ(open("Elsewhere", nullptr, &handle), 0u) << cups.errorLog();
    EXPECT_NE(exchange(handle).find("@PJL ECHO portmain"), std::string::npos);
    EXPECT_EQ(call(DEVIO_CODE_CLOSE, handle, nullptr), 0u);
    ASSERT_EQ(open(nullptr, ("IP_" + endpoint).c_str(), &handle), 0u);
    EXPECT_NE(exchange(handle).find("@PJL ECHO portmain"), std::string::npos);
    EXPECT_EQ(call(DEVIO_CODE_CLOSE, handle, nullptr), 0u);
    EXPECT_EQ(open(nullptr, other.address().c_str(), &handle), 110u) << "9100 is not the device";
}

// A queue that names its device by host name (as CUPS auto-setup queues do) is reached at the
// name's IPv4 address.
TEST_F(MainRoad, QueueByHostName) {
    testsupport::DevsimOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    testsupport::Devsim local(options);
    cups.addRawQueue("ByName", "socket://localhost:" + std::to_string(local.port()));
    HANDLE handle = nullptr;
    ASSERT_EQ(open("ByName", nullptr, &handle), 0u) << cups.errorLog();
    EXPECT_NE(exchange(handle).find("@PJL ECHO portmain"), std::string::npos);
    EXPECT_EQ(call(DEVIO_CODE_CLOSE, handle, nullptr), 0u);
}

// The standard kind reaches every queue: one without a local device node is written through the
// spooler as a raw job, and reading it is reported as not supported.
TEST_F(MainRoad, StandardKindWritesAQueueThroughTheSpooler) {
    HANDLE handle = nullptr;
    UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>("Office"), 0,
                        reinterpret_cast<UINT_PTR>(&handle)};
    ASSERT_EQ(call(DEVIO_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR{DEVIO_MODE_STANDARD}), slots),
              0u)
        << cups.errorLog();
    const std::string job = kJob;
    DWORD count = 0;
    UINT_PTR write[] = {reinterpret_cast<UINT_PTR>(job.data()), job.size(),
                        reinterpret_cast<UINT_PTR>(&count), 5000};
    EXPECT_EQ(call(DEVIO_CODE_WRITE_DATA, handle, write), 0u);
    EXPECT_EQ(count, job.size());
    char buffer[64];
    UINT_PTR read[] = {reinterpret_cast<UINT_PTR>(buffer), sizeof buffer,
                       reinterpret_cast<UINT_PTR>(&count), 100};
    EXPECT_EQ(call(DEVIO_CODE_READ_DATA, handle, read), 50u);
    EXPECT_EQ(call(DEVIO_CODE_CLOSE, handle, nullptr), 0u);
    const auto history = device.waitForCommands(2);
    EXPECT_EQ(history[0]["command"], "@PJL ECHO portmain") << history.dump();

    // A queue found only by DNS-SD, with the long port name such queues have: typed by nothing,
    // so the automatic mode takes the standard kind; the job is accepted by the spooler.
    cups.addRawQueue("Discovered", "dnssd://Arvel%20MFP%204200%20series._pdl-datastream._tcp."
                                   "local/?uuid=e3248000-80ce-11db-8000-30055c000001");
    ASSERT_EQ(open("Discovered", nullptr, &handle), 0u) << cups.errorLog();
    EXPECT_EQ(call(DEVIO_CODE_WRITE_DATA, handle, write), 0u);
    EXPECT_EQ(call(DEVIO_CODE_CLOSE, handle, nullptr), 0u);
}

TEST_F(MainRoad, NotReadyDeviceClearsTheReadyBit) {
    snmp.reset();
    auto options = testsupport::SnmpdOptions::forDevice(device.state());
    options.address = device.address();
    options.ready = "FALSE";
    snmp = std::make_unique<testsupport::Snmpd>(options);
    ::setenv("VERIRID_SNMP_PORT", std::to_string(snmp->port()).c_str(), 1);
    HANDLE handle = nullptr;
    ASSERT_EQ(open(nullptr, device.portName().c_str(), &handle), 0u);
    BYTE status = 0;
    UINT_PTR statusSlots[] = {reinterpret_cast<UINT_PTR>(&status)};
    ASSERT_EQ(call(DEVIO_CODE_READ_STATUS, handle, statusSlots), 0u);
    EXPECT_EQ(status, 0xC8);
    EXPECT_EQ(call(DEVIO_CODE_CLOSE, handle, nullptr), 0u);
}

TEST_F(MainRoad, ClaimedPortKeepsOutASecondProcessUntilItDies) {
    testsupport::ChildProcess holder({PORTMAIN_HOLDER, device.portName()});
    std::string line;
    ASSERT_TRUE(holder.readLineFor(line, 20s));
    ASSERT_EQ(line, "OPEN 0");
    HANDLE handle = nullptr;
    EXPECT_EQ(open(nullptr, device.portName().c_str(), &handle), 183u);
    // One printer, one claim, whichever name reaches it.
    EXPECT_EQ(open(nullptr, device.address().c_str(), &handle), 183u) << "by its address";
    EXPECT_EQ(open("Office", nullptr, &handle), 183u) << "by its queue";
    ::kill(holder.pid(), SIGKILL);
    for (int i = 0; i < 200 && holder.exitStatusNow() < 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(holder.exitStatusNow(), 128 + SIGKILL);
    ASSERT_EQ(open(nullptr, device.portName().c_str(), &handle), 0u);
    checkDevice(handle);
}

TEST_F(MainRoad, UnreachableDeviceFailsTheOpenAndLeavesThePortFree) {
    const std::string nobody = "IP_" + testsupport::uniqueLoopbackAddress();
    HANDLE handle = nullptr;
    EXPECT_EQ(open(nullptr, nobody.c_str(), &handle), 110u);
    EXPECT_EQ(open(nullptr, nobody.c_str(), &handle), 110u) << "not 183: no claim was kept";
}

} // namespace
