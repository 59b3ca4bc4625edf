// The network discovery library: its pure parts, searches against private snmpd agents on
// loopback addresses (a loopback broadcast included), and the life of a search through the
// exports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dediviza/dediviza.h"
#include "device-info.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "porttest/temp-suite.h"
#include "search.h"
#include "targets.h"
#include "testsupport/peer-process.h"
#include "testsupport/snmpd-fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace dediviza;

// Tests the target, device and search code directly, then the same searches through the module's
// exports. Agents starts SNMP agents on loopback addresses sharing one port; planFor and search
// run a search against them and gather the reports by address. BroadcastRelay plays the broadcast
// network by passing one request to all its agents. The export tests hand a Collector to the
// search as context and wait on it for the finish notice.
Ipv4 ip(const char* text) {
    Ipv4 a = 0;
    EXPECT_TRUE(parseDotted(text, a)) << text;
    return a;
}

// ---- pure parts ----

TEST(dediviza_targets, ListsAndBroadcasts) {
    const char list[] = "127.0.0.5\0 127.0.0.6 \0not-an-address\0"
                        "127.0.0.5\0\0"
                        "127.0.0.9\0";
    const auto entries = splitTargetList(list);
    ASSERT_EQ(entries.size(), 4u) << "the list ends at its first empty entry";
    EXPECT_EQ(entries[1], "127.0.0.6");
    EXPECT_EQ(targetAddresses(entries, {}), (std::vector<Ipv4>{ip("127.0.0.5"), ip("127.0.0.6")}));

    const char local[] = "255.255.255.255\0"
                         "127.0.0.5\0";
    const std::vector<Ipv4> nets = {ip("192.0.2.255"), ip("198.51.100.255")};
    // The networks' addresses take the place of the broadcast entry, so they come before
    // 127.0.0.5.
    EXPECT_EQ(targetAddresses(splitTargetList(local), nets),
              (std::vector<Ipv4>{ip("192.0.2.255"), ip("198.51.100.255"), ip("127.0.0.5")}));
    // Each entry drops out for its own reason: no local networks given, the any-address, three
    // parts only, and a part above 255.
    EXPECT_TRUE(targetAddresses({"255.255.255.255", "0.0.0.0", "1.2.3", "1.2.3.256"}, {}).empty());
    EXPECT_TRUE(splitTargetList(nullptr).empty());
    for (Ipv4 b : localBroadcastAddresses())
        EXPECT_NE(b, ip("127.255.255.255")) << "the loopback network has no broadcast of its own";
}

// The device ID's fields are platform/devnode's reader's (tests/device-id-test.cpp there).
TEST(dediviza_device_info, MakerValue) {
    EXPECT_EQ(makerValue("VERIRID"), 0);
    EXPECT_EQ(makerValue(" Veririd\t"), 0) << "blanks around the text do not count";
    EXPECT_EQ(makerValue("Other"), -1);
    // A device without a device ID has an empty manufacturer and so gets -1, as the version-two
    // search below expects.
    EXPECT_EQ(makerValue(""), -1);
}

TEST(dediviza_device_info, NeighbourTableAndMac) {
    // The layout is that of Linux's /proc/net/arp. Flag 0x2 marks a complete entry, and 0x6 has
    // that bit set too, so the rows for .1 and .9 both count; 0x0 is still unresolved.
    const std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.0.2.1        0x1         0x2         00:80:92:4a:1c:2e     *        eth0\n"
        "192.0.2.7        0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.0.2.9        0x1         0x6         0a:0b:0c:0d:0e:0f     *        eth1\n"
        "192.0.2.10       0x1         0x2         zz:0b:0c:0d:0e:0f     *        eth1\n";
    EXPECT_EQ(macFromNeighbourTable(table, "192.0.2.1"), "00:80:92:4A:1C:2E");
    EXPECT_EQ(macFromNeighbourTable(table, "192.0.2.9"), "0A:0B:0C:0D:0E:0F");
    EXPECT_FALSE(macFromNeighbourTable(table, "192.0.2.7")) << "incomplete entry";
    EXPECT_FALSE(macFromNeighbourTable(table, "192.0.2.10"));
    EXPECT_FALSE(macFromNeighbourTable(table, "192.0.2.11"));
    // A mere prefix of an address in the table must not match the row of 192.0.2.1.
    EXPECT_FALSE(macFromNeighbourTable(table, "192.0.2"));
    // The length is given because the first byte is NUL and would end a plain C string at once.
    EXPECT_EQ(formatMac(std::string("\x00\x80\x92\x4a\x1c\x2e", 6)), "00:80:92:4A:1C:2E");
    // Six zero bytes have the right length but are no hardware address; the five bytes below fail
    // on length.
    EXPECT_FALSE(formatMac(std::string(6, '\0')));
    EXPECT_FALSE(formatMac("12345"));
}

