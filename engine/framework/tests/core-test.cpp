// The framework's core played by a host against the test engine and the fake device library:
// the protocol's edges, start-up refusals, the close query and termination, the device-list
// file, reading another device, writes and their check, the list events.
#include <filesystem>
#include <fstream>

#include "engine-fixture.h"
#include "engine/framework.h"
#include "tools/ini.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

const MenuCopy::Item* menuItem(const std::vector<Message>& messages, int commandId) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->code == ENGINE_MSG_MENU_BAR) {
            if (const MenuCopy::Item* item = it->menu.find(commandId)) {
                return item;
            }
        }
    }
    return nullptr;
}

} // namespace

// ---- Protocol -----------------------------------------------------------------------------------

TEST_F(EngineTest, ProtocolEdges) {
    start();
    // Reserved and unknown requests answer 0; a refresh of a page that is not open appends
    // nothing but answers 1; without a page id it answers 0.
    EXPECT_EQ(m_host->request(3), 0);
    EXPECT_EQ(m_host->request(4), 0);
    EXPECT_EQ(m_host->request(12), 0);
    int page = 141;
    EXPECT_EQ(m_host->request(ENGINE_REQ_REFRESH_PAGE, &page), 1);
    EXPECT_EQ(m_host->request(ENGINE_REQ_REFRESH_PAGE, nullptr), 0);
    EXPECT_TRUE(m_host->take().empty());
    // A null reply address is refused before anything is stored.
    platform::os::Module engineModule(kEngineModule);
    auto entry = engineModule.symbol<ENGINE_DLL_ACC>(ENGINE_ENTRY_NAME);
    EXPECT_EQ(entry(nullptr, ENGINE_REQ_LIST_READY, nullptr, nullptr, nullptr), 0);
    // Release of an empty reply variable answers 1, of no variable 0.
    void* replies = nullptr;
    EXPECT_EQ(entry(nullptr, ENGINE_REQ_RELEASE, nullptr, &replies, &EngineHost::callback), 1);
    EXPECT_TRUE(m_host->releasesSucceeded());
    EXPECT_TRUE(m_host->repliesWellFormed());
}

// ---- Start-up -----------------------------------------------------------------------------------

TEST_F(EngineTest, StartUpRefusalsShowTheirBoxAndCloseTheWindow) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string commandLine;
        std::string caption, text;
        int deviceCalls;
    };
    PortShare share(kAddress);
    const std::vector<Case> cases = {
        {"silent device", [this] { m_devora->setEcho(false); }, kCommandLine, "Warning",
         "The device does not answer.", 1},
        {"no address", [] {}, kModel, "Warning", "The device does not answer.", 0},
        {"port busy", [&] { share.setOtherBusy(true); }, kCommandLine, "Scan Profiles",
         "The device is in use. Try again later.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_devora->reset();
        m_ui->clear();
        c.arrange();
        std::vector<Message> messages = afterDeviceCheck(start(c.commandLine));
        ASSERT_EQ(codes(messages), std::vector<int>{ENGINE_MSG_CLOSE});
        auto boxes = m_ui->messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].style, platform::ui::kMbOk | platform::ui::kMbIconWarning);
        EXPECT_EQ(m_devora->calls("DataSendReceive"), c.deviceCalls);
        EXPECT_EQ(m_host->request(ENGINE_REQ_TERMINATE), 1);
        share.setOtherBusy(false);
    }
}

TEST_F(EngineTest, CloseQueryAsksOnlyAboutUnsavedChangesAndTerminationAsksNothing) {
    m_devora->setRows(profileRow("#01", "Archive"));
    start();
    readDevice();
    m_ui->clear();
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());

    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 0), 1);
    ASSERT_EQ(m_host->command(30003), 1); // delete, answered OK
    m_ui->clear();
    m_ui->queueMessageBoxAnswer(platform::ui::kIdCancel);
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 0);
    // The exit command asks the same; Cancel sends nothing.
    m_ui->queueMessageBoxAnswer(platform::ui::kIdCancel);
    m_host->take();
    EXPECT_EQ(m_host->command(30007), 1);
    EXPECT_TRUE(ofCode(m_host->take(), ENGINE_MSG_CLOSE).empty());
    m_ui->queueMessageBoxAnswer(platform::ui::kIdNo);
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_EQ(m_ui->messageBoxes().size(), 3u);
    EXPECT_EQ(m_ui->messageBoxes()[0].style,
              platform::ui::kMbYesNoCancel | platform::ui::kMbIconInformation);
    // Termination acts on no answer, so it asks none.
    m_ui->clear();
    EXPECT_EQ(m_host->request(ENGINE_REQ_TERMINATE), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    EXPECT_EQ(m_devora->calls("SetProfileItemVer2"), 0);
}

