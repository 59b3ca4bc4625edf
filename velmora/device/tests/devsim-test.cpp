// The menu of the Emmert sample against the simulated device: every value read, changed values
// written, the administrator mode with its password, the device's faults, and the network port
// kinds (direct IP, a spooler queue, SNMP).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device-fixture.h"
#include "menu-state.h"
#include "monitor-fake.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/snmpd-fixture.h"

namespace velmora::device::test {
namespace {

using model::ProgramError;
using velmora::test::controlOf;
using velmora::test::labelOf;
using velmora::test::pick;
using velmora::test::rowOf;

const char* const kSampleTree = "Paper\n  Paper size\n  Copies\n  Media type\n"
                                "  Media weight (g/m2)\n  Binding edge\n  Trays\n    Paper source\n"
                                "    Tray 1 paper size\n  Toner save\nNetwork\n  Node name\n"
                                "  IP address\n  Gateway\n  Network mode\n  Link speed\nSupplies\n"
                                "  Cyan toner\n  Printed\n  Drum\nEnergy saving\n"
                                "  Sleep after (minutes)\nUser\n  User type\n  Configuration page\n"
                                "  Test page\n";

std::string treeText(const model::MenuTree& tree, model::TreeHandle parent = model::kTreeRoot,
                     int depth = 0) {
    std::string out;
    for (model::TreeHandle child : tree.getChildren(parent)) {
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + tree.getText(child) + "\n";
        out += treeText(tree, child, depth + 1);
    }
    return out;
}

// The labels of the sample device that every port kind reads alike.
void expectSampleLabels(const model::MenuModel& model) {
    EXPECT_EQ(treeText(model.tree()), kSampleTree);
    const std::pair<const char*, const char*> labels[] = {
        {"Paper size", "A4"},
        {"Copies", "1"},
        {"Media type", "Plain paper"},
        {"Media weight (g/m2)", "75"},
        {"Binding edge", "Long edge"},
        {"Paper source", "Tray 1"},
        {"Tray 1 paper size", "A5"},
        {"Toner save", "Off"},
        {"Node name", "Front desk"},
        {"IP address", "192.0.2.5"},
        {"Gateway", "192.0.2.1"},
        {"Network mode", "ECO"},
        {"Link speed", "100 Mbit/s"},
        {"Cyan toner", "75 % used"},
        {"Printed", "1234 pages, 12.5 thousand dots"},
        {"Drum", "OK"},
        {"Sleep after (minutes)", "15"},
        {"User type", "Office"},
    };
    for (const auto& [item, label] : labels) {
        EXPECT_EQ(labelOf(model, item), label) << item;
    }
}

TEST(VelmoraDevsim, ReadsEveryValueAndWritesTheChangedOnes) {
    DeviceFixture f;
    f.openDirect();
    EXPECT_EQ(f.context.info().getUserCode(), "USER01");
    EXPECT_EQ(f.context.info().getPortFlags(), model::kPortFlagNetwork | model::kPortFlagRaw9100);
    f.model.initMenuView();
    expectSampleLabels(f.model);
    EXPECT_TRUE(f.context.diagnostics().empty());

    pick(controlOf<model::ListControl>(f.model, "Paper size"), "LETTER");
    controlOf<model::NumberControl>(f.model, "Copies").setEditText("25");
    ASSERT_TRUE(controlOf<model::TextControl>(f.model, "Node name").setUserText("Back office"));
    // Items the device answers only when asked by name: the written value is read back.
    pick(controlOf<model::ListControl>(f.model, "User type"), "Guest");
    ASSERT_EQ(f.model.writeChangedSettings(), model::WriteResult::Written);
    const testsupport::Json menu = velmora::test::executedState(f.device, 1)["menu"];
    EXPECT_EQ(menu["variables"][0]["value"], "LETTER");
    EXPECT_EQ(menu["variables"][1]["value"], "25");
    EXPECT_EQ(menu["settings"]["QORNODENAME"], "\"Back office\"");
    EXPECT_EQ(menu["executeCount"], 1);
    EXPECT_EQ(f.model.isAnyValueChanged(), 0);

    // Read again: the device holds the new values. The toner save item shows only for A4.
    f.model.reloadFromPrinter();
    EXPECT_EQ(labelOf(f.model, "Paper size"), "Letter");
    EXPECT_EQ(labelOf(f.model, "Copies"), "25");
    EXPECT_EQ(labelOf(f.model, "Node name"), "Back office");
    EXPECT_EQ(labelOf(f.model, "User type"), "Guest");
    EXPECT_EQ(rowOf(f.model, "Toner save"), -1);
    EXPECT_EQ(f.model.isAnyValueChanged(), 0);
}

// A second session on the same device, as another user's program is: its own connection and
// menu, read at start.
struct OtherSession {
    explicit OtherSession(const testsupport::Devsim& device)
        : context(model::kBuildEmmert110), environment(DeviceEnvironment::standard()),
          printer(context, environment), model(context, printer) {
        context.info().setPortName(device.portName());
        openPrinterPort(context, printer, "Emmert", "");
        model.initMenuView();
    }
    model::ProgramContext context;
    DeviceEnvironment environment;
    PrintPort printer;
    model::MenuModel model;
};

// The value of a device variable listed by INFO (the sleep time).
std::string infoVariable(const testsupport::Json& menu, const std::string& name) {
    for (const testsupport::Json& v : menu["infoVariables"]) {
        if (v["name"] == name) {
            return v["value"].get<std::string>();
        }
    }
    return "<none>";
}

// Another session writes after this one has read. This one's write first names the settings
// the device changed meanwhile: OK keeps the device's values of them and writes the rest,
// Cancel writes nothing and leaves this session's values as they were.
TEST(VelmoraDevsim, AWriteAfterAnotherSessionsWriteNamesTheDevicesChangesFirst) {
    for (const int answer : {platform::ui::kIdOk, platform::ui::kIdCancel}) {
        SCOPED_TRACE(answer == platform::ui::kIdOk ? "OK" : "Cancel");
        DeviceFixture f;
        f.openDirect();
        f.model.initMenuView();
        {
            OtherSession other(f.device);
            controlOf<model::NumberControl>(other.model, "Copies").setEditText("5");
            ASSERT_TRUE(
                controlOf<model::TextControl>(other.model, "Node name").setUserText("Other desk"));
            ASSERT_EQ(other.model.writeChangedSettings(), model::WriteResult::Written);
        }
        velmora::test::executedState(f.device, 1);

        ASSERT_TRUE(controlOf<model::TextControl>(f.model, "Node name").setUserText("Back office"));
        controlOf<model::NumberControl>(f.model, "Sleep after (minutes)").setEditText("30");
        f.device.clearHistory();
        f.ui.clear();
        f.ui.queueMessageBoxAnswer(answer);
        const bool ok = answer == platform::ui::kIdOk;
        EXPECT_EQ(f.model.writeChangedSettings(),
                  ok ? model::WriteResult::Written : model::WriteResult::Cancelled);
        ASSERT_EQ(f.ui.messageBoxes().size(), 1u);
        EXPECT_EQ(f.ui.messageBoxes()[0].text,
                  "The printer's settings changed after they were read here: Copies, Node name. "
                  "OK keeps the printer's values of these and writes your other changes; Cancel "
                  "writes nothing.");

        const testsupport::Json menu = velmora::test::executedState(f.device, ok ? 2 : 1)["menu"];
        EXPECT_EQ(menu["variables"][1]["value"], "5");
        EXPECT_EQ(menu["settings"]["QORNODENAME"], "\"Other desk\"");
        EXPECT_EQ(infoVariable(menu, "QORSLEEP"), ok ? "30" : "15");
        EXPECT_EQ(menu["executeCount"], ok ? 2 : 1);
        if (ok) {
            // The menu shows what the device holds, with nothing left to write.
            EXPECT_EQ(labelOf(f.model, "Copies"), "5");
            EXPECT_EQ(labelOf(f.model, "Node name"), "Other desk");
            EXPECT_EQ(labelOf(f.model, "Sleep after (minutes)"), "30");
            EXPECT_EQ(f.model.isAnyValueChanged(), 0);
        } else {
            EXPECT_EQ(labelOf(f.model, "Copies"), "1");
            EXPECT_EQ(controlOf<model::TextControl>(f.model, "Node name").getWindowText(),
                      "Back office");
            EXPECT_EQ(f.model.isAnyValueChanged(), 1);
        }
    }
}

TEST(VelmoraDevsim, AdministratorModeWithThePassword) {
    DeviceFixture f;
    f.openDirect();
    f.model.initMenuView();
    ScriptedPrompt prompt({"guess", "emmert"});
    ASSERT_EQ(enterAdministratorMode(f.printer, prompt), AdminEntry::Accepted);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"IDS_WRONG_PASS"}));
    f.model.reloadOpenPort();
    EXPECT_EQ(labelOf(f.model, "Mail server password"), "********");
    EXPECT_EQ(labelOf(f.model, "Panel lock"), "Off");
    pick(controlOf<model::ListControl>(f.model, "Panel lock"), "ON");
    EXPECT_EQ(f.model.isAdminValueChanged(), 1);
    ASSERT_EQ(f.model.writeChangedSettings(), model::WriteResult::Written);
    EXPECT_EQ(velmora::test::executedState(f.device, 1)["menu"]["qorVariables"][1]["value"], "ON")
        << f.device.log();

    // The next session finds the password kept for this user, and certifies it again.
    PrintPort again(f.context, f.environment);
    again.setPrinter("Emmert");
    ScriptedPrompt silent({});
    EXPECT_EQ(enterAdministratorMode(again, silent), AdminEntry::Accepted);
    EXPECT_EQ(silent.asked, 0);
    // A password the device no longer takes is forgotten and asked for.
    testsupport::Json state = f.device.state();
    state["device"]["password"] = "changed";
    f.device.setState(state);
    ScriptedPrompt asked({});
    EXPECT_EQ(enterAdministratorMode(again, asked), AdminEntry::Cancelled);
    EXPECT_EQ(asked.asked, 1);
    EXPECT_EQ(again.getDevicePassword(), "");
    const std::string log = f.device.log();
    EXPECT_EQ(log.find("emmert"), std::string::npos) << "the password is masked in the log";
}

