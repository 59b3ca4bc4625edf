// Start-up, the first read, the close query and termination, played by a host against the test
// engine with a fake device library.
#include <gmock/gmock.h>

#include "engine-fixture.h"

using namespace enginetest;

TEST_F(EngineTest, InitialisationSendsCaptionMenuBarAndListDefinition) {
    std::vector<Message> messages = start();
    ASSERT_EQ(codes(messages),
              (std::vector<int>{ENGINE_MSG_CAPTION, ENGINE_MSG_MENU_BAR, ENGINE_MSG_LIST_DEFINE}));
    EXPECT_EQ(messages[0].text, "Scan Profiles Arvel MFP 4200(127.0.0.9)");
    const MenuCopy& menu = messages[1].menu;
    EXPECT_FALSE(menu.statesOnly);
    // The scan-profile menus (15 commands) and the test engine's own menu (1).
    EXPECT_EQ(menu.menuCount, 4);
    EXPECT_EQ(menu.commandCount, 16);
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