// ---- searches against agents ----

std::string deviceId(const std::string& model) {
    // The search tests expect MFG, MDL and DES back as manufacturer, model and description.
    return "MFG:Veririd;CMD:PJL;MDL:" + model + ";CLS:PRINTER;DES:Veririd " + model + ";";
}

testsupport::SnmpdOptions agentFor(const std::string& model, const std::string& mac, uint16_t port,
                                   const std::string& address = "") {
    testsupport::SnmpdOptions o;
    o.address = address.empty() ? testsupport::uniqueLoopbackAddress() : address;
    // The broadcast test passes 0 here and lets the relay ask each agent for its real port.
    o.port = port;
    o.deviceId = deviceId(model);
    // The trailing "system" sets this text apart from the DES field, so a test can tell which of
    // the two became the description.
    o.sysDescr = "Veririd " + model + " system";
    o.macAddress = mac;
    return o;
}

// Agents on several loopback addresses, all on one UDP port as devices have.
struct Agents {
    explicit Agents(const std::vector<std::string>& models) {
        const std::string first = testsupport::uniqueLoopbackAddress();
        // The port is looked up on the first agent's address, and that agent then gets this very
        // address; the others take new addresses with the same port.
        port = testsupport::freeUdpPort(first);
        for (std::size_t i = 0; i < models.size(); ++i) {
            // One digit is appended, so at most nine models fit: the third agent gets
            // 00:80:92:00:00:03.
            const std::string mac = "00:80:92:00:00:0" + std::to_string(i + 1);
            agents.push_back(std::make_unique<testsupport::Snmpd>(
                agentFor(models[i], mac, port, i == 0 ? first : "")));
        }
    }
    std::vector<std::unique_ptr<testsupport::Snmpd>> agents;
    uint16_t port = 0;
};

SearchPlan planFor(const std::vector<std::string>& addresses, uint16_t port) {
    // The timing fields keep the plan's defaults; a test that needs short rounds sets them on the
    // returned plan.
    SearchPlan plan;
    for (const auto& a : addresses)
        plan.targets.push_back(ip(a.c_str()));
    plan.settings = snmpsettings::Settings{"public", port, 0 /* SNMPv1 */};
    return plan;
}

std::map<std::string, FoundDevice> search(const SearchPlan& plan, int* reports = nullptr) {
    std::map<std::string, FoundDevice> found;
    std::atomic<bool> stop{false};
    // The read end is the descriptor that could wake the search. Nothing is written to it and stop
    // stays false, so the search has to end by its own schedule.
    int wake[2];
    EXPECT_EQ(::pipe(wake), 0);
    int count = 0;
    EXPECT_TRUE(runSearch(plan, wake[0], stop, [&](const FoundDevice& f) {
        ++count;
        // A device reported twice overwrites its entry, so the map alone would hide the repeat;
        // count shows it.
        found[f.address] = f;
    }));
    ::close(wake[0]);
    ::close(wake[1]);
    if (reports)
        *reports = count;
    return found;
}