TEST_F(EngineTest, TheDeviceListFileIsABareNameInTheRuntimeFolder) {
    const fs::path list = runtimeFile("DiscoveryPrinterInfo.txt");
    std::ofstream(list) << "Arvel MFP 4200=127.0.0.21\r\nBressel MFP 3100=IP_127.0.0.22\r\n"
                           "Arvel MFP 4200=USB001\r\n";
    std::vector<Message> messages = afterDeviceCheck(start());
    const MenuCopy& menu = messages[1].menu;
    EXPECT_EQ(menu.commandCount, 20); // 15 + 3 devices, and the test engine's own commands
    ASSERT_NE(menu.find(30010), nullptr);
    EXPECT_EQ(menu.find(30010)->text, "Bressel MFP 3100(IP_127.0.0.22)");
    EXPECT_EQ(menu.find(30012)->text, "&Export to a CSV File...");
    EXPECT_EQ(m_host->request(ENGINE_REQ_TERMINATE), 1);
    EXPECT_FALSE(fs::exists(list)); // the engine deletes the list it was given

    // A name with a folder part names nothing: no device menu, nothing read or deleted.
    const fs::path outside = m_suite->path() / "DiscoveryPrinterInfo.txt";
    std::ofstream(outside) << "Arvel MFP 4200=127.0.0.21\r\n";
    for (const std::string& name :
         std::vector<std::string>{"../DiscoveryPrinterInfo.txt", outside.string()}) {
        SCOPED_TRACE(name);
        messages = afterDeviceCheck(start(std::string(kModel) + "," + kAddress + ",x," + name));
        EXPECT_EQ(messages[1].menu.commandCount, 17);
        EXPECT_EQ(m_host->request(ENGINE_REQ_TERMINATE), 1);
        EXPECT_TRUE(fs::exists(outside));
    }
}

TEST_F(EngineTest, TextsFromOutsideAreNeverFormats) {
    // A command-line text with conversions is shown as it is.
    std::vector<Message> messages =
        afterDeviceCheck(start(std::string(kModel) + ",127.0.0.9%s%n%d"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].text, "Scan Profiles Arvel MFP 4200 (127.0.0.9%s%n%d)");
    EXPECT_EQ(engine::Settings::formatText("%d of %d%% (%s)", {"5%n", "%s", "x"}),
              "5%n of %s% (x)");
}

// ---- Device operations --------------------------------------------------------------------------

TEST_F(EngineTest, AWriteIsDoneOnlyWhenTheReReadShowsIt) {
    m_devora->setRows(profileRow("#01", "Archive") + profileRow("#02", "Team"));
    start();
    readDevice();
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 0), 1);
    ASSERT_EQ(m_host->command(30003), 1);
    m_host->take();

    struct Case {
        const char* name;
        bool store;
        int result;
        std::string box;
    };
    const Case cases[] = {
        {"refused by the call", false, 0, "The device did not take these entries: #01"},
        {"answered but not taken", false, 1, "The device did not take these entries: #01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_devora->setWrites(c.store, c.result);
        m_ui->clear();
        EXPECT_EQ(m_host->command(30006), 1);
        auto boxes = m_ui->messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        // The list the device holds again, with the deletion kept: still one row shown, still
        // something to write.
        std::vector<Message> after = m_host->take();
        ASSERT_NE(lastMessage(after, ENGINE_MSG_LIST_REFRESH), nullptr);
        EXPECT_EQ(lastMessage(after, ENGINE_MSG_LIST_REFRESH)->list.rows.size(), 1u);
        EXPECT_EQ(lastMessage(after, ENGINE_MSG_STATUS_TEXT)->text,
                  "The device did not take every change: 1 still to be written.  1 of 20 entries");
        EXPECT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, -1), 1);
        std::vector<Message> state = m_host->take();
        const MenuCopy::Item* write = menuItem(state, 30006);
        EXPECT_TRUE(write == nullptr || write->enabled); // no state change: still enabled
    }
    // A device that takes the write: the stores take the list read back.
    m_devora->setWrites(true, 1);
    m_ui->clear();
    EXPECT_EQ(m_host->command(30006), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    std::vector<Message> done = m_host->take();
    ASSERT_NE(lastMessage(done, ENGINE_MSG_LIST_REFRESH), nullptr);
    EXPECT_EQ(lastMessage(done, ENGINE_MSG_LIST_REFRESH)->list.rows.size(), 1u);
    EXPECT_EQ(lastMessage(done, ENGINE_MSG_STATUS_TEXT)->text,
              "Changes written to the device: 1.  1 of 20 entries");
    ASSERT_NE(menuItem(done, 30006), nullptr);
    EXPECT_FALSE(menuItem(done, 30006)->enabled);
}

