// The PIN engine played by a test host against the fake device library: start-up and its checks,
// the first read and the main list, the entry page, deleting, the write with its read-back, the
// close query, and the list's columns.
#include <fstream>

#include "pin-fixture.h"
#include "tools/ini.h"

using namespace pintest;

namespace {

// The record fields are fixed arrays of 16 characters, and a value that fills one has no closing
// zero. Bounding the length at 16 keeps the read inside the field; a shorter value ends at its
// first zero.
std::string text(const char* field) {
    return std::string(field, ::strnlen(field, 16));
}

} // namespace

// Each case starts the engine again on the same host, with the fake's answers set beforehand, and
// terminates it before the next one. A case without a box has to deliver the three start-up
// messages; the others have to show that one box and close.
TEST_F(PinEngineTest, StartUpChecksTheDeviceAndItsJobAccounts) {
    struct Case {
        const char* what;
        std::string commandLine;
        bool country, pinSetting;
        const char* box; // nothing: the engine starts
    };
    const Case cases[] = {
        {"ready", kPinCommandLine, true, true, nullptr},
        {"no country answer", kPinCommandLine, false, true, "The device does not answer."},
        {"job accounts closed", kPinCommandLine, true, false,
         "The device has no PIN job accounts enabled."},
        {"no address", "Arvel MFP 4200,,MainProc_Durnell.dll", true, true,
         "The device does not answer."},
    };
    for (const Case& c : cases) {
        // With the country answer off, the fake's call still returns 1 and only leaves the reply
        // empty. The case therefore passes only if the engine looks at the reply and not just at
        // the call's result.
        m_devora->setCountry(c.country);
        m_devora->setPinSetting(c.pinSetting);
        m_ui->clear();
        std::vector<Message> started = afterDeviceCheck(start(c.commandLine));
        if (!c.box) {
            EXPECT_TRUE(m_ui->messageBoxes().empty()) << c.what;
            // The whole sequence is asserted, not merely expected, because the lines below index
            // started[0] to started[2] and read from each the part that belongs to its message
            // code.
            ASSERT_EQ(codes(started), (std::vector<int>{ENGINE_MSG_CAPTION, ENGINE_MSG_MENU_BAR,
                                                        ENGINE_MSG_LIST_DEFINE}))
                << c.what;
            EXPECT_EQ(started[0].text, "PIN List Arvel MFP 4200 (127.0.0.9)");
            EXPECT_EQ(started[1].menu.titles,
                      (std::vector<std::string>{"&File", "&Data", "&Help"}));
            EXPECT_EQ(started[1].menu.commandCount, 15);
            EXPECT_EQ(started[2].list.columns.front(), "PIN Number");
        } else {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box}) << c.what;
            EXPECT_EQ(codes(started), std::vector<int>{ENGINE_MSG_CLOSE}) << c.what;
        }
        m_host->request(ENGINE_REQ_TERMINATE);
        // The operation mark of the checks is cleared whatever they found.
        EXPECT_EQ(PortShare("127.0.0.9").operations() & 4u, 0u) << c.what;
    }
    // A port another application works with.
    PortShare port("127.0.0.9");
    // The test marks the port through its own PortShare object. The engine sees the mark because
    // that state is shared by address, not held in the object.
    port.setOtherBusy(true);
    m_ui->clear();
    // The close message has to be the only one: with the port in use the engine gives up before it
    // sends a caption, a menu or a list definition.
    EXPECT_EQ(codes(start()), std::vector<int>{ENGINE_MSG_CLOSE});
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].caption, "PIN List");
    EXPECT_EQ(m_ui->messageBoxes()[0].text, "The device is in use. Try again later.");
    port.setOtherBusy(false);
}

