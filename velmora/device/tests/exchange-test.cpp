// The PJL exchange over the direct-IP transport against a scripted device: blocks, silence,
// incomplete replies, short writes, lost connections, answers by command, writes of settings,
// button commands and the direct-IP writes and opens.
#include <gtest/gtest.h>

#include <map>

#include "device-fixture.h"
#include "platform/os/lasterror.h"
#include "velmora/device/pjl.h"
#include "velmora/model/text.h"

namespace velmora::device::test {
namespace {

using model::ProgramError;

const std::string kUel(pjl::kUel);

// The string key of the error the call raises; empty when it raises none.
template <typename Call> std::string raisedKey(Call call) {
    try {
        call();
    } catch (const ProgramError& e) {
        return e.key();
    }
    return {};
}

class Exchange : public testing::Test {
protected:
    void SetUp() override {
        context.info().setPortName("IP_192.0.2.7");
        printer.setPrinter("Emmert");
        ASSERT_EQ(printer.getPortFlags(), model::kPortFlagNetwork | model::kPortFlagRaw9100);
        ASSERT_TRUE(printer.open());
    }
    // Answers each job with one reply per command line, from a table of answers.
    void answerFrom(std::map<std::string, std::string> answers) {
        script->answer = [answers](const std::string& job) {
            std::string reply;
            const std::string body = job.substr(kUel.size(), job.size() - 2 * kUel.size() - 2);
            for (const std::string& line : model::splitAll(body, '\n')) {
                const std::string command =
                    line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
                auto found = answers.find(command);
                reply += replyTo(command, found == answers.end() ? "?\r\n" : found->second);
            }
            return std::vector<std::string>{reply};
        };
    }

