// End to end: a test playing the host drives the PIN engine, which reads and writes the job
// accounts of the device simulator through the real Devora and port stack.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pin-fixture.h"
#include "testsupport/devsim-fixture.h"

using namespace pintest;
using testsupport::Json;

namespace {

Json account(const std::string& id, bool print, bool color) {
    return Json{{"id", id},
                {"PRINT", print ? "ON" : "OFF"},
                {"COLOR", color ? "ON" : "OFF"},
                {"SCANTOEMAIL", "ON"},
                {"SCANTOSERVER", "OFF"},
                {"FAX", "ON"}};
}

// The account of an id in the device's state (null when it has none).
const Json* findAccount(const Json& state, const std::string& id) {
    for (const Json& a : state["pin"]["accounts"]) {
        if (a["id"] == id) {
            return &a;
        }
    }
    return nullptr;
}

class PinDevsim : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        platform::ui::install(&ui);
    }
    void TearDown() override { platform::ui::install(nullptr); }

    // The sample device with the model's five functions, the reserved account 0 and extra
    // accounts 10, 11, ... (more than one inquiry batch of 100 when asked).
    static Json deviceState(int extra, int maxUsers = 256) {
        Json state = testsupport::Devsim::sampleState();
        Json& pin = state["pin"];
        pin["maxUsers"] = maxUsers;
        pin["permissions"] = Json::array({"PRINT", "COLOR", "SCANTOEMAIL", "SCANTOSERVER", "FAX"});
        pin["accounts"] = Json::array({account("0", true, true), account("1234", true, false),
                                       account("5678", false, false)});
        for (int i = 0; i < extra; ++i) {
            pin["accounts"].push_back(account(std::to_string(10 + i), true, true));
        }
        return state;
    }

    // Starts the engine on the device and waits for the first read's list.
    ListCopy start(EngineHost& host, const testsupport::Devsim& device) {
        EXPECT_EQ(host.init("Arvel MFP 4200," + device.address() + ",MainProc_Durnell.dll"), 1);
        host.take();
        EXPECT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        EXPECT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH,
                                      std::chrono::seconds(120)));
        std::vector<Message> read = host.take();
        const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
        return list ? list->list : ListCopy{};
    }

    // The new entry 4321 with Print granted and colour denied, through the entry page.
    static void addEntry(EngineHost& host) {
        ASSERT_EQ(host.command(30001), 1);
        ASSERT_EQ(host.edit(134, 1050, "4321"), 1);
        ASSERT_EQ(host.control(134, 1081, "Disable"), 1);
        ASSERT_EQ(host.control(134, 1000), 1);
        host.take();
    }

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
};

} // namespace