TEST_F(PinEngineTest, TheMainListShowsTheDeviceFunctionsTheSettingsAsk) {
    // A device without colour printing and a host file without the fax column.
    m_devora->setAccounts(pinList("PRINT,SCANTOEMAIL,SCANTOSERVER,FAX,SCANTOUSBMEMORY",
                                  "#0,ORDER_ID,Enable,Enable,Enable,Enable,Enable\r\n"
                                  "#1234,Enable,Disable,Enable,Disable,Enable\r\n"
                                  "#99,Disable,Disable,Disable,Disable,Disable\r\n"));
    m_suite->writeFile("Corvane.ini",
                       "[Common_Info]\r\nCountryCode=USA\r\n"
                       "[Display_Item_Info_Pin]\r\nID=1,0,120\r\nPrint=1,1,80\r\n"
                       "Color=1,2,80\r\nScanToEmail=1,3,81\r\nScanToServer=1,4,82\r\n"
                       "ScanToUSBMemory=1,6,86\r\n");
    start();
    std::vector<Message> read = readDevice();
    const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    // A column needs both sides. Colour has a line in the settings but the device does not report
    // it, and fax is reported but has no line, so both are missing. The differing widths 80, 81,
    // 82 and 86 show that each remaining column took its own setting.
    EXPECT_EQ(list->list.columns,
              (std::vector<std::string>{"PIN Number", "Print (Copy)", "Scan to E-mail",
                                        "Scan to Network PC", "Scan to USB Memory"}));
    EXPECT_EQ(list->list.widths, (std::vector<int>{120, 80, 81, 82, 86}));
    // The settings give the positions 0, 1, 3, 4 and 6 to the columns that are left. The list
    // numbers them 0 to 4 without gaps, so a shown index cannot be used as a settings position or
    // as an index into the device's functions.
    EXPECT_EQ(list->list.subItems, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(shown(list->list).size(), 3u);
    // The device sends five values for 1234: Enable, Disable, Enable, Disable, Enable. The fourth
    // is fax, which has no column, so the last cell must be the fifth value, Enable. Filling the
    // cells simply in order would put fax's Disable there.
    EXPECT_EQ(shown(list->list)[1],
              (std::vector<std::string>{"1234", "Enable", "Disable", "Enable", "Enable"}));
    EXPECT_EQ(list->list.images, (std::vector<int>{7, 7, 7}));
    // The read callback's status text (in this host it may come before request 8's own).
    std::string status;
    // Only immediate status texts count, which tells the callback's text from the other one
    // whichever comes first. If there are several, the last one stays in status.
    for (const Message& m : read) {
        if (m.code == ENGINE_MSG_STATUS_TEXT && m.immediate) {
            status = m.text;
        }
    }
    EXPECT_EQ(status, "3 of 100 PIN entries");

    // The device's own account cannot be deleted; another can.
    select(0);
    EXPECT_EQ(shownNumbers(list->list), "0 1234 99");
    EXPECT_FALSE(enabled(30003));
    EXPECT_TRUE(enabled(30002));
    select(1);
    EXPECT_TRUE(enabled(30003));

    // A click on the fifth shown column sorts by the function shown there: the first click lists
    // it ascending from the top, the selection stays on its entry.
    ENGINE_UI_EVENT click{};
    click.kind = ENGINE_EVENT_COLUMN_CLICK;
    click.dialogId = click.controlId = -1;
    // Shown columns count from 0, so 4 is Scan to USB Memory. Its values are Enable for 0, Enable
    // for 1234 and Disable for 99. The fourth value the device sends, fax, is Disable for both
    // 1234 and 99 and could not tell those two apart.
    click.data.column = 4;
    ASSERT_EQ(m_host->event(click), 1);
    const Message sorted = takeLast(ENGINE_MSG_LIST_REFRESH);
    ASSERT_EQ(sorted.code, ENGINE_MSG_LIST_REFRESH);
    // Disable sorts before Enable, so 99 moves above 1234. Account 0 stays at the top although its
    // own value is Enable.
    EXPECT_EQ(shownNumbers(sorted.list), "0 99 1234");
    // The message holds its rows from the bottom of the screen up, so the first flag belongs to
    // the lowest row. That is 1234, the entry selected before the click, which has moved from the
    // second row to the third.
    EXPECT_EQ(sorted.list.selected, (std::vector<bool>{true, false, false}));

    // A width change of the fourth shown column is kept under its own key.
    ENGINE_UI_EVENT layout{};
    layout.kind = ENGINE_EVENT_COLUMN_LAYOUT;
    layout.dialogId = layout.controlId = -1;
    // Index 3 is Scan to Network PC among the shown columns, while its settings line has position
    // 4, because colour at position 2 is not shown. The engine has to go from the shown index back
    // to the right key.
    layout.data.layout.width[3] = 140;
    ASSERT_EQ(m_host->event(layout), 1);
    char value[64] = {};
    GetFileValueString("Corvane.ini", "Display_Item_Info_Pin", "ScanToServer", "", value,
                       sizeof value);
    // Only the width, the third number, changes: "1,4,82" becomes "1,4,140". The first two numbers
    // must survive the rewriting of the line.
    EXPECT_STREQ(value, "1,4,140");
}

TEST_F(PinEngineTest, TheEntryPageAddsAndEditsEntries) {
    startAndRead();
    ASSERT_TRUE(enabled(30001));
    ASSERT_EQ(m_host->command(30001), 1);
    Message open = takeLast(ENGINE_MSG_OPEN_DIALOG);
    ASSERT_EQ(open.code, ENGINE_MSG_OPEN_DIALOG);
    EXPECT_EQ(open.dialog.pageId, 134);
    EXPECT_EQ(open.dialog.title, "New PIN Entry");
    const DialogCopy::Control* number = open.dialog.control(1050);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->state, ENGINE_CTRL_STATE_NORMAL);
    EXPECT_EQ(number->text.value_or("?"), "");
    EXPECT_EQ(number->limit, 8);
    EXPECT_EQ(open.dialog.control(1080)->items, (std::vector<std::string>{"Enable", "Disable"}));
    EXPECT_EQ(open.dialog.control(1081)->text, "Enable");
    // The page opens without a number, and its button 1000 cannot be pressed yet. The same button
    // saves the entry further down, once a number has been typed.
    EXPECT_EQ(open.dialog.control(1000)->state, ENGINE_CTRL_STATE_DISABLED);
    for (int id : {1080, 1031, 1081, 1032, 1085, 1036}) {
        EXPECT_EQ(open.dialog.control(id)->state, ENGINE_CTRL_STATE_NORMAL) << id;
    }

    // Print denied: no colour printing either; Print granted again puts colour back.
    ASSERT_EQ(m_host->control(134, 1080, "Disable"), 1);
    Message update = takeLast(ENGINE_MSG_UPDATE_DIALOG);
    ASSERT_NE(update.dialog.control(1081), nullptr);
    EXPECT_EQ(update.dialog.control(1081)->text, "Disable");
    EXPECT_EQ(update.dialog.control(1081)->state, ENGINE_CTRL_STATE_DISABLED);
    ASSERT_EQ(m_host->control(134, 1080, "Enable"), 1);
    update = takeLast(ENGINE_MSG_UPDATE_DIALOG);
    EXPECT_EQ(update.dialog.control(1081)->text, "Enable");
    EXPECT_EQ(update.dialog.control(1081)->state, ENGINE_CTRL_STATE_NORMAL);

    // Numbers the list cannot take keep the page open.
    struct Refusal {
        const char* number;
        const char* box;
        bool emptied;
    };
    const Refusal refusals[] = {
        {"012", "The value is not valid.", false},
        {"1234", "The PIN number 1234 is in the list already.", true},
    };
    for (const Refusal& r : refusals) {
        ASSERT_EQ(m_host->edit(134, 1050, r.number), 1);
        // The messages caused by typing are dropped here, so that what is taken after the click
        // comes from the click alone.
        take();
        m_ui->clear();
        ASSERT_EQ(m_host->control(134, 1000), 1);
        std::vector<Message> clicked = take();
        EXPECT_EQ(boxTexts(), std::vector<std::string>{r.box}) << r.number;
        EXPECT_EQ(lastMessage(clicked, ENGINE_MSG_END_DIALOG), nullptr) << r.number;
        const Message* page = lastMessage(clicked, ENGINE_MSG_UPDATE_DIALOG);
        const DialogCopy::Control* edit = page ? page->dialog.control(1050) : nullptr;
        // The field counts as emptied only if the update names control 1050 and gives it an empty
        // text. A click without an update, or an update without that control or without a text for
        // it, counts as left alone.
        EXPECT_EQ(edit != nullptr && edit->text == "", r.emptied) << r.number;
    }

    // A new entry with Print and colour denied.
    ASSERT_EQ(m_host->edit(134, 1050, "4321"), 1);
    // Only Print is set here. The saved row further down shows Disable for colour too, which
    // proves that the rule linking the two reaches the stored entry and not just the controls on
    // the page.
    ASSERT_EQ(m_host->control(134, 1080, "Disable"), 1);
    take();
    m_ui->clear();
    ASSERT_EQ(m_host->control(134, 1000), 1);
    std::vector<Message> saved = take();
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    ASSERT_NE(lastMessage(saved, ENGINE_MSG_END_DIALOG), nullptr);
    const Message* list = lastMessage(saved, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    // A new entry goes after the device's accounts and is not sorted by number: 4321 stands below
    // 5678.
    EXPECT_EQ(shownNumbers(list->list), "0 1234 5678 4321");
    EXPECT_EQ(shown(list->list)[3],
              (std::vector<std::string>{"4321", "Disable", "Disable", "Enable", "Enable", "Enable",
                                        "Enable"}));
    EXPECT_TRUE(enabled(30006));

    // Editing shows the entry with a fixed number; the next new entry is new again.
    std::vector<Message> edited = onRow(1, 30002);
    ASSERT_NE(lastMessage(edited, ENGINE_MSG_OPEN_DIALOG), nullptr);
    open = *lastMessage(edited, ENGINE_MSG_OPEN_DIALOG);
    EXPECT_EQ(open.dialog.title, "Edit PIN Entry");
    EXPECT_EQ(open.dialog.control(1050)->text, "1234");
    EXPECT_EQ(open.dialog.control(1050)->state, ENGINE_CTRL_STATE_DISABLED);
    EXPECT_EQ(open.dialog.control(1081)->text, "Disable");
    // Changed and changed back: nothing is left to write for it.
    ASSERT_EQ(m_host->control(134, 1082, "Disable"), 1);
    ASSERT_EQ(m_host->control(134, 1000), 1);
    take();
    onRow(1, 30002);
    ASSERT_EQ(m_host->control(134, 1082, "Enable"), 1);
    ASSERT_EQ(m_host->control(134, 1000), 1);
    take();
    onRow(3, 30003); // the new entry goes again
    // Command 30006 is the write, and it is offered only while the list differs from the device.
    // Two changes have to cancel out here: 1234 has its old value again, and 4321 is gone without
    // the device ever having seen it. Either one left marked as changed would keep the command
    // enabled.
    EXPECT_FALSE(enabled(30006));
    ASSERT_EQ(m_host->command(30001), 1);
    open = takeLast(ENGINE_MSG_OPEN_DIALOG);
    EXPECT_EQ(open.dialog.title, "New PIN Entry");
    // The page was last used to edit 1234, so an empty number shows that nothing of that entry is
    // carried over into a new one.
    EXPECT_EQ(open.dialog.control(1050)->text, "");
}

TEST_F(PinEngineTest, DeleteAllKeepsTheDevicesOwnAccounts) {
    startAndRead();
    // The first deletion is answered with Cancel and must change nothing; the code 0 below stands
    // for no list message at all. No answer is queued for the second, and the scripted user
    // interface's default lets it go ahead.
    m_ui->queueMessageBoxAnswer(platform::ui::kIdCancel);
    ASSERT_EQ(m_host->command(30004), 1);
    EXPECT_EQ(takeLast(ENGINE_MSG_LIST_REFRESH).code, 0);
    ASSERT_EQ(m_host->command(30004), 1);
    std::vector<Message> messages = take();
    const Message* list = lastMessage(messages, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownNumbers(list->list), "0");
    EXPECT_EQ(lastMessage(messages, ENGINE_MSG_STATUS_TEXT)->text, "1 of 100 PIN entries");
    EXPECT_TRUE(enabled(30006));
}

// One write carries the three kinds of change, one entry each, so that the records sent can be
// compared as a single text and the list read back can be checked against all of them.
TEST_F(PinEngineTest, AWriteSendsTheChangesAndTakesTheListTheDeviceReadsBack) {
    startAndRead();
    // New 4321 (all granted), 1234 changed, 5678 deleted.
    ASSERT_EQ(m_host->command(30001), 1);
    ASSERT_EQ(m_host->edit(134, 1050, "4321"), 1);
    ASSERT_EQ(m_host->control(134, 1000), 1);
    onRow(1, 30002);
    ASSERT_EQ(m_host->control(134, 1083, "Enable"), 1);
    ASSERT_EQ(m_host->control(134, 1000), 1);
    onRow(2, 30003);
    m_ui->clear();
    ASSERT_EQ(m_host->command(30006), 1);
    std::vector<Message> written = take();
    // The text after the check is evaluated only when the check fails, that is when there is at
    // least one box. This is why front() can be called here although the list of texts is normally
    // empty.
    EXPECT_TRUE(m_ui->messageBoxes().empty()) << boxTexts().front();
    std::vector<PIN_ITEM_RECORD> records = m_devora->lastPinRecords();
    ASSERT_EQ(records.size(), 4u);
    std::string sent;
    for (const PIN_ITEM_RECORD& r : records) {
        // The three digits are the registration, modify and delete marks in that order, so 010 is
        // a changed account and 001 a deleted one. The value after them is the one the test
        // changed for 1234, which shows that the new setting travels with the mark.
        sent += text(r.Id) + ":" + std::to_string(r.Registration) + std::to_string(r.Modify) +
                std::to_string(r.Delete) + ":" + text(r.ScanToServer) + " ";
    }
    // In the device's order, the new account after.
    EXPECT_EQ(sent, "#0:000:Enable #1234:010:Enable #5678:001:Disable #4321:100:Enable ");
    const Message* list = lastMessage(written, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownNumbers(list->list), "0 1234 4321");
    EXPECT_FALSE(enabled(30006));
    // Nothing is left to write: the close query asks nothing.
    m_ui->clear();
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
}

// An account the engine cannot take (a number that is not all digits) is left out of the list
// and stays on the device as it is; the status line and the write say so, and reading the list
// back after a write leaves it out the same way rather than taking the write for unconfirmed.
TEST_F(PinEngineTest, AnAccountLeftOutOfTheListDoesNotFailTheWrite) {
    m_devora->setAccounts(kDevice + "#77x,Enable,Enable,Enable,Enable,Enable,Enable\r\n");
    EXPECT_EQ(shownNumbers(startAndRead()), "0 1234 5678");
    onRow(2, 30003);
    m_ui->clear();
    ASSERT_EQ(m_host->command(30006), 1);
    const std::vector<Message> written = take();
    const Message* list = lastMessage(written, ENGINE_MSG_LIST_REFRESH);
    // The box gives the counts from before the write: four accounts on the device, of which 77x is
    // not shown. The status line below gives those after it, three and two, because 5678 has been
    // deleted by then.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{
                              "4 accounts on the device, 3 shown; the other 1 are not changed."});
    EXPECT_EQ(lastMessage(written, ENGINE_MSG_STATUS_TEXT)->text,
              "Changes written to the device: 1.  2 of 100 PIN entries; 3 accounts on the "
              "device, 2 shown; the other 1 are not changed");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownNumbers(list->list), "0 1234");
    // The write counts as confirmed although the device still holds an account that the list
    // lacks. If 77x were taken for a difference, the command would stay enabled.
    EXPECT_FALSE(enabled(30006));
    EXPECT_NE(m_devora->accounts().find("#77x,"), std::string::npos);
}

