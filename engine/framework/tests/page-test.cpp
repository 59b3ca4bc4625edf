// Pages played by a host against the test engine: the life of the profile entry page and of the
// page with a control of every kind (open, control events, updates, end, request 10), the edit
// checks, setting sources read from files, CSV export and import, the import page's list.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine-fixture.h"
#include "platform/os/codepage.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// The controls carried by the last update of a page.
const DialogCopy* lastUpdate(const std::vector<Message>& messages, int pageId) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->code == ENGINE_MSG_UPDATE_DIALOG && it->dialog.pageId == pageId) {
            return &it->dialog;
        }
    }
    return nullptr;
}

int stateOf(const DialogCopy& d, int id) {
    const DialogCopy::Control* c = d.control(id);
    return c ? c->state : -1;
}

constexpr int kNormal = ENGINE_CTRL_STATE_NORMAL;
constexpr int kDisabled = ENGINE_CTRL_STATE_DISABLED;
constexpr int kHidden = ENGINE_CTRL_STATE_HIDDEN;

class PageTest : public EngineTest {
protected:
    // Opens a page through its menu command; the open descriptor.
    DialogCopy open(int commandId, int pageId) {
        EXPECT_EQ(m_host->command(commandId), 1);
        std::vector<Message> messages = m_host->take();
        for (const Message& m : messages) {
            if (m.code == ENGINE_MSG_OPEN_DIALOG && m.dialog.pageId == pageId) {
                return m.dialog;
            }
        }
        ADD_FAILURE() << "page " << pageId << " not opened";
        return {};
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const fs::path path = m_suite->path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

} // namespace

TEST_F(PageTest, TheProfilePageFromOpenToEnd) {
    start();
    readDevice();
    DialogCopy page = open(30001, 141);
    EXPECT_EQ(page.title, "New Profile");
    EXPECT_EQ(page.controls.size(), 30u);
    EXPECT_EQ(page.focusId, 1050);
    EXPECT_EQ(page.focusKind, ENGINE_CTRL_EDIT);
    // The defaults: FTP; the number combo never shows; OK waits for a name and an address.
    const DialogCopy::Control* protocol = page.control(1080);
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->text, "FTP server");
    EXPECT_EQ(protocol->items,
              (std::vector<std::string>{"Windows share (CIFS)", "FTP server", "HTTP"}));
    EXPECT_EQ(stateOf(page, 1094), kHidden);
    EXPECT_EQ(stateOf(page, 1000), kDisabled);
    EXPECT_EQ(stateOf(page, 1095), kNormal); // FTP passive mode
    EXPECT_EQ(stateOf(page, 1097), kNormal); // host character code, with the model's kanji setting
    EXPECT_EQ(stateOf(page, 1096), kHidden); // CIFS character set
    EXPECT_EQ(stateOf(page, 1117), kHidden);
    EXPECT_TRUE(page.control(1054)->password);

    // Typing: OK is carried by every update and enabled once both edits hold text.
    ASSERT_EQ(m_host->edit(141, 1050, "Scans"), 1);
    std::vector<Message> typed = m_host->take();
    ASSERT_NE(lastUpdate(typed, 141), nullptr);
    EXPECT_EQ(stateOf(*lastUpdate(typed, 141), 1000), kDisabled);
    ASSERT_EQ(m_host->edit(141, 1051, "ftp://192.0.2.5/in"), 1);
    typed = m_host->take();
    ASSERT_NE(lastUpdate(typed, 141), nullptr);
    EXPECT_EQ(stateOf(*lastUpdate(typed, 141), 1000), kNormal);

    // Choosing CIFS (by its display text) turns the protocol's dependants around.
    ASSERT_EQ(m_host->control(141, 1080, "Windows share (CIFS)"), 1);
    typed = m_host->take();
    const DialogCopy* cifs = lastUpdate(typed, 141);
    ASSERT_NE(cifs, nullptr);
    EXPECT_EQ(stateOf(*cifs, 1095), kDisabled);
    EXPECT_EQ(stateOf(*cifs, 1096), kNormal);
    EXPECT_EQ(stateOf(*cifs, 1117), kNormal);
    EXPECT_EQ(stateOf(*cifs, 1097), kHidden);
    EXPECT_EQ(stateOf(*cifs, 1118), kHidden);
    EXPECT_EQ(cifs->control(1081), nullptr); // not a dependant

