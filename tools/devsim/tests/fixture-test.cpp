// The devsim fixture itself: addresses, ports, several devices, state in and out, the program's
// refusal of other addresses.
#include "pjl-client.h"

#include "testsupport/peer-process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace devsimtest;

// Each device has an address of its own on the suite's port 9100, never 127.0.0.1, and keeps a
// state of its own.
TEST(devsim_fixture, SeveralDevicesAtOnce) {
    Devsim first;
    Devsim second({.stateJson = R"({"device": {"countryCode": "SUI"}})"});
    EXPECT_NE(first.address(), second.address());
    EXPECT_EQ(first.port(), 9100);
    EXPECT_EQ(second.port(), 9100);
    EXPECT_NE(first.address().rfind("127.0.0.", 0), 0u);

    PjlClient a(first.address(), first.port());
    PjlClient b(second.address(), second.port());
    EXPECT_EQ(a.exchange({"@PJL DINQUIRE QORCOUNTRYCODE"}),
              reply("@PJL DINQUIRE QORCOUNTRYCODE", "FRE\r\n"));
    EXPECT_EQ(b.exchange({"@PJL DINQUIRE QORCOUNTRYCODE"}),
              reply("@PJL DINQUIRE QORCOUNTRYCODE", "SUI\r\n"));
    EXPECT_EQ(first.portName(), "IP_" + first.address());
}

TEST(devsim_fixture, ChosenAndFreePorts) {
    const std::string address = Devsim::uniqueLoopbackAddress();
    const std::uint16_t chosen = testsupport::freeTcpPort(address);
    Devsim fixed({.address = address, .port = chosen});
    EXPECT_EQ(fixed.port(), chosen);
    Devsim any({.port = 0});
    EXPECT_NE(any.port(), 0);
    PjlClient client(any.address(), any.port());
    EXPECT_EQ(client.exchange({"@PJL ECHO x"}), reply("@PJL ECHO x", ""));

    // The same address and port twice: the second start fails with the reason.
    EXPECT_THROW(Devsim({.address = address, .port = chosen}), std::runtime_error);
}

// A state goes in as text or file, is replaced while running, and comes back at stop.
TEST(devsim_fixture, StateInAndOut) {
    testsupport::TempFolder folder("devsim-test");
    testsupport::writeFile(folder.file("mine.json"), R"({"color": {"hue": "7"}})");
    Devsim device({.stateFile = folder.file("mine.json")});
    EXPECT_EQ(device.state()["color"]["hue"], "7");
    EXPECT_EQ(device.state()["pin"]["maxUsers"], 100); // defaults fill what the file leaves out

    device.setState(R"({"color": {"hue": "-2", "saturation": "4"}})");
    PjlClient client(device.address(), device.port());
    client.exchange({"@PJL DEFAULT QORSCANTOPRINTSATURATION=9"});
    const Json saved = device.stop();
    EXPECT_FALSE(device.running());
    EXPECT_EQ(saved["color"]["hue"], "-2");
    EXPECT_EQ(saved["color"]["saturation"], "9");
    EXPECT_EQ(device.state(), saved);

    EXPECT_THROW(device.setState(R"({"pin": {"accounts": "none"}})"), std::runtime_error);
    EXPECT_THROW(Devsim({.stateJson = R"({"pin": {"accounts": "none"}})"}), std::runtime_error);
}

TEST(devsim_fixture, SampleDeviceIsComplete) {
    const Json sample = Devsim::sampleState();
    for (const char* section :
         {"device", "email", "fax", "profiles", "pin", "color", "density", "menu"})
        EXPECT_TRUE(sample.contains(section)) << section;
    EXPECT_GE(sample["email"]["entries"].size(), 3u);
    EXPECT_GE(sample["pin"]["accounts"].size(), 3u);
    EXPECT_EQ(sample["density"]["params"].size(), 28u);
}

// The simulator holds none of the test's descriptors: a listening socket the test closes is
// free again at once.
TEST(devsim_fixture, ChildHoldsNoneOfTheTestsSockets) {
    const std::string address = Devsim::uniqueLoopbackAddress();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0); // deliberately without close-on-exec
    ASSERT_GE(fd, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    Devsim device;
    ::close(fd);

    const int again = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(again, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ::close(again);
}

// Started by hand with only an address, the program serves the sample device beside it.
TEST(devsim_program, DefaultsToTheSampleDevice) {
    const std::string address = Devsim::uniqueLoopbackAddress();
    testsupport::ChildProcess child({DEVSIM_PROGRAM, "--listen", address + ":0"});
    std::string line;
    ASSERT_TRUE(child.readLineFor(line, std::chrono::seconds(10)));
    ASSERT_EQ(line.rfind("LISTEN " + address + ":", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
    ASSERT_TRUE(child.readLineFor(line, std::chrono::seconds(10)));
    EXPECT_EQ(line, "READY");
    PjlClient client(address, port);
    EXPECT_EQ(client.exchange({"@PJL INFO ID"}), reply("@PJL INFO ID", "\"Arvel MFP 4200\"\r\n"));
    EXPECT_EQ(child.stop(), 0);
}

// The program listens on loopback addresses only.
TEST(devsim_program, RefusesOtherAddresses) {
    for (const char* address :
         {"192.0.2.1:9100", "0.0.0.0:9100", "localhost:9100", "127.0.0.300"}) {
        testsupport::ChildProcess child({DEVSIM_PROGRAM, "--listen", address});
        std::string line;
        EXPECT_FALSE(child.readLineFor(line, std::chrono::seconds(5))) << address;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (child.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(child.exitStatusNow(), 2) << address;
    }
}

} // namespace