// The deletion of 5678 is made once, before the loop, and every case tries to write it. So each
// case relies on the one before having kept the change, and a case that let it through would break
// those after it.
TEST_F(PinEngineTest, AWriteTheDeviceDidNotTakeKeepsTheChanges) {
    struct Case {
        const char* what;
        // The first two cases differ only in what the write call returns, 0 or 1, and must end
        // with the same box: the list read back decides, not the call's result. In the last two
        // the fake would store the deletion, so the checks before the write are what has to stop
        // it.
        bool echo, pinSetting, store;
        int result;
        const char* box;
    };
    const Case cases[] = {
        {"refused", true, true, false, 0, "The device did not take these entries: #5678"},
        {"answered but not taken", true, true, false, 1,
         "The device did not take these entries: #5678"},
        {"no echo", false, true, true, 1, "The device does not answer."},
        {"job accounts closed", true, false, true, 1,
         "The device does not let PIN numbers be set now; nothing was written."},
    };
    startAndRead();
    onRow(2, 30003);
    for (const Case& c : cases) {
        m_devora->setEcho(c.echo);
        m_devora->setPinSetting(c.pinSetting);
        m_devora->setWrites(c.store, c.result);
        m_ui->clear();
        ASSERT_EQ(m_host->command(30006), 1);
        // The list the device holds is read again; the deletion it did not take stays.
        const Message refreshed = takeLast(ENGINE_MSG_LIST_REFRESH);
        EXPECT_EQ(shownNumbers(refreshed.list), "0 1234") << c.what;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box}) << c.what;
        EXPECT_TRUE(enabled(30006)) << c.what;
        EXPECT_EQ(PortShare("127.0.0.9").operations() & 4u, 0u) << c.what;
    }
    // A port another application works with: nothing is sent.
    PortShare port("127.0.0.9");
    port.setOtherBusy(true);
    // The checks are set to succeed again and the fake is still storing writes, so the busy port
    // is the only thing left that can stop this write.
    m_devora->setEcho(true);
    m_devora->setPinSetting(true);
    m_ui->clear();
    // The cases above have already called the write function, so the count is compared with its
    // value at this point and not with zero.
    const int writes = m_devora->calls("SetPinItem");
    ASSERT_EQ(m_host->command(30006), 1);
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].caption, "PIN List");
    EXPECT_EQ(m_ui->messageBoxes()[0].text, "The device is in use. Try again later.");
    EXPECT_EQ(m_devora->calls("SetPinItem"), writes);
    port.setOtherBusy(false);
    // The account is still on the device after all five attempts. This also covers the two cases
    // in which the fake would have deleted it had the engine sent the records.
    EXPECT_NE(m_devora->accounts().find("#5678"), std::string::npos);
}