    // OK saves the profile and ends the page; request 10 follows; updates stop.
    ASSERT_EQ(m_host->control(141, 1000), 1);
    std::vector<Message> saved = m_host->take();
    const Message* end = lastMessage(saved, ENGINE_MSG_END_DIALOG);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->immediate);
    EXPECT_EQ(end->result, ENGINE_ID_OK);
    const Message* list = lastMessage(saved, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->list.rows.size(), 1u);
    EXPECT_EQ(list->list.rows[0][0], "Scans");
    EXPECT_EQ(list->list.rows[0][1], "Windows share (CIFS)");
    EXPECT_EQ(m_host->request(ENGINE_REQ_DIALOG_CLOSED), 1);
    int pageId = 141;
    EXPECT_EQ(m_host->request(ENGINE_REQ_REFRESH_PAGE, &pageId), 1);
    EXPECT_TRUE(m_host->take().empty());
}

TEST_F(PageTest, EveryKindOfControlThroughItsEvents) {
    m_devora->setRows(profileRow("#01", "Archive") + profileRow("#02", "Team"));
    start();
    readDevice();
    DialogCopy page = open(30014, 150);
    EXPECT_EQ(page.title, "Control Page");
    EXPECT_EQ(page.control(1110)->tabPages, (std::vector<int>{151, 152}));
    EXPECT_EQ(page.control(1080)->text, "Off");
    EXPECT_EQ(page.control(1080)->items, (std::vector<std::string>{"On", "Off"}));
    ASSERT_TRUE(page.control(1090)->hasBlock);
    EXPECT_TRUE(page.control(1090)->items.empty()); // an empty value: no entry
    EXPECT_EQ(page.control(1100)->list.rows.size(), 2u);
    EXPECT_EQ(page.control(1100)->list.columns, (std::vector<std::string>{"Name", "Protocol"}));

    // IP address, then "Add" into the list box; the same address again is not added twice.
    ASSERT_EQ(m_host->edit(150, 1053, "192.0.2.7"), 1);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(m_host->control(150, 1001), 1);
        std::vector<Message> added = m_host->take();
        const DialogCopy* update = lastUpdate(added, 150);
        ASSERT_NE(update, nullptr);
        ASSERT_NE(update->control(1090), nullptr);
        EXPECT_EQ(update->control(1090)->items, std::vector<std::string>{"192.0.2.7"});
        ASSERT_EQ(m_host->edit(150, 1053, "192.0.2.7"), 1);
    }
    // Select it in the list box and remove it.
    ASSERT_EQ(m_host->control(150, 1090, "192.0.2.7"), 1);
    ASSERT_EQ(m_host->control(150, 1002), 1);
    std::vector<Message> removed = m_host->take();
    ASSERT_NE(lastUpdate(removed, 150), nullptr);
    ASSERT_NE(lastUpdate(removed, 150)->control(1090), nullptr);
    EXPECT_TRUE(lastUpdate(removed, 150)->control(1090)->hasBlock) << "the shell empties the list";
    EXPECT_TRUE(lastUpdate(removed, 150)->control(1090)->items.empty());

    // Check boxes clear each other; an update shows a check box's loaded state.
    ASSERT_EQ(m_host->control(150, 1060), 1);
    ASSERT_EQ(m_host->control(150, 1061), 1);
    std::vector<Message> checks = m_host->take();
    ASSERT_NE(lastUpdate(checks, 150), nullptr);
    EXPECT_NE(lastUpdate(checks, 150)->control(1060), nullptr);

    // Radio buttons whose rules refer to each other, check boxes whose dependencies do: the
    // walks stop instead of running round.
    ASSERT_EQ(m_host->control(150, 1070), 1);
    std::vector<Message> radios = m_host->take();
    const DialogCopy* radioUpdate = lastUpdate(radios, 150);
    ASSERT_NE(radioUpdate, nullptr);
    // The other radio button is carried (the clicked one shows its click already).
    ASSERT_NE(radioUpdate->control(1071), nullptr);
    EXPECT_EQ(radioUpdate->control(1070), nullptr);
    EXPECT_FALSE(radioUpdate->control(1071)->checked);
    EXPECT_EQ(radioUpdate->control(1071)->state, kNormal);

    // A combo chosen by its display text.
    ASSERT_EQ(m_host->control(150, 1080, "On"), 1);
    // A dialog list: shown index 0 is the last row; the update focuses the list.
    ASSERT_EQ(m_host->control(150, 1100, "0;Archive;"), 1);
    std::vector<Message> picked = m_host->take();
    const DialogCopy* listUpdate = lastUpdate(picked, 150);
    ASSERT_NE(listUpdate, nullptr);
    EXPECT_EQ(listUpdate->focusId, 1100);
    EXPECT_EQ(listUpdate->focusKind, ENGINE_CTRL_LISTVIEW);
    // A refresh carries the list with the selection the event made.
    int pageId = 150;
    ASSERT_EQ(m_host->request(ENGINE_REQ_REFRESH_PAGE, &pageId), 1);
    std::vector<Message> again = m_host->take();
    ASSERT_NE(lastUpdate(again, 150), nullptr);
    ASSERT_NE(lastUpdate(again, 150)->control(1100), nullptr);
    EXPECT_EQ(lastUpdate(again, 150)->control(1100)->list.selected,
              (std::vector<bool>{false, true}));

    // A refresh of a tab page also updates its parent page.
    int child = 151;
    ASSERT_EQ(m_host->request(ENGINE_REQ_REFRESH_PAGE, &child), 1);
    std::vector<Message> refreshed = m_host->take();
    ASSERT_EQ(refreshed.size(), 2u);
    EXPECT_EQ(refreshed[0].dialog.pageId, 151);
    EXPECT_EQ(refreshed[1].dialog.pageId, 150);

    // Esc stands for the cancel button; the page and its tab pages are no longer open.
    ASSERT_EQ(m_host->control(150, ENGINE_ID_CANCEL), 1);
    std::vector<Message> cancelled = m_host->take();
    const Message* end = lastMessage(cancelled, ENGINE_MSG_END_DIALOG);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->result, ENGINE_ID_CANCEL);
    EXPECT_EQ(m_host->request(ENGINE_REQ_DIALOG_CLOSED), 1);
    ASSERT_EQ(m_host->request(ENGINE_REQ_REFRESH_PAGE, &child), 1);
    EXPECT_TRUE(m_host->take().empty());
}