TEST(dediviza_search, FindsEachTargetOnceWithItsDeviceId) {
    Agents agents({"Arvel 4200", "Arvel 3100", "Brisk 20"});
    std::vector<std::string> addresses;
    for (auto& a : agents.agents)
        addresses.push_back(a->address());
    // An address without an agent delays nothing but its own answer.
    addresses.push_back(testsupport::uniqueLoopbackAddress());
    SearchPlan plan = planFor(addresses, agents.port);
    plan.roundMs = 200;
    plan.finalWaitMs = 200;
    int reports = 0;
    auto found = search(plan, &reports);
    // Four addresses are asked but only three have an agent; the silent one must not cause a
    // report.
    EXPECT_EQ(reports, 3);
    ASSERT_EQ(found.size(), 3u);
    const char* models[] = {"Arvel 4200", "Arvel 3100", "Brisk 20"};
    for (std::size_t i = 0; i < 3; ++i) {
        // operator[] adds an empty device for an unknown address, so the size is asserted first
        // and a missing device shows up as an empty model.
        const FoundDevice& f = found[addresses[i]];
        EXPECT_EQ(f.model, models[i]);
        EXPECT_EQ(f.manufacturer, "Veririd");
        // Without the word "system", this must be the device ID's DES field and not the system
        // description.
        EXPECT_EQ(f.description, std::string("Veririd ") + models[i]);
        EXPECT_EQ(f.maker, 0);
        // Loopback addresses have no neighbour entry: the device's interface address serves.
        EXPECT_EQ(f.mac, "00:80:92:00:00:0" + std::to_string(i + 1));
    }
}

TEST(dediviza_search, VersionTwoAndDevicesWithoutDeviceId) {
    Agents agents({"Arvel 4200"});
    // The second agent shares the port but has neither a device ID nor an interface address, so
    // the search must fall back on what is left.
    testsupport::SnmpdOptions plain = agentFor("x", "", agents.port);
    plain.deviceId = "";
    plain.sysDescr = "Some other agent";
    testsupport::Snmpd other(plain);
    SearchPlan plan = planFor({agents.agents[0]->address(), other.address()}, agents.port);
    plan.settings.version = 1; // SNMPv2c
    plan.macWaitMs = 200;
    auto found = search(plan);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[agents.agents[0]->address()].model, "Arvel 4200");
    const FoundDevice& o = found[other.address()];
    EXPECT_EQ(o.model, "");
    EXPECT_EQ(o.description, "Some other agent") << "the system description stands in";
    EXPECT_EQ(o.maker, -1);
    EXPECT_EQ(o.mac, "") << "no interface address either";
}

