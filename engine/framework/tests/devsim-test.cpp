// End to end: a test playing the host drives the test engine, which reads and writes its list
// on the device simulator through the real Devora and port stack; a device call made from the
// callback that delivers a list is served.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "devora/devora.h"
#include "engine-host.h"
#include "pjlframe/framing.h"
#include "platform/os/loader.h"
#include "platform/ui/services.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

using namespace enginetest;
using testsupport::Json;

namespace {

std::vector<int> codesOf(const std::vector<Message>& messages) {
    std::vector<int> out;
    for (const Message& m : messages) {
        out.push_back(m.code);
    }
    return out;
}

class EngineDevsim : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        suite.addModule("mainproc_testengine", "libmainproc_testengine.so");
        platform::ui::install(&ui);
    }
    void TearDown() override { platform::ui::install(nullptr); }

    std::string commandLine(const testsupport::Devsim& device) const {
        return "Arvel MFP 4200," + device.address() + ",MainProc_TestEngine.dll";
    }

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
};

} // namespace

TEST_F(EngineDevsim, ReadsTheListAndDetectsAWriteTheDeviceRefused) {
    // A device that speaks the 21-column profile form refuses the engine's 25-column write
    // (it answers FAILED-WRITE, which the write call does not report).
    Json state = testsupport::Devsim::sampleState();
    state["profiles"]["format"] = 21;
    testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
    const DWORD blocksBefore = GlobalAreaCount();
    {
        EngineHost host("MainProc_TestEngine.dll");
        ASSERT_TRUE(host.loaded());

        ASSERT_EQ(host.init(commandLine(device)), 1);
        std::vector<Message> started = afterDeviceCheck(host.take());
        ASSERT_EQ(codesOf(started), (std::vector<int>{ENGINE_MSG_CAPTION, ENGINE_MSG_MENU_BAR,
                                                      ENGINE_MSG_LIST_DEFINE}));
        EXPECT_EQ(started[0].text, "Scan Profiles Arvel MFP 4200 (" + device.address() + ")");
        EXPECT_EQ(started[1].menu.commandCount, 17);
        EXPECT_EQ(started[2].list.columns.size(), 3u);

        ASSERT_EQ(host.request(ENGINE_REQ_LIST_READY), 1);
        EXPECT_EQ(codesOf(host.take()), std::vector<int>{ENGINE_MSG_LIST_REFRESH});
        int active = ENGINE_ACTIVATE_ACTIVE;
        ASSERT_EQ(host.request(ENGINE_REQ_ACTIVATE, &active), 1);

        // Request 8: the first read runs on Devora's worker and ends the progress page.
        ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        ASSERT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        std::vector<Message> read = host.take();
        const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->list.rows.size(), 2u);
        EXPECT_EQ(list->list.rows[1][0], "Scans to archive");
        EXPECT_EQ(list->list.rows[0][0], "Team share");
        ASSERT_NE(lastMessage(read, ENGINE_MSG_STATUS_TEXT), nullptr);
        EXPECT_EQ(lastMessage(read, ENGINE_MSG_STATUS_TEXT)->text, "2 of 20 entries");

        // Request 7: select the top row, delete it (the question is answered OK), write.
        ASSERT_EQ(host.list(ENGINE_EVENT_LIST_CLICK, 0), 1);
        ASSERT_EQ(host.command(30003), 1);
        host.take();
        ui.clear();
        ASSERT_EQ(host.command(30006), 1);
        std::vector<Message> written = host.take();
        // The re-read shows the device still holds both profiles: the write is not reported
        // done, the user is told which entries differ, and the deletion stays to be written.
        auto boxes = ui.messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Warning");
        EXPECT_NE(boxes[0].text.find("#01"), std::string::npos) << boxes[0].text;
        // The list shows what the device holds, the deletion still marked (not shown).
        ASSERT_NE(lastMessage(written, ENGINE_MSG_LIST_REFRESH), nullptr);
        EXPECT_EQ(lastMessage(written, ENGINE_MSG_LIST_REFRESH)->list.rows.size(), 1u);
        EXPECT_EQ(device.state()["profiles"]["items"].size(), 2u);

        // Request 2: the change is still unsaved; "No" lets the window close without writing.
        ui.clear();
        ui.queueMessageBoxAnswer(platform::ui::kIdNo);
        EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 1);
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(ui.messageBoxes()[0].caption, "Confirm");

        // Request 1: no further question, everything the engine handed out is freed.
        ui.clear();
        EXPECT_EQ(host.request(ENGINE_REQ_TERMINATE), 1);
        EXPECT_TRUE(ui.messageBoxes().empty());
        EXPECT_TRUE(host.repliesWellFormed());
        EXPECT_TRUE(host.releasesSucceeded());
    }
    EXPECT_EQ(GlobalAreaCount(), blocksBefore);
}

