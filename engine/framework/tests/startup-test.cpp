// Start-up, the first read, the close query and termination, played by a host against the test
// engine with a fake device library; the start-up of an engine without a device of its own.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>

#include "engine-fixture.h"
#include "engine/framework.h"

using namespace enginetest;

TEST_F(EngineTest, InitialisationSendsCaptionMenuBarAndListDefinition) {
    const std::vector<Message> all = start();
    // The device is checked behind the progress page, over the window the shell shows first.
    ASSERT_EQ(codes(all), (std::vector<int>{ENGINE_MSG_STATUS_TEXT, ENGINE_MSG_OPEN_DIALOG,
                                            ENGINE_MSG_END_DIALOG, ENGINE_MSG_CAPTION,
                                            ENGINE_MSG_MENU_BAR, ENGINE_MSG_LIST_DEFINE}));
    EXPECT_EQ(all[1].dialog.pageId, 112); // the progress page
    std::vector<Message> messages = afterDeviceCheck(all);
    EXPECT_EQ(messages[0].text, "Scan Profiles Arvel MFP 4200 (127.0.0.9)");
    const MenuCopy& menu = messages[1].menu;
    EXPECT_FALSE(menu.statesOnly);
    // The scan-profile menus (15 commands) and the test engine's own menu (2).
    EXPECT_EQ(menu.menuCount, 4);
    EXPECT_EQ(menu.commandCount, 17);
    EXPECT_EQ(menu.titles, (std::vector<std::string>{"&File", "&Data", "&Help", "&Test"}));
    ASSERT_NE(menu.find(30001), nullptr);
    EXPECT_EQ(menu.find(30001)->toolbarImage, 4);
    const ListCopy& list = messages[2].list;
    EXPECT_EQ(list.redefine, 1);
    EXPECT_EQ(list.columns, (std::vector<std::string>{"Name", "Protocol", "Target URL"}));
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.style, ENGINE_LVS_REPORT | ENGINE_LVS_SINGLESEL);
    EXPECT_EQ(m_devora->calls("DataSendReceive"), 1); // the echo check
    EXPECT_TRUE(m_host->repliesWellFormed());
}

TEST_F(EngineTest, FirstReadFillsTheListFromTheDevice) {
    m_devora->setRows(profileRow("#01", "Archive") +
                      profileRow("#02", "Team", "CIFS", "\\\\fs\\team"));
    start();
    ASSERT_EQ(m_host->request(ENGINE_REQ_LIST_READY), 1);
    std::vector<Message> ready = m_host->take();
    ASSERT_EQ(codes(ready), std::vector<int>{ENGINE_MSG_LIST_REFRESH});
    EXPECT_TRUE(ready[0].list.rows.empty());
    int active = ENGINE_ACTIVATE_ACTIVE;
    EXPECT_EQ(m_host->request(ENGINE_REQ_ACTIVATE, &active), 1);

    std::vector<Message> read = readDevice();
    // The reply of request 8: the status text and the progress page; then, from the worker,
    // the end of the progress page, the item count, the list and the menu state.
    // (The worker's messages may overtake the request's replies here: this host does not run
    // them on its own thread as a shell does.)
    std::vector<std::string> status;
    for (const Message* m : ofCode(read, ENGINE_MSG_STATUS_TEXT)) {
        status.push_back(m->text);
    }
    EXPECT_THAT(status, ::testing::UnorderedElementsAre("Communicating with the device...",
                                                        "2 of 20 entries"));
    auto progress = ofCode(read, ENGINE_MSG_OPEN_DIALOG);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0]->dialog.pageId, 112);
    auto end = ofCode(read, ENGINE_MSG_END_DIALOG);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_TRUE(end[0]->immediate);
    EXPECT_EQ(end[0]->result, ENGINE_ID_OK);
    auto lists = ofCode(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_FALSE(lists.empty());
    const ListCopy& list = lists.back()->list;
    ASSERT_EQ(list.rows.size(), 2u);
    // The newest item comes first in the store; the shell shows the rows last first.
    EXPECT_EQ(list.rows[0][0], "Team");
    EXPECT_EQ(list.rows[0][1], "Windows share (CIFS)");
    EXPECT_EQ(list.rows[1][0], "Archive");
    EXPECT_EQ(list.images[1], ENGINE_IMAGE_ENTRY);
    EXPECT_TRUE(m_host->releasesSucceeded());
}