// Forwards datagrams between a broadcast listener and the agents, so that a request sent to the
// loopback broadcast address reaches every agent and each answer comes back from its own
// device's address and the devices' port.
class BroadcastRelay {
public:
    explicit BroadcastRelay(const std::vector<const testsupport::Snmpd*>& agents) {
        // The port is free on the broadcast address when the system picks it, but another process
        // of the test run may hold it on the wildcard address: then the devices' addresses
        // cannot take it, and another port is tried.
        for (int attempt = 0; attempt < 50 && m_devices.size() != agents.size(); ++attempt) {
            closeAll();
            // Port 0 lets the system choose; getsockname then tells which port the devices have to
            // share. If bound throws, closeAll has already run and no socket stays open.
            m_broadcast = bound("127.255.255.255", 0);
            sockaddr_in a{};
            socklen_t len = sizeof a;
            ::getsockname(m_broadcast, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
            for (const auto* agent : agents) {
                Device d;
                d.socket = tryBind(agent->address(), port);
                if (d.socket < 0) {
                    break;
                }
                d.agent = address(agent->address(), agent->port());
                m_devices.push_back(d);
            }
        }
        if (m_devices.size() != agents.size()) {
            // The destructor does not run for an object whose constructor throws, so the sockets
            // are closed here.
            closeAll();
            throw std::runtime_error("relay finds no port free on every device address");
        }
        // The thread starts last, when the sockets and m_devices are final; until the join in the
        // destructor only run uses them.
        m_thread = std::thread([this] { run(); });
    }
    ~BroadcastRelay() {
        // The order matters: run sees the flag after at most one 50 ms poll, and only once it has
        // ended may the sockets it polls be closed.
        m_stop = true;
        m_thread.join();
        closeAll();
    }
    uint16_t port = 0;

private:
    // One played device: a socket on the device's address and the relay's port, the real agent
    // behind it, and the latest sender, to whom the agent's answers go.
    struct Device {
        int socket = -1;
        sockaddr_in agent{};
        sockaddr_in requester{};
    };
    static sockaddr_in address(const std::string& text, uint16_t p) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        ::inet_pton(AF_INET, text.c_str(), &a.sin_addr);
        return a;
    }
    // A datagram socket bound to the address and port; -1 when it cannot be bound.
    static int tryBind(const std::string& text, uint16_t p) {
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = address(text, p);
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            // A failed bind and a failed socket call look alike to the caller.
            s = -1;
        }
        return s;
    }
    static int bound(const std::string& text, uint16_t p) {
        const int s = tryBind(text, p);
        if (s < 0)
            throw std::runtime_error("relay cannot bind " + text);
        return s;
    }
    void closeAll() {
        if (m_broadcast >= 0)
            ::close(m_broadcast);
        // Resetting the descriptor and clearing the list lets closeAll run again at any time, as
        // the constructor's retries need.
        m_broadcast = -1;
        for (auto& d : m_devices)
            ::close(d.socket);
        m_devices.clear();
    }
    void run() {
        char buffer[65536];
        while (!m_stop) {
            // Slot 0 is the broadcast listener and slot i belongs to m_devices[i - 1]; the loop
            // below relies on this order.
            std::vector<pollfd> fds{{m_broadcast, POLLIN, 0}};
            for (auto& d : m_devices)
                fds.push_back({d.socket, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(fds[i].fd, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0)
                    continue;
                auto send = [&](int s, const sockaddr_in& to) {
                    ::sendto(s, buffer, static_cast<size_t>(n), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to);
                };
                if (i == 0) {
                    for (auto& d : m_devices) {
                        // Each copy leaves through the device's own socket, so the agent replies
                        // to that socket. The requester is noted before sending, so the reply has
                        // somewhere to go.
                        d.requester = from;
                        send(d.socket, d.agent);
                    }
                    continue;
                }
                Device& d = m_devices[i - 1];
                // A device's socket hears two kinds of sender. The agent's datagram is an answer
                // and goes to the requester, appearing to come from the device's address and the
                // shared port; anything else is a request sent straight to the device and goes to
                // its agent.
                if (from.sin_addr.s_addr == d.agent.sin_addr.s_addr &&
                    from.sin_port == d.agent.sin_port) {
                    send(d.socket, d.requester);
                } else {
                    d.requester = from;
                    send(d.socket, d.agent);
                }
            }
        }
    }
    int m_broadcast = -1;
    std::vector<Device> m_devices;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(dediviza_search, BroadcastFindsEveryDeviceOnce) {
    testsupport::Snmpd one(agentFor("Arvel 4200", "00:80:92:00:00:01", 0));
    testsupport::Snmpd two(agentFor("Arvel 3100", "00:80:92:00:00:02", 0));
    // Declared after the agents, the relay is destroyed first, so its thread has stopped before
    // they go.
    BroadcastRelay relay({&one, &two});
    SearchPlan plan = planFor({"127.255.255.255"}, relay.port);
    plan.roundMs = 300;
    plan.finalWaitMs = 300;
    int reports = 0;
    auto found = search(plan, &reports);
    EXPECT_EQ(reports, 2) << "answers to every round come, but each device is reported once";
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[one.address()].model, "Arvel 4200");
    EXPECT_EQ(found[two.address()].model, "Arvel 3100");
    EXPECT_EQ(found[two.address()].mac, "00:80:92:00:00:02");
}

TEST(dediviza_search, SilentTargetsEndWithinTheLimit) {
    SearchPlan plan = planFor({testsupport::uniqueLoopbackAddress()}, 9);
    plan.rounds = 1000; // the schedule alone would take a quarter of an hour
    plan.limitMs = 300;
    // Running into the limit is a normal end: search still expects runSearch to return true.
    EXPECT_TRUE(search(plan).empty());
}

// ---- the exports ----