TEST_F(PageTest, NumericEditsCompareTheWholeSignedNumber) {
    start();
    open(30014, 150);
    struct Case {
        std::string typed;
        bool refused;
        std::string kept;
    };
    // Bounds -5 (sign and magnitude) to 99.
    const Case cases[] = {
        {"-3", false, "-3"}, {"-", false, "-"}, {"99", false, "99"}, {"-7", true, ""},
        {"100", true, ""},   {"12a", true, ""}, {"5", false, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_ui->clear();
        ASSERT_EQ(m_host->edit(150, 1052, c.typed), 1);
        std::vector<Message> messages = m_host->take();
        EXPECT_EQ(m_ui->messageBoxes().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(m_ui->messageBoxes()[0].text, "The value is not valid.");
            // The corrected text goes back with the update.
            const DialogCopy* update = lastUpdate(messages, 150);
            ASSERT_NE(update, nullptr);
            ASSERT_NE(update->control(1052), nullptr);
            EXPECT_EQ(update->control(1052)->text, c.kept);
        }
    }
    // At its limit the edit hands the focus on.
    ASSERT_EQ(m_host->edit(150, 1052, "-05"), 1);
    std::vector<Message> atLimit = m_host->take();
    const DialogCopy* full = lastUpdate(atLimit, 150);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->focusId, 1053);
    EXPECT_EQ(full->focusKind, ENGINE_CTRL_IPADDRESS);
}

TEST_F(PageTest, ForbiddenCharactersAndCsvBreakingTextsAreRefused) {
    start();
    open(30001, 141);
    ASSERT_EQ(m_host->edit(141, 1055, "scan/2024"), 1);
    std::vector<Message> messages = m_host->take();
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].text, "These characters are not allowed here: \\/:*?\"<>|");
    const DialogCopy* update = lastUpdate(messages, 141);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->control(1055)->text, "scan");

    // A name with a comma would split the device's row: saving is refused, naming the field,
    // and the page stays open.
    m_ui->clear();
    ASSERT_EQ(m_host->edit(141, 1050, "Sales, Paris"), 1);
    ASSERT_EQ(m_host->edit(141, 1051, "ftp://192.0.2.5/in"), 1);
    m_host->take();
    ASSERT_EQ(m_host->control(141, 1000), 1);
    std::vector<Message> saved = m_host->take();
    EXPECT_EQ(lastMessage(saved, ENGINE_MSG_END_DIALOG), nullptr);
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].text,
              "Name holds a comma, a quotation mark, a line break or an escape character, which "
              "the device cannot store.");
}