namespace {

// An engine without a device of its own (as the setup engine): its initialisation needs no
// model, address, local printer or answering device.
class DeviceFreeEngine final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override { return {}; }
    int initEngine(engine::Framework& fw, void* param, engine::Replies* replies) override {
        return fw.initWithoutDevice(param, replies);
    }
    bool buildMenus(engine::Framework&, engine::MenuBuilder& menus) override {
        engine::MenuBuilder::Item item;
        item.commandId = 30001;
        item.text = "Search";
        menus.addItem(menus.addMenu(-1, "&Device"), item);
        return true;
    }
    void clearItemStores(engine::Framework&) override { ++cleared; }
    bool buildListDefinition(engine::Framework& fw, ENGINE_LIST_DEFINITION* definition) override {
        // A list that is no item store, in the framework's block layout.
        ENGINE_LIST_DEFINITION* built = fw.mainWindow().allocListDefinition(1, 2);
        if (!built) {
            return false;
        }
        std::snprintf(built->columns[0].title, ENGINE_TEXT_SIZE, "Printer");
        std::snprintf(built->rows[1]->cells[0].text, ENGINE_TEXT_SIZE, "Arvel MFP 4200");
        *definition = *built;
        std::memset(built, 0, sizeof *built);
        GlobalFreeExEx(built);
        return true;
    }
    int cleared = 0;
};

} // namespace

TEST(DeviceFreeStart, SavesTheLineLoadsTheModulesAndSendsTheFirstMessagesWithoutADevice) {
    SemaphoreControlBegin();
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scoped(ui);
    const DWORD blocksBefore = GlobalAreaCount();
    DeviceFreeEngine hooks;
    engine::Framework fw(hooks);
    for (const char* line : {"", "Arvel MFP 4200,127.0.0.9"}) {
        SCOPED_TRACE(line);
        char param[ENGINE_COMMAND_LINE_SIZE] = {};
        std::snprintf(param, sizeof param, "%s", line);
        void* replies = nullptr;
        ASSERT_EQ(fw.entry(nullptr, ENGINE_REQ_INIT, param, &replies, nullptr), 1);
        std::vector<Message> messages = copyReplies(replies);
        fw.entry(nullptr, ENGINE_REQ_RELEASE, nullptr, &replies, nullptr);
        ASSERT_EQ(codes(messages), (std::vector<int>{ENGINE_MSG_CAPTION, ENGINE_MSG_MENU_BAR,
                                                     ENGINE_MSG_LIST_DEFINE}));
        EXPECT_EQ(messages[2].list.columns, std::vector<std::string>{"Printer"});
        EXPECT_EQ(messages[2].list.rows,
                  (std::vector<std::vector<std::string>>{{""}, {"Arvel MFP 4200"}}));
        EXPECT_EQ(fw.commandLine(), line);
        EXPECT_NE(fw.languageModules().strings(), nullptr);
        EXPECT_EQ(fw.deviceOps().shareHandle(), nullptr) << "no device was looked up";
        EXPECT_TRUE(ui.messageBoxes().empty()) << "nothing was refused";
    }
    EXPECT_EQ(hooks.cleared, 2);
    void* none = nullptr;
    fw.entry(nullptr, ENGINE_REQ_TERMINATE, nullptr, &none, nullptr);
    EXPECT_EQ(fw.languageModules().dialogs(), nullptr);
    EXPECT_EQ(GlobalAreaCount(), blocksBefore);
}