struct Collector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> addresses;
    std::vector<std::string> models;
    std::vector<std::string> extras;
    int finishes = 0;
    // Set once close has returned; a callback that begins after that is counted in afterClose.
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    bool closeInCallback = false;
    PFN_QorDiscovery_Close close = nullptr;

    static void callback(const QOR_DISCOVERY_HIT* hit, void* context) {
        auto* c = static_cast<Collector*>(context);
        // This check comes before the close below, so the callback that closes the search does not
        // count itself.
        if (c->closed)
            ++c->afterClose;
        // close is called before the lock is taken, so the test holds no lock of its own inside
        // it. The hit is still recorded afterwards.
        if (hit && c->closeInCallback) {
            c->close();
            c->closed = true;
        }
        std::lock_guard<std::mutex> g(c->lock);
        if (hit) {
            // The texts are copied into strings, so nothing refers to the hit once the callback
            // returns; a null field becomes an empty text.
            c->addresses.push_back(hit->address ? hit->address : "");
            c->models.push_back(hit->model ? hit->model : "");
            c->extras.push_back(hit->extra ? hit->extra : "");
        } else {
            ++c->finishes;
        }
        c->changed.notify_all();
    }
    bool waitFinish(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(lock);
        // The predicate also covers a notice that came before the wait began. The result is false
        // when the time runs out.
        return changed.wait_for(l, timeout, [&] { return finishes > 0; });
    }
};

class dediviza_exports : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test calls a null
        // pointer.
        ASSERT_TRUE(module) << platform::os::moduleLoadError();
        ipSearch = module.symbol<PFN_QorDiscovery_Start>("QorDiscovery_IP");
        ipxSearch = module.symbol<PFN_QorDiscovery_Start>("QorDiscovery_IPX");
        close = module.symbol<PFN_QorDiscovery_Close>("QorDiscovery_Close");
        ASSERT_TRUE(ipSearch && ipxSearch && close);
    }
    // The variable outlives the test that sets it, which is why the settings file test removes it
    // first.
    void usePort(uint16_t port) { ::setenv("VERIRID_SNMP_PORT", std::to_string(port).c_str(), 1); }

    platform::os::Module module{"dediviza.dll"};
    PFN_QorDiscovery_Start ipSearch = nullptr;
    PFN_QorDiscovery_Start ipxSearch = nullptr;
    PFN_QorDiscovery_Close close = nullptr;
    const DWORD params[2] = {60000, 0};
};

TEST_F(dediviza_exports, SearchEndsWithOneFinishNotice) {
    Agents agents({"Arvel 4200", "Brisk 20"});
    usePort(agents.port);
    // Adding the character '\0' keeps the NULs inside the string; the last one forms the empty
    // entry that ends the list.
    const std::string targets =
        agents.agents[0]->address() + '\0' + agents.agents[1]->address() + '\0' + '\0';
    Collector c;
    ASSERT_TRUE(ipSearch(QOR_DISCOVERY_SNMP, targets.c_str(), &Collector::callback, &c, params));
    ASSERT_TRUE(c.waitFinish(30s));
    // The extra wait gives a second finish notice time to arrive before the count is checked.
    std::this_thread::sleep_for(200ms);
    {
        std::lock_guard<std::mutex> g(c.lock);
        EXPECT_EQ(c.finishes, 1);
        ASSERT_EQ(c.addresses.size(), 2u);
        // Six pairs of hex digits and five colons make 17 characters.
        EXPECT_EQ(c.extras[0].size(), 17u) << "the MAC address";
    }
    // A search that has finished by itself must still be closed: the first close succeeds, and
    // only the second finds nothing to close.
    EXPECT_TRUE(close());
    EXPECT_FALSE(close());
    EXPECT_EQ(platform::os::lastError(), 1444u);
}