// With the character checker the country's code page decides: under JPN a Japanese name passes
// though the allowed characters lack it, and a pound sign, which they hold, is refused; each
// verdict stands when the same characters come again. The path edit skips the checker.
TEST_F(PageTest, TheCharacterCheckerJudgesTextsAsTheCountryCarriesThem) {
    std::ifstream file(m_suite->path() / "Corvane.ini", std::ios::binary);
    std::string host(std::istreambuf_iterator<char>(file), {});
    const size_t at = host.find("CountryCode=USA");
    ASSERT_NE(at, std::string::npos);
    host.replace(at, 15, "CountryCode=JPN");
    m_suite->writeFile("Corvane.ini", host);
    start();
    struct Case {
        int pageId;
        int controlId;
        std::string typed;
        bool refused;
    };
    const std::string japanese = "\xE3\x81\x82\xE3\x81\x84"; // U+3042 U+3044
    const Case cases[] = {
        {141, 1050, "Archive " + japanese, false},   {141, 1050, "Price \xC2\xA3", true},
        {141, 1050, japanese + " 2", false},         {141, 1050, "\xC2\xA3", true},
        {141, 1050, "emoji \xF0\x9F\x98\x80", true}, {150, 1051, "in/" + japanese, true},
        {150, 1051, "in/\xC2\xA3", false},
    };
    int openPage = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.pageId != openPage) {
            open(c.pageId == 141 ? 30001 : 30014, c.pageId);
            openPage = c.pageId;
        }
        m_ui->clear();
        const int length = static_cast<int>(platform::os::toUtf16(c.typed).value_or(u"").size());
        ASSERT_EQ(m_host->edit(c.pageId, c.controlId, c.typed, length), 1);
        std::vector<Message> messages = m_host->take();
        ASSERT_EQ(m_ui->messageBoxes().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(m_ui->messageBoxes()[0].text, "The value is not valid.");
            const DialogCopy* update = lastUpdate(messages, c.pageId);
            ASSERT_NE(update, nullptr);
            ASSERT_NE(update->control(c.controlId), nullptr);
            EXPECT_EQ(update->control(c.controlId)->text, "");
        }
    }
}

TEST_F(PageTest, FileSourcesReadWithBounds) {
    start();
    open(30014, 150);
    std::string long312(312, 'x');
    long312 += std::string("fields\0rest", 11);
    struct Case {
        std::string bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {long312, "fields"},
        {std::string(100, 'y'), ""}, // shorter than the field's offset: empty
        {std::string(312, 'z') + "to the end", "to the end"}, // no terminator: stops at the end
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = writeFile("source" + std::to_string(n++) + ".bin", c.bytes);
        ASSERT_EQ(m_host->edit(150, 1051, path), 1);
        std::vector<Message> messages = m_host->take();
        const DialogCopy* update = lastUpdate(messages, 150);
        ASSERT_NE(update, nullptr);
        ASSERT_NE(update->control(1020), nullptr);
        EXPECT_EQ(update->control(1020)->text, c.text);
    }
}

// ---- CSV files and the import page --------------------------------------------------------------

namespace {

const char* kCsvHeader =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"
    "CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,ColorCompression Rate,"
    "ColorResolution,GrayFileFormat,GrayCompression Rate,GrayResolution,BwFileFormat,"
    "BwCompression Rate,BwResolution,Density,DocumentSize,Grayscale";

} // namespace