TEST_F(EngineTest, AReadBackTooLargeForTheModelFailsInsteadOfBeingCut) {
    m_devora->setRows(profileRow("#01", "Archive"));
    start();
    readDevice();
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 0), 1);
    ASSERT_EQ(m_host->command(30003), 1);
    // The device holds more than the model's 20 profiles can make: the read before the write
    // fails rather than cutting the list, and nothing is written.
    m_devora->setWrites(false, 1);
    std::string rows;
    for (int i = 1; i <= 80; ++i) {
        rows += profileRow("#" + std::to_string(i), std::string(200, 'n'), "FTP",
                           std::string(250, 'u'));
    }
    m_devora->setRows(rows);
    m_ui->clear();
    EXPECT_EQ(m_host->command(30006), 1);
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].text,
              "The device's list could not be read before the write: nothing was written.");
    EXPECT_EQ(m_devora->calls("SetProfileItemVer2"), 0);
}

// The device's list is read before every write. A change the device made just as the user did
// asks nothing; one the user has not seen is named, Cancel writes nothing, and OK keeps the
// device's version (here over the user's deletion, which leaves nothing to write).
TEST_F(EngineTest, AWriteNamesWhatTheDeviceChangedSinceTheListWasRead) {
    m_devora->setRows(profileRow("#01", "Archive") + profileRow("#02", "Team"));
    start();
    readDevice();
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 0), 1); // #01, the device's first
    ASSERT_EQ(m_host->command(30003), 1);
    m_devora->setRows(profileRow("#02", "Team")); // another session deleted it too
    m_ui->clear();
    EXPECT_EQ(m_host->command(30006), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    // The device holds what the user has: nothing is left to send.
    EXPECT_EQ(m_devora->calls("SetProfileItemVer2"), 0);

    m_host->take();
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 0), 1);
    ASSERT_EQ(m_host->command(30003), 1);
    m_devora->setRows(profileRow("#02", "Team two"));
    const std::string question = "The device's list changed after it was read here: changed #02 "
                                 "Team two.\n\nOK keeps the device's version of these items and "
                                 "writes your other changes; Cancel writes nothing.";
    for (const int answer : {platform::ui::kIdCancel, platform::ui::kIdOk}) {
        m_ui->clear();
        m_ui->queueMessageBoxAnswer(answer);
        EXPECT_EQ(m_host->command(30006), 1);
        ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
        EXPECT_EQ(m_ui->messageBoxes()[0].text, question);
        EXPECT_EQ(m_devora->calls("SetProfileItemVer2"), 0);
        const std::vector<Message> after = m_host->take();
        const Message* list = lastMessage(after, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->list.rows.size(), answer == platform::ui::kIdOk ? 1u : 0u);
    }
    m_ui->clear();
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
}

TEST_F(EngineTest, ReadingAnotherDeviceHoldsItsMarkUntilTheReadEnds) {
    const fs::path list = runtimeFile("DiscoveryPrinterInfo.txt");
    std::ofstream(list) << "Bressel MFP 3100=127.0.0.23\r\n";
    start();
    readDevice();
    // The password page: a wrong password first, then the right one.
    std::vector<std::string> passwords = {"wrong", "access"};
    m_host->onModalDialog = [&](EngineHost& host, const DialogCopy& page) {
        if (page.pageId != 121) {
            return; // the import page, opened by the read callback
        }
        ASSERT_FALSE(passwords.empty());
        host.edit(121, 1050, passwords.front());
        passwords.erase(passwords.begin());
        host.control(121, 1000);
    };
    m_devora->holdReads(true);
    m_devora->setRows(profileRow("#05", "Other"));
    m_ui->clear();
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_TRUE(passwords.empty());
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].text, "The device password is not correct.");
    PortShare other("127.0.0.23");
    EXPECT_EQ(other.operations() & 4u, 4u); // marked while the read runs
    m_devora->holdReads(false);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_OPEN_DIALOG));
    m_devora->waitIdle();
    EXPECT_EQ(other.operations() & 4u, 0u); // and free once it has ended
    std::vector<Message> messages = m_host->take();
    const Message* import = lastMessage(messages, ENGINE_MSG_OPEN_DIALOG);
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->dialog.pageId, 131);
    EXPECT_EQ(import->dialog.title, "Import  Bressel MFP 3100(127.0.0.23)");
    const DialogCopy::Control* rows = import->dialog.control(1070);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->list.rows.size(), 1u);
    EXPECT_EQ(rows->list.rows[0][0], "Other");

    // Cancel on the password page reads nothing.
    m_host->onModalDialog = [](EngineHost& host, const DialogCopy& page) {
        if (page.pageId == 121) {
            host.control(121, 1001);
        }
    };
    const int reads = m_devora->calls("GetProfileItemAsync");
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_EQ(m_devora->calls("GetProfileItemAsync"), reads);
}

