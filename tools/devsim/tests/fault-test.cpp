// The faults the simulator injects, each seen from a raw socket, and changed while it runs.
#include "pjl-client.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace devsimtest;

const std::string kEcho = reply("@PJL ECHO one", "");
const std::string kCountry = reply("@PJL DINQUIRE QORCOUNTRYCODE", "FRE\r\n");

class devsim_fault : public testing::Test {
protected:
    Devsim device;
    PjlClient client{device.address(), device.port()};
};

// Faults that hold a reply back for a time: nothing early, then the whole reply.
struct HoldBack {
    const char* name;
    const char* rules;
};

void PrintTo(const HoldBack& c, std::ostream* out) {
    *out << c.name;
}

class devsim_fault_hold : public testing::TestWithParam<HoldBack> {};

TEST_P(devsim_fault_hold, ReplyComesWholeAfterTheTime) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    device.setFaults(GetParam().rules);
    client.send(job({"@PJL ECHO one"}));
    EXPECT_EQ(client.readFor(400ms), "");
    EXPECT_EQ(client.readReplies(1), kEcho);
}

INSTANTIATE_TEST_SUITE_P(
    devsim_kinds, devsim_fault_hold,
    testing::Values(HoldBack{"Delay", R"([{"kind": "delay", "ms": 1500}])"},
                    HoldBack{"BusyForATime", R"([{"kind": "busy", "ms": 1500}])"}),
    [](const testing::TestParamInfo<HoldBack>& info) { return std::string(info.param.name); });

// A reply in pieces comes as the first piece alone, the rest after the gaps.
TEST_F(devsim_fault, Pieces) {
    device.setFaults(R"([{"kind": "pieces", "size": 5, "gapMs": 600}])");
    client.send(job({"@PJL ECHO one"}));
    EXPECT_EQ(client.readFor(300ms), kEcho.substr(0, 5));
    EXPECT_EQ(client.readReplies(1, 10s), kEcho.substr(5));
}

// The connection closes after the given number of bytes of the matching reply.
TEST_F(devsim_fault, DropAfterBytes) {
    device.setFaults(R"([{"kind": "drop", "afterBytes": 7, "match": "COUNTRY"}])");
    client.send(job({"@PJL ECHO one", "@PJL DINQUIRE QORCOUNTRYCODE", "@PJL ECHO two"}));
    EXPECT_EQ(client.readToEnd(), kEcho + kCountry.substr(0, 7));
    EXPECT_TRUE(client.closed());
}

// A truncated reply is cut short and the connection goes on.
TEST_F(devsim_fault, Truncate) {
    device.setFaults(R"([{"kind": "truncate", "bytes": 10, "match": "COUNTRY"}])");
    client.send(job({"@PJL DINQUIRE QORCOUNTRYCODE", "@PJL ECHO one"}));
    EXPECT_EQ(client.readReplies(1), kCountry.substr(0, 10) + kEcho);
}

