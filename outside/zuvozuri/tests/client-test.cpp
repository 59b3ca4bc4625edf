// The client against a private snmpd on a loopback address: the requests the port libraries
// make (device ID, ready state, status table, set), the settings, the refusals, no answer, and
// a close while an exchange runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/peer-process.h"
#include "testsupport/snmpd-fixture.h"
#include "zuvozuri/zuvozuri.h"

namespace {

// Posts messages through the client's exported functions and checks what its callback delivers,
// mostly with a real agent answering. A global environment starts the agent and writes the
// settings before the first test; the fixture then opens a port for each test and closes it
// afterwards. Each message carries the test's Replies object as its context, where the callback
// stores a copy under a lock while the test waits in next(). The agent lives for the whole run, so
// a value that one test sets stays set for the tests after it.
const std::string kArc = testsupport::kEnterpriseArc;
const std::string kReadyOid = kArc + ".1.1.1.1.2.30.0";
const std::string kStatusOid = kArc + ".1.3.1.1.8.3.1.2";

// Holds strings of its own, because the test reads them after the callback has returned.
struct ReplyBinding {
    std::string oid;
    int32_t type;
    std::string value;
};

struct ReplyCopy {
    bool none = false; // the client reported that no reply came
    int32_t errorStatus = 0;
    std::vector<ReplyBinding> bindings;
};

// Receives replies as a port library's reply callback does: copies them during the call.
class Replies {
public:
    // Static, so that it can serve as a plain function pointer; context brings the object back. A
    // null reply is stored too, which lets a test tell "the client gave up" from "no callback
    // came".
    static void callback(void* context, SNMP_MESSAGE* reply) {
        auto* self = static_cast<Replies*>(context);
        ReplyCopy copy;
        if (reply == nullptr) {
            copy.none = true;
        } else {
            copy.errorStatus = reply->errorStatus;
            for (int32_t i = 0; i < reply->bindingCount; ++i) {
                const SNMP_VARBIND& b = reply->bindings[i];
                // Built from pointer and length, so a value with NUL bytes inside arrives whole.
                copy.bindings.push_back(
                    {b.oid, b.type, std::string(static_cast<const char*>(b.value), b.length)});
            }
        }
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_replies.push_back(std::move(copy));
        self->m_changed.notify_all();
    }
    // Hands out replies in order of arrival, each one once. The predicate is tested before
    // waiting, so a reply that came earlier is returned at once. nullopt means that no callback
    // came in time, which differs from a copy with none set.
    std::optional<ReplyCopy> next(int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return m_taken < m_replies.size(); })) {
            return std::nullopt;
        }
        return m_replies[m_taken++];
    }
    // Counts the replies already taken as well, since next() only moves an index and erases
    // nothing.
    std::size_t count() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_replies.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<ReplyCopy> m_replies;
    std::size_t m_taken = 0;
};

// One agent for the whole program, a suite folder with the client's settings, and the agent's
// port in the environment as a test of a port library would set it.
class Agent : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::SnmpdOptions options;
        // The tests compare against these values: the ready state "FALSE" and the three status
        // rows in this order.
        options.ready = "FALSE";
        options.statusTable = {10001, 10023, 40000};
        // The object that the set test changes and reads back.
        options.extra.push_back({kArc + ".2.1.0", "octet_str", "initial", true});
        agent = std::make_unique<testsupport::Snmpd>(options);
        folder = std::make_unique<testsupport::TempFolder>("zuvozuri-suite");
        // Needs the folder to exist already, as the file is written into it.
        writeSettings("public");
        ::setenv("VERIRID_SUITE_DIR", folder->path().c_str(), 1);
        ::setenv("VERIRID_SNMP_PORT", std::to_string(agent->port()).c_str(), 1);
    }
    void TearDown() override {
        agent.reset();
        folder.reset();
    }
    // Replaces the whole file, so the community given last is the only one in it.
    static void writeSettings(const std::string& community) {
        testsupport::writeFile(folder->file("zuvozuri.ini"),
                               "[SNMP]\nCommunity=" + community + "\nVersion=1\n");
    }

    static std::unique_ptr<testsupport::Snmpd> agent;
    static std::unique_ptr<testsupport::TempFolder> folder;
};
std::unique_ptr<testsupport::Snmpd> Agent::agent;
std::unique_ptr<testsupport::TempFolder> Agent::folder;
// The initialiser runs before main, which registers the environment in time for the test run.
// GoogleTest takes ownership of the object and deletes it.
const auto* g_agent = ::testing::AddGlobalTestEnvironment(new Agent);