TEST_F(EngineTest, TheDeviceLibraryStaysLoadedWhileItsWorkerRuns) {
    m_devora->setRows(profileRow("#01", "Archive"));
    start();
    m_devora->holdReads(true);
    ASSERT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    m_host->take();
    // Termination while the worker runs: the connection is not closed under it, and the late
    // callback reaches no engine and delivers nothing.
    EXPECT_EQ(m_host->request(ENGINE_REQ_TERMINATE), 1);
    EXPECT_EQ(m_devora->calls("CloseDevice"), 0);
    m_devora->holdReads(false);
    m_devora->waitIdle();
    EXPECT_TRUE(m_host->take().empty());
}

// ---- The main list ------------------------------------------------------------------------------

TEST_F(EngineTest, ListEventsOutsideTheListSelectNothing) {
    m_devora->setRows(profileRow("#01", "Archive") + profileRow("#02", "Team"));
    start();
    readDevice();
    for (int row : {0, 1}) {
        ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, row), 1);
        std::vector<Message> messages = m_host->take();
        if (const MenuCopy::Item* remove = menuItem(messages, 30003)) {
            EXPECT_TRUE(remove->enabled);
        }
        ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_RCLICK, row), 1);
        std::vector<Message> clicked = m_host->take();
        const Message* popup = lastMessage(clicked, ENGINE_MSG_POPUP_MENU);
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->popup.size(), 2u);
        EXPECT_EQ(popup->popup[0].commandId, 30002);
        EXPECT_EQ(popup->popup[1].commandId, 30003);
    }
    for (int row : {2, 7, -5, -1}) {
        SCOPED_TRACE(row);
        ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_RCLICK, row), 1);
        std::vector<Message> clicked = m_host->take();
        const Message* popup = lastMessage(clicked, ENGINE_MSG_POPUP_MENU);
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->popup.size(), 1u); // nothing selected at the top: only "new"
        EXPECT_EQ(popup->popup[0].commandId, 30001);
    }
}

TEST_F(EngineTest, ColumnLayoutAndSort) {
    m_devora->setRows(profileRow("#01", "beta") + profileRow("#02", "Alpha") +
                      profileRow("#03", "gamma"));
    start();
    readDevice();
    // A new width is written with the shown flag and position the file holds; width 0 leaves
    // a column alone.
    ENGINE_UI_EVENT layout{};
    layout.kind = ENGINE_EVENT_COLUMN_LAYOUT;
    layout.dialogId = layout.controlId = -1;
    layout.data.layout.width[1] = 140;
    EXPECT_EQ(m_host->event(layout), 1);
    char value[64] = {};
    GetFileValueString("Corvane.ini", "Display_Item_Info_Profile", "Protocol", "", value,
                       sizeof value);
    EXPECT_STREQ(value, "1,1,140");
    GetFileValueString("Corvane.ini", "Display_Item_Info_Profile", "Name", "", value, sizeof value);
    EXPECT_STREQ(value, "1,0,200");
    // A click on the name column sorts; the shell, showing rows last first, sees them ascending.
    m_host->take();
    EXPECT_EQ(m_host->list(ENGINE_EVENT_COLUMN_CLICK, 0), 1);
    std::vector<Message> first = m_host->take();
    const Message* sorted = lastMessage(first, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(sorted, nullptr);
    std::vector<std::string> shown;
    for (auto it = sorted->list.rows.rbegin(); it != sorted->list.rows.rend(); ++it) {
        shown.push_back((*it)[0]);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(m_host->list(ENGINE_EVENT_COLUMN_CLICK, 0), 1);
    std::vector<Message> second = m_host->take();
    sorted = lastMessage(second, ENGINE_MSG_LIST_REFRESH);
    EXPECT_EQ(sorted->list.rows.back()[0], "gamma");
    ASSERT_GE(sorted->list.widths.size(), 2u);
    EXPECT_EQ(sorted->list.widths[1], 140);
    // A width another program writes into the file is the one the next refresh shows.
    ASSERT_TRUE(
        WriteFileValueString("Corvane.ini", "Display_Item_Info_Profile", "Protocol", "1,1,95"));
    EXPECT_EQ(m_host->list(ENGINE_EVENT_COLUMN_CLICK, 0), 1);
    std::vector<Message> third = m_host->take();
    sorted = lastMessage(third, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(sorted, nullptr);
    ASSERT_GE(sorted->list.widths.size(), 2u);
    EXPECT_EQ(sorted->list.widths[1], 95);
}