TEST_F(PinDevsim, TheAccountsAreReadChangedWrittenAndReadBack) {
    testsupport::Devsim device(testsupport::DevsimOptions{deviceState(150).dump()});
    const DWORD blocksBefore = GlobalAreaCount();
    {
        EngineHost host("MainProc_Durnell.dll");
        ASSERT_TRUE(host.loaded());
        ListCopy list = start(host, device);
        // 153 accounts, asked for in two batches, with their permissions.
        ASSERT_EQ(list.rows.size(), 153u);
        EXPECT_EQ(list.columns.size(), 6u);
        const std::vector<std::string> first = list.rows.back(); // shown at the top
        EXPECT_EQ(first, (std::vector<std::string>{"0", "Enable", "Enable", "Enable", "Disable",
                                                   "Enable"}));
        EXPECT_EQ(list.rows[list.rows.size() - 2][2], "Disable"); // 1234 without colour
        EXPECT_TRUE(ui.messageBoxes().empty());

        // Add 4321, grant colour to 1234, delete 5678; then write.
        addEntry(host);
        ASSERT_EQ(host.list(ENGINE_EVENT_LIST_CLICK, 1), 1);
        ASSERT_EQ(host.command(30002), 1);
        ASSERT_EQ(host.control(134, 1081, "Enable"), 1);
        ASSERT_EQ(host.control(134, 1000), 1);
        ASSERT_EQ(host.list(ENGINE_EVENT_LIST_CLICK, 2), 1);
        ASSERT_EQ(host.command(30003), 1);
        host.take();
        ui.clear();
        ASSERT_EQ(host.command(30006), 1);
        for (const auto& box : ui.messageBoxes()) {
            ADD_FAILURE() << box.caption << ": " << box.text;
        }
        std::vector<Message> written = host.take();
        const Message* reread = lastMessage(written, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->list.rows.size(), 153u);
        Json state = device.state();
        EXPECT_EQ(findAccount(state, "5678"), nullptr);
        ASSERT_NE(findAccount(state, "4321"), nullptr);
        EXPECT_EQ((*findAccount(state, "4321"))["PRINT"], "ON");
        EXPECT_EQ((*findAccount(state, "4321"))["COLOR"], "OFF");
        EXPECT_EQ((*findAccount(state, "1234"))["COLOR"], "ON");
        // Nothing is left to write.
        ui.clear();
        EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 1);
        EXPECT_TRUE(ui.messageBoxes().empty());
        EXPECT_EQ(host.request(ENGINE_REQ_TERMINATE), 1);
        EXPECT_TRUE(host.repliesWellFormed());
        EXPECT_TRUE(host.releasesSucceeded());
    }
    EXPECT_EQ(GlobalAreaCount(), blocksBefore);
}

TEST_F(PinDevsim, AWriteTheDeviceRefusedIsDetectedAndTheChangesStay) {
    struct Case {
        const char* what;
        const char* failureAnswer;
        const char* box;
    };
    // The account table is full: the device refuses the registration, with the failure word
    // Devora knows or with one it does not know; either way the read-back tells what the device
    // holds. The account another program added comes beyond what the device lists when the
    // write starts: the user is told it is not changed.
    const Case cases[] = {
        {"failure word", "FAILED", "The device did not take these entries: #4321"},
        {"unknown answer", "NG", "The device did not take these entries: #4321"},
    };
    for (const Case& c : cases) {
        Json state = deviceState(0, 3);
        state["pin"]["failureAnswer"] = c.failureAnswer;
        testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
        EngineHost host("MainProc_Durnell.dll");
        ASSERT_EQ(start(host, device).rows.size(), 3u) << c.what;
        // The entry page is offered only while there is room: free one, then take it twice.
        ASSERT_EQ(host.list(ENGINE_EVENT_LIST_CLICK, 2), 1);
        ASSERT_EQ(host.command(30003), 1);
        device.setState([&] {
            Json full = device.state();
            full["pin"]["accounts"].push_back(account("99", true, true));
            return full;
        }());
        addEntry(host);
        ui.clear();
        ASSERT_EQ(host.command(30006), 1);
        std::vector<std::string> texts;
        for (const auto& box : ui.messageBoxes()) {
            texts.push_back(box.text);
        }
        EXPECT_EQ(texts,
                  (std::vector<std::string>{
                      "4 accounts on the device, 3 shown; the other 1 are not changed.", c.box}))
            << c.what;
        // The list is the device's again (with the account another program added), the new
        // entry still to be written.
        const std::vector<Message> after = host.take();
        const Message* refreshed = lastMessage(after, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(refreshed, nullptr) << c.what;
        std::vector<std::string> numbers;
        for (const auto& row : refreshed->list.rows) {
            numbers.push_back(row.at(0));
        }
        EXPECT_EQ(numbers, (std::vector<std::string>{"4321", "99", "1234", "0"})) << c.what;
        EXPECT_EQ(findAccount(device.state(), "4321"), nullptr) << c.what;
        // The change is still to be written: the close query asks.
        ui.clear();
        ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
        EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 0) << c.what;
        host.request(ENGINE_REQ_TERMINATE);
    }
}