TEST(VelmoraDevsim, FaultsGiveClearErrorsAndLeaveTheValuesWhole) {
    DeviceFixture f;
    f.openDirect();
    f.model.initMenuView();
    const testsupport::Json before = f.device.state()["menu"];

    // Faults the exchange rides out: the values come through.
    for (const char* rules :
         {R"([{"kind": "delay", "ms": 300, "match": "INFO VARIABLES"}])",
          R"([{"kind": "pieces", "size": 7, "gapMs": 2}])",
          R"([{"kind": "garbage", "match": "DINQUIRE QORMENUALL|INFO QORREVISION"}])",
          R"([{"kind": "busy", "ms": 300}])"}) {
        f.device.setFaults(rules);
        f.model.reloadFromPrinter();
        expectSampleLabels(f.model);
        f.device.clearFaults();
    }

    // Faults that leave no reply to take: a clear error, after at most four writes of the job.
    platform::os::ManualClock clock;
    for (
        const char* rules :
        {R"([{"kind": "silence", "match": "INFO VARIABLES"}])",
         R"([{"kind": "truncate", "bytes": 30, "match": "INFO VARIABLES"}])",
         R"([{"kind": "replace", "text": "@PJL INFO VARIABLES\r\nPAPER=", "match": "INFO VARIABLES"}])",
         R"([{"kind": "drop", "afterBytes": 12, "match": "INFO VARIABLES"}])"}) {
        f.device.setFaults(rules);
        f.device.clearHistory();
        ASSERT_TRUE(f.printer.open());
        f.environment.clock = &clock;
        try {
            f.model.readAllValues();
            ADD_FAILURE() << "no error for " << rules;
        } catch (const ProgramError& e) {
            EXPECT_EQ(e.describe(f.context).message,
                      "The settings could not be read from the printer.")
                << rules;
        }
        f.environment.clock = nullptr;
        f.printer.close();
        EXPECT_LE(f.device.history().size(), 4u) << rules;
        f.device.clearFaults();
        EXPECT_EQ(f.device.state()["menu"], before) << rules;
    }
    // The device is read whole again afterwards.
    f.model.reloadFromPrinter();
    expectSampleLabels(f.model);

    // A setting job cut off by the device changes nothing on it.
    f.device.setFaults(R"([{"kind": "drop", "afterBytes": 0, "match": "DEFAULT PAPER"}])");
    pick(controlOf<model::ListControl>(f.model, "Paper size"), "LEGAL");
    ASSERT_TRUE(controlOf<model::TextControl>(f.model, "Node name").setUserText("Half"));
    f.model.writeChangedSettings();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (f.device.log().find("menu settings taken back") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    f.device.clearFaults();
    EXPECT_EQ(f.device.state()["menu"], before);
    f.model.reloadFromPrinter();
    EXPECT_EQ(labelOf(f.model, "Node name"), "Front desk");

    // A device that is gone: the write fails and the changes stay.
    ASSERT_TRUE(controlOf<model::TextControl>(f.model, "Node name").setUserText("Later"));
    f.device.stop();
    EXPECT_EQ(f.model.writeChangedSettings(), model::WriteResult::Failed);
    EXPECT_EQ(f.model.isAnyValueChanged(), 1);
}

TEST(VelmoraDevsim, ThroughASpoolerQueue) {
    DeviceFixture f;
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://" + f.device.address());
    cups.useForThisProcess();
    ASSERT_TRUE(f.printer.loadPrinterList());
    f.context.info().setPortName(f.printer.getPortName("Office"));
    EXPECT_EQ(f.context.info().getPortName(), f.device.portName());
    openPrinterPort(f.context, f.printer, "Office", "Office");
    EXPECT_EQ(f.context.info().getPrinterModel(), "Local Raw Printer");
    f.model.initMenuView();
    expectSampleLabels(f.model);
    pick(controlOf<model::ListControl>(f.model, "Tray 1 paper size"), "LETTER");
    ASSERT_EQ(f.model.writeChangedSettings(), model::WriteResult::Written);
    EXPECT_EQ(velmora::test::executedState(f.device, 1)["menu"]["settings"]["QORTRAY1SIZE"],
              "LETTER");

    // The queue's shared information is the port's: what the program publishes and keeps there
    // the language monitor's side of the port sees.
    ASSERT_TRUE(f.printer.open());
    std::string reply;
    ASSERT_EQ(f.printer.transact("@PJL INFO STATUS", reply, 200), 1);
    f.printer.close();
    ASSERT_TRUE(f.printer.setDevicePassword("emmert"));
    lmshare::testing::MonitorFake monitor(f.device.portName());
    ASSERT_TRUE(monitor.ok());
    const lmshare::Block block = monitor.snapshot();
    EXPECT_EQ(block.printerStatus[0], 10001u);
    EXPECT_EQ(block.printerStatus[2], 1u) << "online";
    EXPECT_EQ(block.statusCodes[0], 10001u);
    EXPECT_STREQ(block.devicePassword, "emmert");
}

TEST(VelmoraDevsim, UserCodeOverSnmp) {
    DeviceFixture f;
    testsupport::SnmpdOptions options;
    options.userCode = "USER01";
    testsupport::Snmpd agent(options);
    f.suite.writeFile("MenuInitEmmert.INI", "[LIST]\nDEFAULT=MenuDefEmmert.ini\n[PORT]\n9100=0\n");
    f.suite.writeFile("zuvozuri.ini", "[SNMP]\nPort=" + std::to_string(agent.port()) + "\n");
    f.context.info().setPortName("IP_" + agent.address());
    f.printer.setPrinter("Emmert");
    EXPECT_EQ(f.printer.getPortFlags(), model::kPortFlagNetwork);
    EXPECT_EQ(f.printer.readUserCode(), "USER01");
}

} // namespace
} // namespace velmora::device::test
