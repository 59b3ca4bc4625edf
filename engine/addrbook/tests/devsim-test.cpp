// End to end: a test playing the host drives the e-mail and fax engines, which read, write and
// read back their address books on the device simulator through the real Devora and port stack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine-host.h"
#include "platform/ui/services.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

using enginetest::EngineHost;
using enginetest::lastMessage;
using enginetest::Message;
using testsupport::Json;

namespace {

class AddrbookDevsim : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        platform::ui::install(&ui);
        // Short device timing: a read that fails, fails at once.
        std::ifstream in(testsupport::TempSuite::builtSuiteDir() / "Brisolt.ini", std::ios::binary);
        std::string ini(std::istreambuf_iterator<char>(in), {});
        for (const char* key :
             {"CommunicationTimeOut=10,10", "RetryCount=3,3", "RetryInterval=5,5"}) {
            const size_t at = ini.find(key);
            ASSERT_NE(at, std::string::npos) << key;
            const std::string name = std::string(key).substr(0, std::string(key).find('='));
            ini.replace(at, std::strlen(key),
                        name + (name == "CommunicationTimeOut" ? "=2,2" : "=0,0"));
        }
        suite.writeFile("Brisolt.ini", ini);
    }
    // Waits (bounded) until the UI services have shown count message boxes: the read callback
    // shows its warning after it has delivered the list.
    bool waitForBoxes(size_t count) {
        for (int i = 0; i < 1000 && ui.messageBoxes().size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ui.messageBoxes().size() >= count;
    }
    void TearDown() override { platform::ui::install(nullptr); }

    static std::string commandLine(const char* module, const testsupport::Devsim& device) {
        return std::string("Arvel MFP 4200,") + device.address() + "," + module;
    }
    // Initialises and reads; the list of the read.
    std::vector<Message> startAndRead(EngineHost& host, const char* module,
                                      const testsupport::Devsim& device) {
        EXPECT_EQ(host.init(commandLine(module, device)), 1);
        host.take();
        EXPECT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        EXPECT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        return host.take();
    }
    // Adds an entry through the entry page.
    static void addEntry(EngineHost& host, const std::string& name, const std::string& value) {
        ASSERT_EQ(host.command(30001), 1);
        ASSERT_EQ(host.edit(129, 1050, name), 1);
        ASSERT_EQ(host.edit(129, 1051, value), 1);
        ASSERT_EQ(host.control(129, 1000), 1);
        host.take();
    }

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
};

