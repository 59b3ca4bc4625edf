// The snmpd fixture, checked with the system's snmpget and snmpset.
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/snmpd-fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Snmpd;
using testsupport::SnmpdOptions;

// Runs a net-snmp client tool against the agent and returns its output. seconds: how long the
// tool waits for each of its two tries.
std::string runTool(const Snmpd& agent, const std::string& tool, std::vector<std::string> args,
                    const std::string& seconds = "2") {
    std::vector<std::string> argv = {
        "/usr/bin/" + tool, "-v2c", "-t", seconds, "-r", "1", "-On", "-Oq"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> environment;
    for (const auto& [name, value] : agent.clientEnvironment())
        environment[name] = value;
    testsupport::ChildProcess child(argv, environment);
    std::string output;
    std::string line;
    while (child.readLineFor(line, std::chrono::seconds(15)))
        output += line + "\n";
    child.stop();
    return output;
}

std::string get(const Snmpd& agent, const std::string& community, const std::string& oid) {
    return runTool(agent, "snmpget", {"-c", community, agent.endpoint(), oid});
}

// The agent answers the device ID, the ready and status objects under the arc, the user code,
// sysDescr and the MAC address that discovery reads, and lets the ready flag be set.
TEST(devsim_snmpd, AnswersTheDeviceObjects) {
    SnmpdOptions options;
    options.userCode = "USER01";
    options.statusTable = {10001, 40021};
    options.extra = {{"1.3.6.1.2.1.25.3.2.1.3.1", "octet_str", "Arvel \"MFP\" 4200", false}};
    Snmpd agent(options);
    const std::string arc = testsupport::kEnterpriseArc;

    EXPECT_EQ(get(agent, "public", testsupport::kDeviceIdOid),
              std::string(".") + testsupport::kDeviceIdOid + " \"" + options.deviceId + "\"\n");
    EXPECT_EQ(get(agent, "public", "1.3.6.1.2.1.1.1.0"),
              ".1.3.6.1.2.1.1.1.0 \"Veririd Arvel MFP 4200\"\n");
    EXPECT_EQ(get(agent, "public", arc + ".1.1.1.1.2.30.0"),
              "." + arc + ".1.1.1.1.2.30.0 \"TRUE\"\n");
    EXPECT_EQ(get(agent, "public", arc + ".1.3.1.1.8.3.1.2.2"),
              "." + arc + ".1.3.1.1.8.3.1.2.2 40021\n");
    EXPECT_EQ(get(agent, "public", arc + ".1.1.1.1.1.3000.0"),
              "." + arc + ".1.1.1.1.1.3000.0 \"USER01\"\n");
    EXPECT_EQ(get(agent, "public", "1.3.6.1.2.1.2.2.1.6.1"),
              ".1.3.6.1.2.1.2.2.1.6.1 \"00 80 92 4A 1C 2E \"\n");
    EXPECT_EQ(get(agent, "public", "1.3.6.1.2.1.25.3.2.1.3.1"),
              ".1.3.6.1.2.1.25.3.2.1.3.1 \"Arvel \\\"MFP\\\" 4200\"\n");
    EXPECT_NE(get(agent, "public", arc + ".1.3.1.1.8.3.1.2.3").find("No Such"), std::string::npos);

    runTool(agent, "snmpset",
            {"-c", "private", agent.endpoint(), arc + ".1.1.1.1.2.30.0", "s", "FALSE"});
    EXPECT_EQ(get(agent, "public", arc + ".1.1.1.1.2.30.0"),
              "." + arc + ".1.1.1.1.2.30.0 \"FALSE\"\n");
    // An unknown community gets no answer.
    EXPECT_EQ(runTool(agent, "snmpget", {"-c", "wrong", agent.endpoint(), arc + ".1.1.1.1.2.30.0"},
                      "0.3"),
              "");

    // Nothing of the system's: the agent's files stay in its own folder.
    EXPECT_NE(agent.configuration().find("override"), std::string::npos);
    agent.stop();
    EXPECT_FALSE(agent.running());
}

// Two agents at once for two simulated devices, each answering for its own state.
TEST(devsim_snmpd, OneAgentPerDevice) {
    testsupport::Devsim ready;
    testsupport::Devsim offline({.stateJson = R"({"device": {
        "deviceId": "MFG:Veririd;MDL:Bressel 30;DES:Veririd Bressel 30;",
        "status": {"code": 40021, "display": "COVER OPEN", "online": false}}})"});
    SnmpdOptions first = SnmpdOptions::forDevice(ready.state());
    first.address = ready.address();
    SnmpdOptions second = SnmpdOptions::forDevice(offline.state());
    second.address = offline.address();
    Snmpd a(first);
    Snmpd b(second);
    EXPECT_EQ(a.address(), ready.address());
    const std::string arc = testsupport::kEnterpriseArc;
    EXPECT_EQ(get(a, "public", arc + ".1.1.1.1.2.30.0"), "." + arc + ".1.1.1.1.2.30.0 \"TRUE\"\n");
    EXPECT_EQ(get(b, "public", arc + ".1.1.1.1.2.30.0"), "." + arc + ".1.1.1.1.2.30.0 \"FALSE\"\n");
    EXPECT_EQ(get(b, "public", arc + ".1.3.1.1.8.3.1.2.1"),
              "." + arc + ".1.3.1.1.8.3.1.2.1 40021\n");
    EXPECT_EQ(get(b, "public", "1.3.6.1.2.1.1.1.0"), ".1.3.6.1.2.1.1.1.0 \"Veririd Bressel 30\"\n");
}

TEST(devsim_snmpd, ValuesThatWouldSplitTheConfigurationAreRefused) {
    SnmpdOptions options;
    options.sysDescr = "two\nlines";
    EXPECT_THROW(Snmpd{options}, std::invalid_argument);
}

} // namespace