class ZuvozuriClient : public ::testing::Test {
protected:
    void SetUp() override {
        port = ZuvOzuri_OpenPort(1, 0);
        // A failure here skips the test body, but TearDown still runs, then with the port value
        // that was refused.
        ASSERT_GT(port, 0);
        address = Agent::agent->address();
    }
    void TearDown() override {
        // Also runs after a test that has closed the port itself, so the result is not checked.
        // The settings go back to "public" because a test may have changed them in the shared
        // folder.
        ZuvOzuri_ClosePort(port);
        Agent::writeSettings("public");
    }

    // A message as the port libraries build it: one binding, time-outs 5000, 3000, 1000.
    SNMP_MESSAGE message(int32_t pdu, SNMP_VARBIND* binding) {
        // Fields not named below stay zero, remotePort among them; a test that talks to another
        // socket sets it. The message only points at address, the binding and replies, so these
        // must outlive the post.
        SNMP_MESSAGE m = {};
        m.address = address.c_str();
        m.pduType = pdu;
        m.totalTimeoutMs = 5000;
        m.firstWaitMs = 3000;
        m.retryWaitMs = 1000;
        m.bindingCount = 1;
        m.bindings = binding;
        m.callback = Replies::callback;
        m.context = &replies;
        return m;
    }
    // Posts one binding and waits for its answer. nullopt stands for a refused post as well as for
    // no callback within ten seconds. It takes the next reply in the queue, so no earlier message
    // may still be unanswered.
    std::optional<ReplyCopy> request(int32_t pdu, const std::string& oid, int32_t type = 5,
                                     const std::string& value = "") {
        // An empty value is passed as a null pointer with length 0. The cast is needed because the
        // binding's value pointer is not const.
        SNMP_VARBIND b = {oid.c_str(), type, static_cast<int32_t>(value.size()),
                          value.empty() ? nullptr : const_cast<char*>(value.data())};
        SNMP_MESSAGE m = message(pdu, &b);
        if (ZuvOzuri_PostSnmpMessage(port, &m) != 0) {
            return std::nullopt;
        }
        return replies.next();
    }

    int32_t port = 0;
    std::string address;
    Replies replies;
};

} // namespace

TEST_F(ZuvozuriClient, GetsTheDeviceIdAndTheReadyState) {
    const auto id = request(SNMP_PDU_GET, testsupport::kDeviceIdOid);
    ASSERT_TRUE(id);
    ASSERT_FALSE(id->none);
    EXPECT_EQ(id->errorStatus, 0);
    ASSERT_EQ(id->bindings.size(), 1u);
    EXPECT_EQ(id->bindings[0].oid, testsupport::kDeviceIdOid);
    EXPECT_EQ(id->bindings[0].type, SNMP_TYPE_OCTET_STRING);
    // SetUp leaves deviceId alone in the agent's options, so a default-constructed SnmpdOptions
    // holds the expected text.
    EXPECT_EQ(id->bindings[0].value, testsupport::SnmpdOptions{}.deviceId);

    // The request may carry a leading dot; the reply's OID comes back without it.
    const auto ready = request(SNMP_PDU_GET, "." + kReadyOid);
    ASSERT_TRUE(ready);
    ASSERT_EQ(ready->bindings.size(), 1u);
    EXPECT_EQ(ready->bindings[0].oid, kReadyOid);
    EXPECT_EQ(ready->bindings[0].value, "FALSE");
}