TEST_F(PinEngineTest, TheCloseQueryWritesOnlyWhenAsked) {
    startAndRead();
    onRow(2, 30003);
    struct Case {
        int answer;
        int result;
        int writes;
    };
    // Cancel returns 0 and keeps the window open, No returns 1 without writing, Yes returns 1
    // after one write. Yes has to come last: the first two leave the deletion pending for the next
    // query, while the write uses it up.
    for (const Case& c : {Case{platform::ui::kIdCancel, 0, 0}, Case{platform::ui::kIdNo, 1, 0},
                          Case{platform::ui::kIdYes, 1, 1}}) {
        m_ui->clear();
        m_ui->queueMessageBoxAnswer(c.answer);
        const int before = m_devora->calls("SetPinItem");
        EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), c.result) << c.answer;
        ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
        EXPECT_EQ(m_ui->messageBoxes()[0].text,
                  "The PIN list has changes that were not written to the device. Write them now?");
        EXPECT_EQ(m_devora->calls("SetPinItem") - before, c.writes) << c.answer;
        take();
    }
    EXPECT_EQ(m_devora->accounts().find("#5678"), std::string::npos);
}

TEST_F(PinEngineTest, TheMenusMakeRoomForTheListedDevices) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the engine starts and reads it. Two of its lines share a name and differ only in the
    // address.
    std::ofstream(runtimeFile("DiscoveryPrinterInfo.txt"))
        << "Bressel MFP 3100=127.0.0.21\r\nBressel MFP 3100=127.0.0.22\r\n"
           "Arvel MFP 4200=127.0.0.23\r\n";
    std::vector<Message> started = afterDeviceCheck(start());
    ASSERT_EQ(started.size(), 3u);
    const MenuCopy& menu = started[1].menu;
    // Three listed devices raise the count from 15 to 18, so the two with the same name are both
    // counted.
    EXPECT_EQ(menu.commandCount, 18);
    ASSERT_NE(menu.find(30011), nullptr);
    EXPECT_EQ(menu.find(30011)->text, "Arvel MFP 4200(127.0.0.23)");
    // The commands behind the device list move up to make room: the third device has 30011, and
    // the export follows at 30012. Commands before the list, such as 30001, keep their numbers, so
    // a number from 30012 on has to be read together with the number of devices.
    EXPECT_EQ(menu.find(30012)->text, "&Export to a CSV File...");
    EXPECT_EQ(menu.find(30001)->text, "&New PIN Entry...");
    EXPECT_EQ(menu.find(30013)->text, "&Help");
    EXPECT_EQ(menu.find(30014)->text, "&About...");
    readDevice();
    // The moved number must also work as a command, not only appear in the menu: 30014 has to open
    // the About page.
    ASSERT_EQ(m_host->command(30014), 1);
    const Message about = takeLast(ENGINE_MSG_OPEN_DIALOG);
    EXPECT_EQ(about.dialog.pageId, 110);
    EXPECT_EQ(about.dialog.title, "About PIN List");
    ASSERT_NE(about.dialog.control(1020), nullptr);
    EXPECT_EQ(about.dialog.control(1020)->text, "PIN List version 1.00");
}