    testsupport::TempSuite suite;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    platform::os::ManualClock clock;
    model::ProgramContext context{model::kBuildEmmert110};
    DeviceEnvironment environment = scriptedEnvironment(script, &clock);
    PrintPort printer{context, environment};
};

TEST_F(Exchange, RepliesInBlocksAreTakenWhole) {
    // A character split between two blocks, and a status report that sees the whole reply.
    const std::string reply = replyTo("@PJL DINQUIRE QORNODENAME", "\"Caf\xC3\xA9 desk\"\r\n");
    const size_t cut = reply.find('\xA9');
    script->answer = [&](const std::string&) {
        return std::vector<std::string>{reply.substr(0, cut), "", reply.substr(cut)};
    };
    std::string name, value;
    EXPECT_EQ(printer.readValue("@PJL DINQUIRE QORNODENAME", name, value, model::kReadRaw), 1);
    EXPECT_EQ(value, "Caf\xC3\xA9 desk\r\n");
    ASSERT_EQ(script->statusReplies.size(), 1u);
    EXPECT_EQ(script->statusReplies[0], reply);
    EXPECT_EQ(script->jobs.at(0), kUel + "@PJL DINQUIRE QORNODENAME\r\n" + kUel);

    // A last block of exactly one read's size is only judged once a shorter read follows.
    const std::string big = replyTo("@PJL INFO BIG", std::string(8192 - 18, 'x') + "\r\n");
    ASSERT_EQ(big.size(), 8192u);
    script->answer = [&](const std::string&) { return std::vector<std::string>{big}; };
    std::string reply2;
    EXPECT_EQ(printer.transact("@PJL INFO BIG", reply2, 200), 1);
    EXPECT_EQ(reply2, big);
}

TEST_F(Exchange, SilenceAndIncompleteReplies) {
    // Nothing comes back: the job goes out four times, then the read fails.
    std::string reply;
    EXPECT_EQ(raisedKey([&] { printer.transact("@PJL INFO VARIABLES", reply, 200); }),
              "IDS_READFALSE")
        << "a silent device was not reported";
    EXPECT_EQ(script->jobs.size(), 4u);
    EXPECT_GE(clock.sleptMs(), 4u * 5000u);

    // A reply without its final form feed: the job is written again after 5 s of silence.
    script->jobs.clear();
    int written = 0;
    script->answer = [&](const std::string&) {
        const std::string reply = replyTo("@PJL INFO ID", "\"Emmert\"\r\n");
        return std::vector<std::string>{++written == 1 ? reply.substr(0, reply.size() - 1) : reply};
    };
    EXPECT_EQ(printer.transact("@PJL INFO ID", reply, 10000), 1);
    EXPECT_EQ(script->jobs.size(), 2u);
    EXPECT_EQ(reply, "\"Emmert\"\r\n" == reply ? reply : replyTo("@PJL INFO ID", "\"Emmert\"\r\n"));

    // A connection lost in the middle of a reply is reported at once.
    script->jobs.clear();
    script->readFails = true;
    EXPECT_THROW(printer.transact("@PJL INFO ID", reply, 200), ProgramError);
    EXPECT_EQ(script->jobs.size(), 1u);
}

TEST_F(Exchange, AReplyThatNeverCompletesIsGivenUp) {
    // Bytes keep coming, but never a whole reply: each span ends after 60 s all the same.
    script->chatter = true;
    std::string reply;
    EXPECT_EQ(raisedKey([&] { printer.transact("@PJL INFO ID", reply, 10000); }), "IDS_READFALSE")
        << "a chattering device was not reported";
    EXPECT_EQ(script->jobs.size(), 4u);
    EXPECT_LT(clock.sleptMs(), 4u * 61000u);
}

TEST_F(Exchange, TextsThatWouldSplitALineAreNotSent) {
    // A value, command or button text with CR, LF or ESC would bring commands of its own into
    // the job, or leave its language: nothing of it is written.
    EXPECT_EQ(printer.writeSettings({"@PJL DEFAULT QORNODENAME", "@PJL DEFAULT PAPER"},
                                    {"\"x\r\n@PJL DEFAULT QORPASSWORD=0\"", "A4"}),
              0);
    EXPECT_EQ(printer.writeSettings({"@PJL DEFAULT PAPER\x1b%-12345X"}, {"A4"}), 0);
    EXPECT_EQ(printer.sendPjlCommand("@PJL ECHO X\n@PJL QORPRINTCONFIG"), 0);
    std::string name, value;
    EXPECT_EQ(printer.readValue("@PJL DINQUIRE A\x1b%-12345X", name, value, model::kReadParsed), 0);
    std::vector<std::string> names, values;
    EXPECT_EQ(printer.readValueList({"@PJL INFO ID", "@PJL INFO\rX"}, names, values), 0);
    EXPECT_TRUE(script->jobs.empty());
    // Lines joined by CR LF, and "*" in a button command, are the jobs' own line breaks.
    answerFrom({{"@PJL INFO ID", "\"E\"\r\n"}, {"@PJL INFO L", "L=ON\r\n"}});
    EXPECT_EQ(printer.readValueList({"@PJL INFO ID", "@PJL INFO L"}, names, values), 1);
    EXPECT_EQ(printer.sendPjlCommand("@PJL ECHO X*@PJL QORPRINTCONFIG"), 1);
    EXPECT_EQ(script->jobs.size(), 2u);
}

TEST_F(Exchange, WritesThatAreNotTakenWholeFail) {
    answerFrom({{"@PJL DINQUIRE QORUSER", "USER01\r\n"}});
    std::string name, value = "old";
    script->takes = {0, 0};
    EXPECT_EQ(printer.readValue("@PJL DINQUIRE QORUSER", name, value, model::kReadParsed), 0);
    EXPECT_EQ(value, "");
    script->takes = {5, 5};
    EXPECT_EQ(printer.readValue("@PJL DINQUIRE QORUSER", name, value, model::kReadParsed), 0);
    script->stream.clear(); // the device drops the job it got in part
    // Commands without "@" are never sent.
    const size_t jobs = script->jobs.size();
    EXPECT_EQ(printer.readValue("PAPER", name, value, model::kReadParsed), 0);
    EXPECT_EQ(script->jobs.size(), jobs);
    EXPECT_EQ(printer.readValue("@PJL DINQUIRE QORUSER", name, value, model::kReadParsed), 1);
    EXPECT_EQ(value, "USER01");
    EXPECT_EQ(printer.readUserCode(), "USER01");
}

TEST_F(Exchange, ReadsOfManyCommandsAndNamedEntries) {
    answerFrom({{"@PJL DINQUIRE A", "\"x\"\r\n"},
                {"@PJL INFO L", "L=ON [2 ENUMERATED]\r\n\tON\r\n\tOFF\r\n"},
                {"@PJL INFO LINK", "DUPLEX=FULL [1 E]\r\n\tFULL\r\nSPEED=100 [1 E]\r\n\t100\r\n"},
                {"@PJL INFO TABS", "SPEED\t100\r\nDUPLEX\tFULL\r\n"},
                {"@PJL DINQUIRE QORMENUALL", "DISABLE\r\n"}});
    std::vector<std::string> names, values;
    ASSERT_EQ(printer.readValueList({"@PJL DINQUIRE A", "@PJL INFO L", "@PJL INFO MISSING"}, names,
                                    values),
              1);
    EXPECT_EQ(values, (std::vector<std::string>{"\"x\"", "ON,OFF", "?"}));
    EXPECT_EQ(names, (std::vector<std::string>{"", "L", ""}));

    // An answer the reply does not hold stays empty.
    script->answer = [](const std::string&) {
        return std::vector<std::string>{replyTo("@PJL INFO ONE", "1\r\n") +
                                        replyTo("@PJL INFO THREE", "3\r\n")};
    };
    names.clear();
    values.clear();
    ASSERT_EQ(
        printer.readValueList({"@PJL INFO ONE", "@PJL INFO TWO", "@PJL INFO THREE"}, names, values),
        1);
    EXPECT_EQ(values, (std::vector<std::string>{"1", "", "3"}));

    answerFrom({{"@PJL INFO LINK", "DUPLEX=FULL [1 E]\r\n\tFULL\r\nSPEED=100 [1 E]\r\n\t100\r\n"},
                {"@PJL INFO TABS", "SPEED\t100\r\nDUPLEX\tFULL\r\n"},
                {"@PJL DINQUIRE QORMENUALL", "DISABLE\r\n"}});
    std::string value;
    printer.readValues("@PJL INFO LINK", "SPEED", value);
    EXPECT_EQ(value, "100");
    printer.readValues("@PJL INFO LINK", "NONE", value);
    EXPECT_EQ(value, "100") << "no match leaves the last entry's value";
    printer.readNamedValue("@PJL INFO TABS", "DUPLEX", value);
    EXPECT_EQ(value, "FULL\r\n");
    printer.readNamedValue("@PJL INFO TABS", "NONE", value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(printer.isMenuAllEnabled(), 0);
}

TEST_F(Exchange, SettingsButtonsAndFiles) {
    // The device answers the echo that ends a settings job (and nothing else of it).
    script->answer = [](const std::string& job) {
        const size_t echo = job.find("@PJL ECHO VELMORA");
        const size_t end = echo == std::string::npos ? echo : job.find("\r\n", echo);
        return echo == std::string::npos
                   ? std::vector<std::string>{}
                   : std::vector<std::string>{replyTo(job.substr(echo, end - echo), "")};
    };
    ASSERT_EQ(printer.writeSettings(
                  {"@PJL DEFAULT PAPER", "@PJL DEFAULT QORNODENAME", "@PJL DEFAULT QORMODE"},
                  {"letter", "\"Back office\"", "auto\xC3\xA9"}),
              1);
    EXPECT_EQ(script->jobs.back(), kUel +
                                       "@PJL DEFAULT PAPER=LETTER\r\n"
                                       "@PJL DEFAULT QORNODENAME=\"Back office\"\r\n"
                                       "@PJL DEFAULT QORMODE=AUTO\xC3\x89\r\n"
                                       "@PJL DEFAULT QORNETSETTING=EXECUTE\r\n"
                                       "@PJL ECHO VELMORA WRITE 1\r\n" +
                                       kUel);
    // The result is the write's: a job taken in part fails, though the port closes well; so
    // does a job whose echo never comes back.
    script->takes = {3, 3};
    EXPECT_EQ(printer.writeSettings({"@PJL DEFAULT PAPER"}, {"A4"}), 0);
    script->takes.clear();
    auto answer = script->answer;
    script->answer = [](const std::string&) { return std::vector<std::string>{}; };
    EXPECT_EQ(printer.writeSettings({"@PJL DEFAULT PAPER"}, {"A4"}), 0);
    script->answer = answer;
    EXPECT_EQ(printer.sendPjlCommand("@PJL QORPRINTCONFIG*@PJL ECHO X"), 1);
    EXPECT_EQ(script->jobs.back(), kUel + "@PJL QORPRINTCONFIG\r\n@PJL ECHO X\r\n" + kUel);
    script->takes = {0, 0};
    EXPECT_EQ(printer.sendPjlCommand("@PJL QORPRINTCONFIG"), 0);

    // A file goes out whole, in as many writes as the port takes it.
    script->jobs.clear();
    script->takes = {4, 0, 100};
    EXPECT_EQ(printer.sendFileData("0123456789"), 1);
    EXPECT_EQ(script->jobs, (std::vector<std::string>{"0123", "", "456789"}));
    script->stream.clear();
    script->takes = std::deque<size_t>(400, 0);
    EXPECT_EQ(printer.sendFileData("abc"), 0) << "15 s without progress";
    EXPECT_EQ(printer.sendFileData(""), 1);
}

TEST_F(Exchange, DirectIpWritesNeverRepeatBytes) {
    answerFrom({{"@PJL INFO ID", "\"E\"\r\n"}});
    script->takes = {10};
    script->failWrites = 1;
    std::string reply;
    ASSERT_EQ(printer.transact("@PJL INFO ID", reply, 200), 1);
    const std::string job = pjl::buildPjlJob("@PJL INFO ID");
    ASSERT_EQ(script->jobs.size(), 2u);
    EXPECT_EQ(script->jobs[0] + script->jobs[1], job);
    EXPECT_EQ(script->cancels, 1);
}

TEST(VelmoraDirectIp, OpensWaitBoundedly) {
    testsupport::TempSuite suite;
    auto script = std::make_shared<Script>();
    model::ProgramContext context(model::kBuildEmmert110);
    DeviceEnvironment environment = scriptedEnvironment(script, nullptr);
    context.info().setPortName("IP_192.0.2.7");
    PrintPort printer(context, environment);
    printer.setPrinter("Emmert");
    EXPECT_EQ(printer.port().directIp().address(), "192.0.2.7");
    script->connectReport = false; // the library never reports its connect
    EXPECT_FALSE(printer.open());
    script->connectReport = true;
    script->connectStatus = QOR9100_ERROR_CONNECT;
    EXPECT_FALSE(printer.open());
    script->connectStatus = QOR9100_STATUS_CONNECTED;
    script->network = false;
    EXPECT_FALSE(printer.open());
    EXPECT_EQ(platform::os::lastError(), kErrorNetworkAccessDenied);
    script->network = true;
    EXPECT_TRUE(printer.open());

    // Without the direct-IP library, or the driver-support library, the set-up fails.
    environment.loadDirectIp = []() { return nullptr; };
    PrintPort noLibrary(context, environment);
    try {
        noLibrary.setPrinter("Emmert");
        FAIL();
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.text(), "ACCDLL_NOTFOUND");
    }
    environment.loadDriverSupport = [](std::string_view) { return nullptr; };
    PrintPort noSupport(context, environment);
    try {
        noSupport.setPrinter("Emmert");
        FAIL();
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.text(), "NetComDLL not found");
    }
}

TEST(VelmoraPortTyping, PortNames) {
    testsupport::TempSuite suite;
    model::ProgramContext context(model::kBuildEmmert110);
    auto script = std::make_shared<Script>();
    DeviceEnvironment environment = scriptedEnvironment(script, nullptr);
    PrintPort printer(context, environment);
    struct Case {
        const char* port;
        bool typed;
        PortFlags flags;
    } cases[] = {
        {"LPT1:", true, 0x20000010},
        {"USB001", true, 0x20000100},
        {"MyUSB7", true, 0x20000200},
        {"IP_192.168.0.10", true, 0x10000005},
        {"192.168.0.10", true, 0x10000005},
        {"IP_host:9100", true, 0x10000005},
        {"IP_printer.local", false, 0},
        {"IP_10.0.0", false, 0},
        {"socket://10.0.0.1:9101", true, 0x10000005}, // one ":": a host name with a port
    };
    for (const Case& c : cases) {
        PortFlags flags = 1;
        EXPECT_EQ(printer.resolvePortType("", c.port, flags), c.typed) << c.port;
        EXPECT_EQ(flags, c.flags) << c.port;
    }
    // Without [PORT] 9100 = 1 a network port is no direct-IP port.
    suite.writeFile("MenuInitEmmert.INI", "[PORT]\n9100=01\n");
    PortFlags flags = 0;
    printer.resolvePortType("", "IP_192.168.0.10", flags);
    EXPECT_EQ(flags, 0x10000001u);
}

} // namespace
} // namespace velmora::device::test