TEST_F(PageTest, ASpreadsheetsCsvImportsWholeOrNotAtAll) {
    start();
    readDevice();
    const std::string good =
        std::string("\xEF\xBB\xBF") + kCsvHeader + "\r\n" +
        "#01,\"Archive\",FTP,\"ftp://192.0.2.1/a\",21,1,u,p,0,0,0,s,1,PDF,,300,"
        "PDF,,300,PDF,,300,3,A4,0\r\n"
        "\"#02\",Team,CIFS,\\\\fs\\team,445,0,u,p,0,1,0,t,0,PDF,,300,PDF,,300,"
        "PDF,,300,3,A4,1\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string box; // empty: imported
    };
    std::string commaRow = good + "#03,\"Sales, Paris\",FTP,u,21,1,u,p,0,0,0,s,1,PDF,,300,PDF,,300,"
                                  "PDF,,300,3,A4,0\r\n";
    std::string brokenQuote = std::string(kCsvHeader) + "\r\n#01,\"Archive,FTP\r\n";
    std::string shortRow = good + "#04,Short\r\n";
    const Case cases[] = {
        {"comma in a field", commaRow,
         "Line 4 of the file: A field holds a comma, a quotation mark, a line break or an escape "
         "character, which the device cannot store; nothing was imported."},
        {"broken quote", brokenQuote, "Line 2 of the file cannot be read; nothing was imported."},
        {"short row", shortRow, "Line 4 of the file cannot be read; nothing was imported."},
        {"good", good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui->clear();
        m_ui->queueOpenFile(writeFile(std::string(c.name) + ".csv", c.bytes));
        ASSERT_EQ(m_host->command(30008), 1);
        std::vector<Message> messages = m_host->take();
        const Message* importPage = lastMessage(messages, ENGINE_MSG_OPEN_DIALOG);
        if (!c.box.empty()) {
            ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
            EXPECT_EQ(m_ui->messageBoxes()[0].text, c.box);
            EXPECT_EQ(importPage, nullptr);
            continue;
        }
        EXPECT_TRUE(m_ui->messageBoxes().empty());
        ASSERT_NE(importPage, nullptr);
        EXPECT_EQ(importPage->dialog.pageId, 131);
        EXPECT_EQ(importPage->dialog.title, "Import  good.csv");
        const DialogCopy::Control* list = importPage->dialog.control(1070);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->list.rows.size(), 2u);
        // The file's last row is the store's first, as after a device read.
        EXPECT_EQ(list->list.rows[0][0], "Team");
        EXPECT_EQ(list->list.rows[0][2], "\\\\fs\\team");
        EXPECT_EQ(list->list.rows[1][0], "Archive");
        EXPECT_EQ(stateOf(importPage->dialog, 1000), kDisabled); // nothing selected yet
    }
}

TEST_F(PageTest, AFullStoreRoundTripsThroughACsvFile) {
    std::string rows;
    for (int i = 1; i <= 20; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "#%02d", i);
        rows += profileRow(number, "Profile \"" + std::to_string(i) + "\"", i % 2 ? "FTP" : "CIFS",
                           "ftp://192.0.2." + std::to_string(i) + "/in");
    }
    // Quotes in a name cannot go to the device; the device list here holds names without them.
    for (size_t q; (q = rows.find('"')) != std::string::npos;) {
        rows.erase(q, 1);
    }
    m_devora->setRows(rows);
    start();
    std::vector<Message> read = readDevice();
    const Message* shown = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->list.rows.size(), 20u);

    const std::string stem = (m_suite->path() / "export").string();
    m_ui->queueSaveFile(stem); // ".csv" is appended
    ASSERT_EQ(m_host->command(30009), 1);
    ASSERT_TRUE(fs::exists(stem + ".csv"));
    m_ui->queueOpenFile(stem + ".csv");
    ASSERT_EQ(m_host->command(30008), 1);
    std::vector<Message> imported = m_host->take();
    const Message* page = lastMessage(imported, ENGINE_MSG_OPEN_DIALOG);
    ASSERT_NE(page, nullptr);
    const DialogCopy::Control* list = page->dialog.control(1070);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->list.rows.size(), 20u);
    for (size_t r = 0; r < 20; ++r) {
        // Same order, same texts: every column of the import list against the main list.
        EXPECT_EQ(list->list.rows[r][0], shown->list.rows[r][0]);
        EXPECT_EQ(list->list.rows[r][1], shown->list.rows[r][1]);
        EXPECT_EQ(list->list.rows[r][2], shown->list.rows[r][2]);
    }
    // A name that would not fit with ".csv" appended is refused, and nothing is written.
    m_ui->clear();
    const std::string tooLong = (m_suite->path() / std::string(250, 'n')).string();
    m_ui->queueSaveFile(tooLong.substr(0, 258));
    ASSERT_EQ(m_host->command(30009), 1);
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].text, "The file name is too long.");
}