TEST_F(dediviza_exports, ArgumentsAndOneSearchAtATime) {
    Collector c;
    // An empty list and a list with only a host name both leave no address to ask, so the start is
    // refused.
    const char none[] = "\0";
    const char bad[] = "printer.example\0\0";
    EXPECT_FALSE(ipSearch(QOR_DISCOVERY_SNMP, none, &Collector::callback, &c, params));
    EXPECT_EQ(platform::os::lastError(), 87u);
    EXPECT_FALSE(ipSearch(QOR_DISCOVERY_SNMP, bad, &Collector::callback, &c, params));
    EXPECT_FALSE(ipSearch(1, "127.0.0.1\0", &Collector::callback, &c, params));
    // None of the four refused starts may leave a search behind, or the valid start below would be
    // turned away as a second one.
    EXPECT_FALSE(ipSearch(QOR_DISCOVERY_SNMP, "127.0.0.1\0", nullptr, &c, params));

    usePort(9); // nothing answers there
    const std::string silent = testsupport::uniqueLoopbackAddress() + '\0' + '\0';
    ASSERT_TRUE(ipSearch(QOR_DISCOVERY_SNMP, silent.c_str(), &Collector::callback, &c, params));
    // The first search is still waiting for its silent target, so a second start must fail.
    EXPECT_FALSE(ipSearch(QOR_DISCOVERY_SNMP, silent.c_str(), &Collector::callback, &c, params));
    EXPECT_EQ(platform::os::lastError(), 170u);
    EXPECT_TRUE(close());
    c.closed = true;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(c.afterClose, 0);
    EXPECT_EQ(c.finishes, 0) << "a closed search sends no finish notice";
}

TEST_F(dediviza_exports, NoCallbackAfterClose) {
    Agents agents({"Arvel 4200", "Arvel 3100", "Brisk 20"});
    usePort(agents.port);
    std::string targets;
    for (auto& a : agents.agents)
        targets += a->address() + '\0';
    targets += '\0';
    // Closing at every moment of a search, from outside and from the callback itself.
    for (int delayMs : {0, 1, 5, 20, 60}) {
        // Each round has its own collector, which lives 50 ms past the close so that a late
        // callback would be counted.
        Collector c;
        ASSERT_TRUE(
            ipSearch(QOR_DISCOVERY_SNMP, targets.c_str(), &Collector::callback, &c, params));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        EXPECT_TRUE(close());
        // Set only after close has returned: callbacks that run while close is at work are
        // allowed.
        c.closed = true;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(c.afterClose, 0) << delayMs;
    }
    Collector c;
    c.closeInCallback = true;
    c.close = close;
    ASSERT_TRUE(ipSearch(QOR_DISCOVERY_SNMP, targets.c_str(), &Collector::callback, &c, params));
    // No finish notice comes after a close, so the test waits a fixed time and not on waitFinish.
    std::this_thread::sleep_for(3s);
    // Three agents could answer, but the first hit closes the search, so it stays the only one.
    EXPECT_EQ(c.addresses.size(), 1u);
    EXPECT_EQ(c.afterClose, 0);
    EXPECT_EQ(c.finishes, 0);
}

TEST_F(dediviza_exports, IpxFindsNothing) {
    Collector c;
    // An IPX search starts and sends its finish notice like any other but reports no device. The
    // literal's own NUL after the written one completes the list's end.
    ASSERT_TRUE(
        ipxSearch(QOR_DISCOVERY_SNMP, "00000001:000000000001\0", &Collector::callback, &c, params));
    ASSERT_TRUE(c.waitFinish(10s));
    EXPECT_TRUE(c.addresses.empty());
    EXPECT_TRUE(close());
}

TEST_F(dediviza_exports, SettingsFileChoosesPortAndVersion) {
    Agents agents({"Arvel 4200"});
    ::unsetenv("VERIRID_SNMP_PORT");
    porttest::TempSuite suite;
    suite.writeFile("dediviza.ini", "[SNMP]\nPort=" + std::to_string(agents.port) +
                                        "\nVersion=2\nCommunity=public\n");
    const std::string targets = agents.agents[0]->address() + '\0' + '\0';
    Collector c;
    ASSERT_TRUE(ipSearch(QOR_DISCOVERY_SNMP, targets.c_str(), &Collector::callback, &c, params));
    ASSERT_TRUE(c.waitFinish(30s));
    // The agent's port is chosen at run time and the variable is unset, so a hit shows that the
    // port came from the file.
    ASSERT_EQ(c.models.size(), 1u);
    EXPECT_EQ(c.models[0], "Arvel 4200");
    EXPECT_TRUE(close());
}

} // namespace