TEST_F(ZuvozuriClient, GetNextWalksTheStatusTableAsDecimalText) {
    std::vector<std::string> values;
    std::string oid = kStatusOid;
    // Three rows are expected, so the fourth answer should end the walk. The limit of five stops a
    // walk that never leaves the column, and an extra row still shows up in the comparison.
    while (values.size() < 5) {
        const auto r = request(SNMP_PDU_GET_NEXT, oid);
        ASSERT_TRUE(r);
        ASSERT_FALSE(r->none);
        // The dot after the prefix matters: without it, a column ending in ".1.20" would pass as
        // part of ".1.2". rfind from position 0 matches only at the start.
        if (r->errorStatus != 0 || r->bindings.empty() ||
            r->bindings[0].oid.rfind(kStatusOid + ".", 0) != 0) {
            break;
        }
        EXPECT_EQ(r->bindings[0].type, SNMP_TYPE_INTEGER);
        values.push_back(r->bindings[0].value);
        // The OID just returned is the starting point of the next request, which moves the walk on
        // by one row.
        oid = r->bindings[0].oid;
    }
    EXPECT_EQ(values, (std::vector<std::string>{"10001", "10023", "40000"}));
}

TEST_F(ZuvozuriClient, MissingObjectIsNoSuchName) {
    const auto r = request(SNMP_PDU_GET, kArc + ".9.9.9.0");
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->none);
    EXPECT_EQ(r->errorStatus, 2); // noSuchName
}

TEST_F(ZuvozuriClient, SetNeedsTheWriteCommunityFromTheSettings) {
    const std::string object = kArc + ".2.1.0";
    auto r = request(SNMP_PDU_SET, object, SNMP_TYPE_OCTET_STRING, "changed");
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->none);
    EXPECT_NE(r->errorStatus, 0); // "public" may only read

    // The port stays open across the change, so the test also shows that new settings reach later
    // messages without reopening it.
    Agent::writeSettings("private");
    r = request(SNMP_PDU_SET, object, SNMP_TYPE_OCTET_STRING, "changed");
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->none);
    EXPECT_EQ(r->errorStatus, 0);
    // Reading the object back proves that the agent stored the value and did not merely report
    // success.
    r = request(SNMP_PDU_GET, object);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->bindings.size(), 1u);
    EXPECT_EQ(r->bindings[0].value, "changed");
}

TEST_F(ZuvozuriClient, PostedMessageIsCopied) {
    std::string oid = testsupport::kDeviceIdOid;
    std::string text = address;
    SNMP_VARBIND b = {oid.c_str(), 5, 0, nullptr};
    SNMP_MESSAGE m = message(SNMP_PDU_GET, &b);
    m.address = text.c_str();
    ASSERT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), 0);
    // Overwrites the caller's texts right after the post. A client that had kept only the pointers
    // could send the wrong OID or address, and the expected reply would not come.
    std::fill(oid.begin(), oid.end(), 'x');
    std::fill(text.begin(), text.end(), 'x');
    const auto r = replies.next();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->bindings.size(), 1u);
    EXPECT_EQ(r->bindings[0].oid, testsupport::kDeviceIdOid);
}