TEST_F(EngineDevsim, AWriteTheDeviceTookIsConfirmedByTheReRead) {
    testsupport::Devsim device;
    EngineHost host("MainProc_TestEngine.dll");
    ASSERT_EQ(host.init(commandLine(device)), 1);
    host.take();
    ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    host.take();
    // The shell shows the definition's rows last first: its bottom row is the newest item.
    ASSERT_EQ(host.list(ENGINE_EVENT_LIST_CLICK, 1), 1);
    ASSERT_EQ(host.command(30003), 1);
    host.take();
    ui.clear();
    ASSERT_EQ(host.command(30006), 1);
    for (const auto& box : ui.messageBoxes()) {
        ADD_FAILURE() << box.caption << ": " << box.text;
    }
    std::vector<Message> written = host.take();
    const Message* list = lastMessage(written, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->list.rows.size(), 1u);
    EXPECT_EQ(list->list.rows[0][0], "Scans to archive");
    Json items = device.state()["profiles"]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["EntryNumber"], "#01");
    // Nothing is left to write: the close query asks nothing.
    ui.clear();
    EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_TRUE(ui.messageBoxes().empty());
    host.request(ENGINE_REQ_TERMINATE);
}

// The device worker is free once it has delivered the list: from the callback that delivers it,
// another program of the process asks the device and the engine reads its list again, and both
// are served; so is a call right after. The scan-profile reads run on Devora's send-and-receive
// worker, the PIN reads on its PIN worker.
TEST_F(EngineDevsim, ADeviceCallFromTheListCallbackIsServed) {
    for (const char* module : {"MainProc_TestEngine.dll", "MainProc_Durnell.dll"}) {
        SCOPED_TRACE(module);
        testsupport::Devsim device;
        platform::os::Module devora("Devora.dll");
        auto sendReceive = devora.symbol<PFN_Devora_DataSendReceive>("Devora_DataSendReceive");
        ASSERT_NE(sendReceive, nullptr);
        const std::string address = device.address();
        auto echo = [&] {
            static const std::string kJob = pjlframe::commandJob("@PJL ECHO from another tool");
            char reply[512] = {};
            UINT length = 0;
            return sendReceive(address.c_str(), kJob.data(), static_cast<int32_t>(kJob.size()), 0,
                               nullptr, reply, sizeof reply, &length, 5000, 1, 0, 0) &&
                   length > 0;
        };
        EngineHost host(module);
        ASSERT_TRUE(host.loaded());
        ASSERT_EQ(host.init("Arvel MFP 4200," + address + "," + module), 1);
        host.take();
        // The lists a read delivers (a read first shows the empty list).
        std::atomic<int> lists{0}, reread{-1};
        std::atomic<bool> echoed{false};
        host.onCallbackMessage = [&](EngineHost& h, const Message& m) {
            if (m.code == ENGINE_MSG_LIST_REFRESH && !m.list.rows.empty() && ++lists == 1) {
                // The list of the first read, in the callback that delivers it.
                echoed = echo();
                reread = h.request(ENGINE_REQ_FRAME_READY);
            }
        };
        ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        for (int i = 0; i < 6000 && lists < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(echoed);
        EXPECT_EQ(reread, 1);
        EXPECT_EQ(lists, 2) << "the read from the callback delivered its list";
        EXPECT_TRUE(echo()) << "a call right after the list";
        for (const auto& box : ui.messageBoxes()) {
            ADD_FAILURE() << box.caption << ": " << box.text;
        }
        host.onCallbackMessage = nullptr;
        host.request(ENGINE_REQ_TERMINATE);
    }
}