TEST_F(AddrbookDevsim, TheEmailBookIsEditedWrittenAndReadBack) {
    Json state = testsupport::Devsim::sampleState();
    state["email"] = Json::parse(R"({"groups": [{"EntryNumber": "G01", "Name": "Sales",
        "Members": "#01;#02"}], "entries": [{"EntryNumber": "#01", "Name": "Smith, Ann",
        "EmailAddress": "smith@example.com"}, {"EntryNumber": "#02", "Name": "Jones",
        "EmailAddress": "jones@example.com"}]})");
    testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
    const DWORD blocksBefore = GlobalAreaCount();
    {
        EngineHost host("MainProc_Jessent.dll");
        ASSERT_TRUE(host.loaded());
        std::vector<Message> read = startAndRead(host, "MainProc_Jessent.dll", device);
        const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->list.rows.size(), 3u);
        EXPECT_EQ(list->list.rows.back()[0], "G01");
        EXPECT_EQ(lastMessage(read, ENGINE_MSG_STATUS_TEXT)->text,
                  "2 of 99 e-mail addresses, 1 of 20 groups");

        // Inside the group a new entry joins it; written, the device holds both changes.
        ASSERT_EQ(host.list(ENGINE_EVENT_LIST_DBLCLK, 0), 1);
        addEntry(host, "Lee, Kim", "lee@example.com");
        ASSERT_EQ(host.command(30015), 1);
        host.take();
        ui.clear();
        ASSERT_EQ(host.command(30007), 1);
        for (const auto& box : ui.messageBoxes()) {
            ADD_FAILURE() << box.text;
        }
        host.take();
        const Json email = device.state()["email"];
        ASSERT_EQ(email["entries"].size(), 3u);
        bool found = false;
        for (const Json& entry : email["entries"]) {
            found = found || (entry["Name"] == "Lee, Kim" && entry["EntryNumber"] == "#03" &&
                              entry["EmailAddress"] == "lee@example.com");
        }
        EXPECT_TRUE(found) << email.dump();
        ASSERT_EQ(email["groups"].size(), 1u);
        EXPECT_EQ(email["groups"][0]["Members"], "#01;#02;#03");

        // Read again from the start: the device's list, nothing left to write.
        ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        ASSERT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        std::vector<Message> again = host.take();
        ASSERT_EQ(lastMessage(again, ENGINE_MSG_LIST_REFRESH)->list.rows.size(), 4u);
        ui.clear();
        EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 1);
        EXPECT_TRUE(ui.messageBoxes().empty());

        // A write whose read-back fails is not reported done, and the change stays to be
        // written.
        addEntry(host, "Brown", "brown@example.com");
        // The read before the write passes; the read-back after it is cut short.
        device.setFaults(
            R"([{"kind": "truncate", "match": "QORRESOURCEREAD LOCATION=\"email_address\"",
            "bytes": 10, "after": 1}])");
        ui.clear();
        ASSERT_EQ(host.command(30007), 1);
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(ui.messageBoxes()[0].text,
                  "The device did not confirm the write: its list could not be read back.");
        device.clearFaults();
        ui.clear();
        ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
        EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 0);
        EXPECT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(host.request(ENGINE_REQ_TERMINATE), 1);
        EXPECT_TRUE(host.repliesWellFormed());
    }
    EXPECT_EQ(GlobalAreaCount(), blocksBefore);
}

TEST_F(AddrbookDevsim, TheFaxEngineChecksNumbersByTheDevicesCountry) {
    Json state = testsupport::Devsim::sampleState();
    state["device"]["countryCode"] = "SUI";
    state["fax"] = Json::parse(R"({"groups": [], "entries": [{"EntryNumber": "#01",
        "Name": "Geneva", "FaxNumber": "0041 22 123-4567"}, {"EntryNumber": "#02",
        "Name": "Paris", "FaxNumber": "0P33"}]})");
    testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
    EngineHost host("MainProc_Quentor.dll");
    ASSERT_TRUE(host.loaded());
    std::vector<Message> read = startAndRead(host, "MainProc_Quentor.dll", device);
    // "P" is no fax-number character in Switzerland: that entry is not taken, and the user is
    // told.
    const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->list.rows.size(), 1u);
    EXPECT_EQ(list->list.rows[0][1], "Geneva");
    EXPECT_TRUE(waitForBoxes(1));
    addEntry(host, "Bern", "031 123 45 67");
    // The write would take the entry not read off the device: it asks first.
    ui.clear();
    ui.queueMessageBoxAnswer(platform::ui::kIdYes);
    ASSERT_EQ(host.command(30007), 1);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text,
              "Writing the list removes from the device the items that could not be read: 1 (1 "
              "with a value this model does not take).\n\nWrite the list all the same?");
    EXPECT_EQ(device.state()["fax"]["entries"].size(), 2u);
    host.request(ENGINE_REQ_TERMINATE);

    // A device that does not answer the country query stops the fax engine at start-up.
    device.setFaults(R"([{"kind": "silence", "match": "QORCOUNTRYCODE"}])");
    ui.clear();
    ASSERT_EQ(host.init(commandLine("MainProc_Quentor.dll", device)), 1);
    EXPECT_NE(lastMessage(host.take(), ENGINE_MSG_CLOSE), nullptr);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "The device does not answer.");
    host.request(ENGINE_REQ_TERMINATE);
}

} // namespace