TEST_F(ZuvozuriClient, RefusedMessagesAreNotPosted) {
    const std::string oid = testsupport::kDeviceIdOid;
    SNMP_VARBIND good = {oid.c_str(), 5, 0, nullptr};
    // The message is null here as well, so this result shows that the port is checked first.
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port + 1000, nullptr), ZUVOZURI_POST_BAD_PORT);
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, nullptr), ZUVOZURI_POST_BAD_MESSAGE);
    SNMP_MESSAGE m = message(999, &good);
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), ZUVOZURI_POST_BAD_MESSAGE);
    m = message(SNMP_PDU_GET, &good);
    m.callback = nullptr;
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), ZUVOZURI_POST_BAD_MESSAGE);
    // A host name, a short address, a transport prefix, a port suffix and a path: only a bare
    // dotted address may pass.
    for (const char* bad : {"localhost", "1.2.3", "udp:127.0.0.1", "127.0.0.1:161", "unix:/x"}) {
        m = message(SNMP_PDU_GET, &good);
        m.address = bad;
        EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), ZUVOZURI_POST_BAD_ADDRESS) << bad;
    }
    m = message(SNMP_PDU_GET, &good);
    m.bindingCount = 0;
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), ZUVOZURI_POST_BAD_BINDING);
    SNMP_VARBIND badOid = {"1.3.x", 5, 0, nullptr};
    m = message(SNMP_PDU_GET, &badOid);
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), ZUVOZURI_POST_BAD_BINDING);
    // A null type has no value to write, so a set refuses it although the OID is good.
    SNMP_VARBIND nullSet = {oid.c_str(), SNMP_TYPE_NULL, 0, nullptr};
    m = message(SNMP_PDU_SET, &nullSet);
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), ZUVOZURI_POST_BAD_BINDING);
    // A refusal is told by the return value alone; the callback has not been called for any of
    // these messages.
    EXPECT_EQ(replies.count(), 0u);

    // 0 is the failure result of both functions: for an open that is refused and for the close of
    // an unknown port.
    EXPECT_EQ(ZuvOzuri_OpenPort(2, 0), 0);
    EXPECT_EQ(ZuvOzuri_ClosePort(port + 1000), 0);
}

TEST_F(ZuvozuriClient, SilentAgentGivesNoReplyWithinTheTimeOuts) {
    // A UDP socket of the test's own that never answers.
    const std::string silent = testsupport::uniqueLoopbackAddress();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa = {};
    // sin_port stays 0, so the system picks a free port, which getsockname then reports.
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, silent.c_str(), &sa.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);

    const std::string oid = testsupport::kDeviceIdOid;
    SNMP_VARBIND b = {oid.c_str(), 5, 0, nullptr};
    SNMP_MESSAGE m = message(SNMP_PDU_GET, &b);
    m.address = silent.c_str();
    m.remotePort = ntohs(sa.sin_port);
    // With these waits, sends are due at about 0, 300, 450 and 600 ms, and the exchange ends at
    // 700 ms. The test asks for at least three datagrams, which leaves room for a slow machine.
    m.totalTimeoutMs = 700;
    m.firstWaitMs = 300;
    m.retryWaitMs = 150;
    ASSERT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), 0);
    const auto r = replies.next(5000);
    ASSERT_TRUE(r);
    // Giving up is reported through the callback with a null reply, not by silence.
    EXPECT_TRUE(r->none);
    // The request was sent, then sent again after each wait without an answer.
    char datagram[1500];
    int received = 0;
    // The socket has queued the datagrams in the meantime. MSG_DONTWAIT makes recv fail once the
    // queue is empty, which ends the count.
    while (::recv(fd, datagram, sizeof datagram, MSG_DONTWAIT) > 0) {
        ++received;
    }
    EXPECT_GE(received, 3);
    ::close(fd);
}

TEST_F(ZuvozuriClient, CloseGivesUpTheExchangeAndNoCallbackFollows) {
    const std::string silent = testsupport::uniqueLoopbackAddress();
    const uint16_t silentPort = testsupport::freeUdpPort(silent);
    const std::string oid = testsupport::kDeviceIdOid;
    SNMP_VARBIND b = {oid.c_str(), 5, 0, nullptr};
    SNMP_MESSAGE m = message(SNMP_PDU_GET, &b);
    m.address = silent.c_str();
    m.remotePort = silentPort;
    // Far longer than the test runs, so the exchange cannot end by its own time-out before the
    // close.
    m.totalTimeoutMs = 60000;
    ASSERT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), 0);
    // A second message gives the close more than one to give up.
    ASSERT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), 0);
    // Leaves the client 100 ms to start the exchange, so that the close meets it under way.
    usleep(100000);
    EXPECT_EQ(ZuvOzuri_ClosePort(port), 1);
    // Not even a "no reply" callback may come, since the caller's context could be gone after the
    // close.
    EXPECT_FALSE(replies.next(300));
    EXPECT_EQ(ZuvOzuri_PostSnmpMessage(port, &m), ZUVOZURI_POST_BAD_PORT);
}