TEST_F(PageTest, ImportRowsAreSortedAndTakenOverByNumber) {
    m_devora->setRows(profileRow("#01", "Kept"));
    start();
    readDevice();
    // Three profiles with one name; only their addresses tell them apart.
    std::string csv = std::string(kCsvHeader) + "\r\n";
    for (const char* url : {"ftp://b/2", "ftp://c/3", "ftp://a/1"}) {
        csv += std::string("#0") + url[8] + ",Same,FTP," + url +
               ",21,1,u,p,0,0,0,s,1,PDF,,300,PDF,,300,PDF,,300,3,A4,0\r\n";
    }
    m_ui->queueOpenFile(writeFile("same.csv", csv));
    ASSERT_EQ(m_host->command(30008), 1);
    m_host->take();
    // Sort by the address column; the shell shows the rows last first.
    ASSERT_EQ(m_host->dialogList(ENGINE_EVENT_COLUMN_CLICK, 131, 1070, 2), 1);
    std::vector<Message> sorted = m_host->take();
    const DialogCopy* update = lastUpdate(sorted, 131);
    ASSERT_NE(update, nullptr);
    const ListCopy& rows = update->control(1070)->list;
    ASSERT_EQ(rows.rows.size(), 3u);
    const std::string top = rows.rows[2][2];
    // Select the top row and take it over: the item of that row, by its number.
    ASSERT_EQ(m_host->control(131, 1070, "0;Same;"), 1);
    std::vector<Message> selected = m_host->take();
    ASSERT_NE(lastUpdate(selected, 131), nullptr);
    EXPECT_EQ(stateOf(*lastUpdate(selected, 131), 1000), kNormal);
    ASSERT_EQ(m_host->control(131, 1000), 1);
    std::vector<Message> taken = m_host->take();
    const Message* list = lastMessage(taken, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->list.rows.size(), 2u);
    EXPECT_EQ(list->list.rows[0][2], top); // the new item comes first in the store
    EXPECT_NE(lastMessage(taken, ENGINE_MSG_END_DIALOG), nullptr);
}

// A list shows each cell's value by its display name however often the value recurs down a
// column and however many different names the list holds; other texts stand as they are.
TEST_F(PageTest, ListCellsShowEveryValueByItsDisplayName) {
    const std::vector<std::pair<std::string, std::string>> names = {{"ON", "On"},
                                                                    {"off", "Off"},
                                                                    {"LETTER", "Letter"},
                                                                    {"LEGAL13.5", "Legal 13.5"},
                                                                    {"A4", "A4"},
                                                                    {"TIFF", "TIFF"},
                                                                    {"JPEG", "JPEG"},
                                                                    {"LOW", "Low"},
                                                                    {"MEDIUM", "Medium"},
                                                                    {"HIGH", "High"},
                                                                    {"100 dpi", "100 dpi"},
                                                                    {"600 dpi", "600 dpi"},
                                                                    {"G3", "G3"},
                                                                    {"RAW", "Raw"},
                                                                    {"Enable", "Enable"},
                                                                    {"Shift-JIS", "Shift-JIS"},
                                                                    {"UTF-8", "UTF-8"},
                                                                    {"Implicit", "Implicit"},
                                                                    {"Explicit", "Explicit"},
                                                                    {"Lowland", "Lowland"},
                                                                    {"ON", "On"}};
    std::string rows;
    std::vector<std::vector<std::string>> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string number = (i < 9 ? "#0" : "#") + std::to_string(i + 1);
        const bool cifs = i % 3 != 1;
        rows += profileRow(number, names[i].first, cifs ? "CIFS" : "FTP");
        expected.push_back({names[i].second, cifs ? "Windows share (CIFS)" : "FTP server"});
    }
    std::sort(expected.begin(), expected.end());
    // The name and protocol cells of each shown row, in one order.
    auto namesAndProtocols = [](std::vector<std::vector<std::string>> shown) {
        for (std::vector<std::string>& row : shown) {
            row.resize(2);
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    m_devora->setRows(rows);
    start();
    const std::vector<Message> read = readDevice();
    const Message* main = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(namesAndProtocols(main->list.rows), expected);

    DialogCopy page = open(30014, 150);
    ASSERT_NE(page.control(1100), nullptr);
    EXPECT_EQ(namesAndProtocols(page.control(1100)->list.rows), expected);
}