TEST_F(devsim_fault, GarbageBeforeTheReply) {
    device.setFaults(R"([{"kind": "garbage", "text": "\u0000\u001b#noise#", "match": "ECHO"}])");
    EXPECT_EQ(client.exchange({"@PJL ECHO one"}), std::string("\0\x1b#noise#", 9) + kEcho);
}

TEST_F(devsim_fault, ReplaceTheWholeReply) {
    device.setFaults(R"([{"kind": "replace", "text": "FALSE", "match": "COUNTRY"}])");
    client.send(job({"@PJL DINQUIRE QORCOUNTRYCODE", "@PJL ECHO one"}));
    EXPECT_EQ(client.readReplies(1), "FALSE" + kEcho);
}

// A refused command is not carried out: the device answers the rule's word in its place and
// keeps its state; the next command, once the rule has run out, is carried out.
TEST_F(devsim_fault, RefuseLeavesTheStateAsItWas) {
    device.setFaults(R"([{"kind": "refuse", "match": "DEFAULT COPIES", "times": 1}])");
    EXPECT_EQ(client.exchange({"@PJL DEFAULT COPIES=7"}),
              reply("@PJL DEFAULT COPIES=7", "FAILED\r\n"));
    EXPECT_EQ(client.exchange({"@PJL INQUIRE COPIES"}), reply("@PJL INQUIRE COPIES", "1\r\n"));
    client.exchange({"@PJL DEFAULT COPIES=7"});
    EXPECT_EQ(client.exchange({"@PJL INQUIRE COPIES"}), reply("@PJL INQUIRE COPIES", "7\r\n"));
}

// A payload over the device's limit is passed over unanswered; a smaller one is carried out, and
// the device goes on with the next command.
TEST_F(devsim_fault, PayloadOverTheLimitIsPassedOverUnanswered) {
    device.setFaults(R"([{"kind": "payloadLimit", "bytes": 60, "match": "email_address"}])");
    const std::string small = "EntryNumber,Name,EmailAddress\r\n#01,a,a@example.com\r\n";
    const std::string large = small + "#02,bbbbbbbbbbbbbbbbbbbb,b@example.com\r\n";
    const auto write = [](const std::string& payload) {
        return "@PJL QORRESOURCEWRITE LOCATION=\"email_address\" SIZE=" +
               std::to_string(payload.size()) + "\r\n" + payload;
    };
    client.send("\x1b%-12345X" + write(large) + "@PJL ECHO one\r\n\x1b%-12345X");
    EXPECT_EQ(client.readReplies(1), kEcho);
    EXPECT_EQ(device.state()["email"]["entries"].size(), 4u) << "the sample's entries stay";
    ASSERT_LT(small.size(), 60u);
    client.send("\x1b%-12345X" + write(small) + "@PJL ECHO one\r\n\x1b%-12345X");
    EXPECT_EQ(client.readReplies(2),
              reply("@PJL QORRESOURCEWRITE LOCATION=\"email_address\"", "PASSED\r\n") + kEcho);
    EXPECT_EQ(device.state()["email"]["entries"].size(), 1u);
}

// A whole job answered by one word alone: the first reply replaced, the others silenced.
TEST_F(devsim_fault, OneWordForTheWholeJob) {
    device.setFaults(R"([{"kind": "replace", "text": "FALSE", "times": 1}, {"kind": "silence"}])");
    client.send(job({"@PJL ECHO one", "@PJL ECHO two", "@PJL ECHO three"}));
    EXPECT_EQ(client.readFor(500ms), "FALSE");
}

// Silence swallows the matching reply only; the device keeps reading and answering.
TEST_F(devsim_fault, SilenceForMatchingCommands) {
    device.setFaults(R"([{"kind": "silence", "match": "COUNTRY|INFO ID"}])");
    client.send(job({"@PJL DINQUIRE QORCOUNTRYCODE", "@PJL INFO ID", "@PJL ECHO one"}));
    EXPECT_EQ(client.readReplies(1), kEcho);
    EXPECT_EQ(device.history().size(), 3u);
}

// A busy device leaves connections unread until the rule goes; then the job is answered.
TEST_F(devsim_fault, BusyUntilCleared) {
    device.setFaults(R"([{"kind": "busy"}])");
    client.send(job({"@PJL ECHO one"}));
    EXPECT_EQ(client.readFor(500ms), "");
    EXPECT_TRUE(device.history().empty());
    device.clearFaults();
    EXPECT_EQ(device.waitForCommands(1)[0]["command"], "@PJL ECHO one");
    EXPECT_EQ(client.readReplies(1), kEcho);
}

// A counted rule applies that many times and then no more.
TEST_F(devsim_fault, CountedRuleRunsOut) {
    device.setFaults(R"([{"kind": "silence", "times": 1}])");
    client.send(job({"@PJL ECHO one", "@PJL ECHO one"}));
    EXPECT_EQ(client.readReplies(1), kEcho);
    EXPECT_EQ(client.exchange({"@PJL ECHO one"}), kEcho);
}

// A rule with "after" lets that many matching commands pass first; others do not count.
TEST_F(devsim_fault, RuleAfterMatchingCommandsHavePassed) {
    device.setFaults(R"([{"kind": "silence", "match": "COUNTRY", "after": 1, "times": 1}])");
    EXPECT_EQ(client.exchange({"@PJL ECHO one", "@PJL DINQUIRE QORCOUNTRYCODE"}), kEcho + kCountry);
    client.send(job({"@PJL DINQUIRE QORCOUNTRYCODE", "@PJL ECHO one"}));
    EXPECT_EQ(client.readReplies(1), kEcho);
    EXPECT_EQ(client.exchange({"@PJL DINQUIRE QORCOUNTRYCODE"}), kCountry);
}

// Faults change while a connection stays open, and can be read back.
TEST_F(devsim_fault, ChangedWhileRunning) {
    EXPECT_EQ(client.exchange({"@PJL DINQUIRE QORCOUNTRYCODE"}), kCountry);
    device.setFaults(R"([{"kind": "truncate", "bytes": 4}])");
    client.send(job({"@PJL DINQUIRE QORCOUNTRYCODE"}));
    EXPECT_EQ(client.readFor(500ms), kCountry.substr(0, 4));
    device.clearFaults();
    EXPECT_EQ(client.exchange({"@PJL DINQUIRE QORCOUNTRYCODE"}), kCountry);
}

TEST(devsim_fault_rules, MalformedRulesAreRefused) {
    Devsim device;
    for (const char* rules :
         {R"({"kind": "delay"})", R"([{"kind": "wobble"}])", R"([{"kind": "delay"}])",
          R"([{"kind": "delay", "ms": -4}])", R"([{"kind": "silence", "match": "A||B"}])"}) {
        EXPECT_THROW(device.setFaults(std::string(rules)), std::runtime_error) << rules;
    }
    device.setFaults(R"([{"kind": "delay", "ms": 5, "match": "ECHO", "times": 2}])");
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(client.exchange({"@PJL ECHO one"}), kEcho);
}

} // namespace
