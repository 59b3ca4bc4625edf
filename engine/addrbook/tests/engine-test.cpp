// Both address-book builds played by a host with the fake device library: the first read, the
// group view, the entry and group pages, writing and its refusal, the device check, the
// fax-number characters, the validation of what the device holds, the CSV round trip, and the
// model conversion of imported files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "addrbook-fixture.h"

namespace addrbooktest {
namespace {

namespace fs = std::filesystem;

std::string entries(const Build& b) {
    const bool fax = b.book == 1;
    return std::string("#01,\"Smith, Ann\",") + (fax ? "0123 456-789" : "smith@example.com") +
           "\r\n#02,Jones," + (fax ? "0987 654-321" : "jones@example.com") + "\r\n#03,Brown," +
           (fax ? "+41 22 123" : "brown@example.com") + "\r\n";
}

const char* kGroups = "G01,Sales,#01;#02\r\nG02,Empty,\r\n";

// The shown rows (top first) of a list copy: its first column.
std::vector<std::string> shownNumbers(const enginetest::ListCopy& list) {
    std::vector<std::string> out;
    for (auto it = list.rows.rbegin(); it != list.rows.rend(); ++it) {
        out.push_back(it->empty() ? std::string() : (*it)[0]);
    }
    return out;
}

const enginetest::DialogCopy* openedPage(const std::vector<Message>& messages, int pageId) {
    for (const Message& m : messages) {
        if (m.code == ENGINE_MSG_OPEN_DIALOG && m.dialog.pageId == pageId) {
            return &m.dialog;
        }
    }
    return nullptr;
}

const enginetest::DialogCopy::Control* lastControl(const std::vector<Message>& messages, int pageId,
                                                   int controlId) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if ((it->code == ENGINE_MSG_UPDATE_DIALOG || it->code == ENGINE_MSG_OPEN_DIALOG) &&
            it->dialog.pageId == pageId) {
            if (const auto* c = it->dialog.control(controlId)) {
                return c;
            }
        }
    }
    return nullptr;
}

bool commandEnabled(const std::vector<Message>& messages, int commandId) {
    const Message* menu = lastMessage(messages, ENGINE_MSG_MENU_BAR);
    const enginetest::MenuCopy::Item* item = menu ? menu->menu.find(commandId) : nullptr;
    return item && item->enabled;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(AddrbookTest, TheFirstReadShowsGroupsAndEntries) {
    m_devora->setBook(b().book, kGroups, entries(b()));
    EXPECT_EQ(m_host->init(commandLine(b())), 1);
    std::vector<Message> started = afterDeviceCheck(m_host->take());
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0].text, std::string(b().book ? "Fax Address Book" : "E-mail Address Book") +
                                   " Arvel MFP 4200 (127.0.0.9)");
    const Message* bar = lastMessage(started, ENGINE_MSG_MENU_BAR);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->menu.commandCount, 17); // no device in the device-list file

    ASSERT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    m_devora->waitIdle();
    std::vector<Message> read = m_host->take();
    const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownNumbers(list->list),
              (std::vector<std::string>{"G01", "G02", "#01", "#02", "#03"}));
    // Model rows are shown last first: the last definition row is the first group read.
    EXPECT_EQ(list->list.images.back(), 4);
    EXPECT_EQ(list->list.images.front(), b().entryImage);
    EXPECT_EQ(list->list.rows[2][1], "Smith, Ann");
    ASSERT_NE(lastMessage(read, ENGINE_MSG_STATUS_TEXT), nullptr);
    EXPECT_EQ(lastMessage(read, ENGINE_MSG_STATUS_TEXT)->text, format(b().entryStatus, 3, 2));
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    // A disabled command's tooltip says why.
    const Message* menu = lastMessage(read, ENGINE_MSG_MENU_BAR);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->menu.find(30007), nullptr);
    EXPECT_FALSE(menu->menu.find(30007)->enabled);
    EXPECT_EQ(menu->menu.find(30007)->tooltip,
              "Nothing has changed since the list was read or written.");
    ASSERT_NE(menu->menu.find(30004), nullptr);
    EXPECT_EQ(menu->menu.find(30004)->tooltip, "Select an item in the list first.");
    // Enabled again, a command shows its own tooltip.
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 2), 1);
    const std::vector<Message> clicked = m_host->take();
    const Message* selected = lastMessage(clicked, ENGINE_MSG_MENU_BAR);
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(selected->menu.find(30004), nullptr);
    EXPECT_TRUE(selected->menu.find(30004)->enabled);
    EXPECT_EQ(selected->menu.find(30004)->tooltip, "Delete the selected item");
}

// An entry whose name is a device value keyword is listed with the keyword's display text, the
// text every engine shows for it: the device's LEGAL is its 14-inch size, as LEGAL14 is.
TEST_P(AddrbookTest, AKeywordNameShowsTheDisplayTextEveryEngineShows) {
    const std::string value = b().book == 1 ? "0123" : "a@example.com";
    m_devora->setBook(b().book, "",
                      "#01,legal," + value + "\r\n#02,LEGAL14," + value + "\r\n#03,Legal13.5," +
                          value + "\r\n#04,Legal 14," + value + "\r\n");
    ASSERT_EQ(m_host->init(commandLine(b())), 1);
    m_host->take();
    ASSERT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    m_devora->waitIdle();
    const std::vector<Message> read = m_host->take();
    const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (auto row = list->list.rows.rbegin(); row != list->list.rows.rend(); ++row) {
        names.push_back((*row)[1]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Legal 14", "Legal 14", "Legal 13.5", "Legal 14"}));
}

TEST_P(AddrbookTest, AGroupIsEnteredEditedAndWritten) {
    m_devora->setBook(b().book, kGroups, entries(b()));
    startAndRead();
    // Double click on G01 (shown row 0) enters it: its members and the ".." row on top.
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_DBLCLK, 0), 1);
    std::vector<Message> inside = m_host->take();
    const Message* list = lastMessage(inside, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownNumbers(list->list), (std::vector<std::string>{"..", "#01", "#02"}));
    EXPECT_EQ(list->list.images.back(), 5);
    EXPECT_EQ(list->list.columns[0], "Member No.");
    ASSERT_NE(lastMessage(inside, ENGINE_MSG_CAPTION), nullptr);
    EXPECT_NE(lastMessage(inside, ENGINE_MSG_CAPTION)->text.find("G01)"), std::string::npos);
    EXPECT_EQ(lastMessage(inside, ENGINE_MSG_STATUS_TEXT)->text, format(b().groupStatus, 3));

    // Edit with nothing selected inside the group opens the group page for it.
    ASSERT_EQ(m_host->command(30003), 1);
    std::vector<Message> opened = m_host->take();
    const enginetest::DialogCopy* page = openedPage(opened, 130);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "Edit Group");
    EXPECT_EQ(page->control(1050)->text, "Sales");
    EXPECT_EQ(page->control(1080)->text, "G01");
    ASSERT_EQ(page->control(1071)->list.rows.size(), 2u);
    EXPECT_EQ(page->control(1070)->list.rows.size(), 3u);

    // Remove #02 (select it in the member list), then store the group.
    const auto& members = page->control(1071)->list.rows;
    const int shown = members[0][0] == "#02" ? 1 : 0;
    ASSERT_EQ(m_host->control(130, 1071, std::to_string(shown) + ";#02;"), 1);
    ASSERT_EQ(m_host->control(130, 1005), 1);
    const std::vector<Message> removed = m_host->take();
    const auto* after = lastControl(removed, 130, 1071);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->list.rows.size(), 1u);
    EXPECT_EQ(after->list.rows[0][0], "#01");
    ASSERT_EQ(m_host->control(130, 1000), 1);
    std::vector<Message> stored = m_host->take();
    ASSERT_NE(lastMessage(stored, ENGINE_MSG_END_DIALOG), nullptr);
    EXPECT_TRUE(commandEnabled(stored, 30007));
    const Message* shownGroup = lastMessage(stored, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(shownGroup, nullptr);
    EXPECT_EQ(shownNumbers(shownGroup->list), (std::vector<std::string>{"..", "#01"}));

    // Back to the top, then write: only the groups changed, so only they are sent (the
    // device's entries stay as they were read); read back with no marks left.
    ASSERT_EQ(m_host->command(30015), 1);
    m_host->take();
    m_ui->clear();
    ASSERT_EQ(m_host->command(30007), 1);
    for (const auto& box : m_ui->messageBoxes()) {
        ADD_FAILURE() << box.text;
    }
    EXPECT_EQ(m_devora->writeOrder(), "G");
    const std::string groups = m_devora->bookRows(b().book, 0);
    EXPECT_NE(groups.find("G01,Sales,#01\r\n"), std::string::npos) << groups;
    EXPECT_NE(groups.find("G02,Empty,\r\n"), std::string::npos) << groups;
    EXPECT_NE(m_devora->bookRows(b().book, 1).find("#01,\"Smith, Ann\","), std::string::npos);
    const std::vector<Message> written = m_host->take();
    EXPECT_FALSE(commandEnabled(written, 30007));
}

TEST_P(AddrbookTest, ANewEntryTakesTheFirstFreeNumberAndIsWritten) {
    m_devora->setBook(b().book, kGroups, entries(b()));
    startAndRead();
    ASSERT_EQ(m_host->command(30001), 1);
    std::vector<Message> opened = m_host->take();
    const enginetest::DialogCopy* page = openedPage(opened, 129);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, b().book ? "New Fax Number" : "New E-mail Address");
    ASSERT_FALSE(page->control(1080)->items.empty());
    EXPECT_EQ(page->control(1080)->items[0], "#04");
    EXPECT_EQ(page->control(1080)->text, "#04");
    EXPECT_EQ(page->control(1000)->state, ENGINE_CTRL_STATE_DISABLED); // no value yet
    EXPECT_EQ(page->control(1080)->state, ENGINE_CTRL_STATE_DISABLED); // 1060 is clear
    ASSERT_EQ(m_host->edit(129, 1050, "Lee"), 1);
    ASSERT_EQ(m_host->edit(129, 1051, b().value), 1);
    const std::vector<Message> typed = m_host->take();
    ASSERT_NE(lastControl(typed, 129, 1000), nullptr);
    EXPECT_EQ(lastControl(typed, 129, 1000)->state, ENGINE_CTRL_STATE_NORMAL);
    ASSERT_EQ(m_host->control(129, 1000), 1);
    std::vector<Message> stored = m_host->take();
    const Message* list = lastMessage(stored, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->list.rows.size(), 6u);
    EXPECT_EQ(list->list.rows[0][0], "#04"); // the newest item is model row 0
    ASSERT_EQ(m_host->command(30007), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    EXPECT_NE(m_devora->bookRows(b().book, 1).find(std::string("#04,Lee,") + b().value),
              std::string::npos);
}

TEST_P(AddrbookTest, ARefusedWriteIsReportedOnceAndKeepsTheChanges) {
    m_devora->setBook(b().book, kGroups, entries(b()));
    startAndRead();
    m_devora->setWrites(false, 0);
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 4), 1); // #03
    ASSERT_EQ(m_host->command(30004), 1);                   // delete (answered OK)
    m_host->take();
    m_ui->clear();
    ASSERT_EQ(m_host->command(30007), 1);
    auto boxes = m_ui->messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Read back, the device's list shows what it did not take.
    EXPECT_EQ(boxes[0].text, "The device did not take these entries: #03");
    EXPECT_EQ(m_devora->writeOrder(), "I"); // no group write after a refused entry write
    // The list the device holds is read again; the deletion it did not take stays.
    const std::vector<Message> after = m_host->take();
    const Message* refreshed = lastMessage(after, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(refreshed, nullptr);
    EXPECT_EQ(shownNumbers(refreshed->list),
              (std::vector<std::string>{"G01", "G02", "#01", "#02"}));
    // The deletion is still there to be written: closing asks.
    m_ui->clear();
    m_ui->queueMessageBoxAnswer(platform::ui::kIdCancel);
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 0);
    EXPECT_EQ(m_ui->messageBoxes().size(), 1u);
}

TEST_P(AddrbookTest, TheFaxEngineNeedsTheCountryAnswerTheEmailEngineTheEcho) {
    m_devora->setCountry(false);
    std::vector<Message> started = start();
    const bool closed = lastMessage(started, ENGINE_MSG_CLOSE) != nullptr;
    EXPECT_EQ(closed, b().book == 1);
    EXPECT_EQ(m_devora->calls("CountryQuery"), b().book == 1 ? 1 : 0);
    if (closed) {
        ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
        EXPECT_EQ(m_ui->messageBoxes()[0].text, "The device does not answer.");
    }
}

TEST_P(AddrbookTest, WhatTheDeviceHoldsIsValidatedLineByLine) {
    const bool fax = b().book == 1;
    m_devora->setCountry(true, "SUI");
    const std::string good = fax ? "0041 22 123-4567" : "a@example.com";
    const std::string rows = "#01,One," + good + "\r\n#5,Short," + good + "\r\n#005,Long," + good +
                             "\r\n#02,Two," + (fax ? "0P123" : "b\x7f@example.com") +
                             "\r\n#03,Three," + good + "\r\n";
    m_devora->setBook(b().book, "G01,A,#01;#03\r\nG02,B,#01;\r\nG03,C,#01;G02\r\nG50,D,#03\r\n",
                      rows);
    std::vector<Message> read = startAndRead();
    const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    // A group is read with the members it can hold: G02 without its empty piece, G03 without
    // the group number among its members.
    EXPECT_EQ(shownNumbers(list->list),
              (std::vector<std::string>{"G01", "G02", "G03", "G50", "#01", "#03"}));
    // The user learns that the device holds lines and members the list does not show.
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_NE(m_ui->messageBoxes()[0].text.find("cannot be read"), std::string::npos);
    EXPECT_NE(m_ui->messageBoxes()[0].text.find("G02 of G03 (not an entry number)"),
              std::string::npos)
        << m_ui->messageBoxes()[0].text;
}

TEST(AddrbookFax, TheFaxNumberFieldTakesTheDeviceCountrysSymbols) {
    // Each case starts the fax engine on a device of a country and types into the number field.
    struct Case {
        const char* country;
        const char* typed;
        const char* kept;
        const char* dropped; // named by the hint under the field
        const char* symbols; // the symbols the hint lists
    };
    const Case cases[] = {
        {"", "0P12-3 *#+", "0P12-3 *#+", "", "* # - + space P"},
        {"", "012a3", "0123", "a", "* # - + space P"},
        {"", "+49 (30) 1234567", "+49 30 1234567", "( )", "* # - + space P"},
        {"", "0p1", "01", "p", "* # - + space P"},
        {"",
         "0\xC3\xA9"
         "1",
         "01", "\xC3\xA9", "* # - + space P"},
        {"SUI", "00-41 1P", "00-41 1", "P", "* # - + space"},
        {"FRE", "0P 1-2", "0P 12", "-", "* # + space P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.typed);
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        testsupport::TempSuite suite;
        suite.addModule("enginefakedevora", "libdevora.so");
        testsupport::ScriptedUi ui;
        platform::ui::install(&ui);
        {
            FakeDevora devora;
            devora.reset();
            devora.setCountry(true, c.country);
            EngineHost host(kFax.module);
            ASSERT_EQ(host.init(commandLine(kFax)), 1);
            ASSERT_EQ(host.command(30001), 1);
            const std::vector<Message> opened = host.take();
            const auto* plain = lastControl(opened, 129, 1033);
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(plain->text,
                      std::string("A fax number takes the digits 0 to 9 and ") + c.symbols + ".");
            ui.clear();
            ASSERT_EQ(host.edit(129, 1051, c.typed), 1);
            // A character the field does not take is dropped where it stands and the rest kept;
            // the corrected text goes back to the dialog, a text taken whole stays as typed. No
            // box takes the next keystrokes: the hint under the field names what was dropped.
            const bool dropped = *c.dropped != '\0';
            const std::vector<Message> typed = host.take();
            const auto* value = lastControl(typed, 129, 1051);
            if (dropped) {
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(value->text, c.kept);
                const auto* hint = lastControl(typed, 129, 1033);
                ASSERT_NE(hint, nullptr);
                EXPECT_EQ(hint->text, std::string("Not taken: ") + c.dropped +
                                          ". A fax number takes the digits 0 to 9 and " +
                                          c.symbols + ".");
            }
            EXPECT_TRUE(ui.messageBoxes().empty());
            host.request(ENGINE_REQ_TERMINATE);
            devora.reset();
        }
        platform::ui::install(nullptr);
    }
}

TEST_P(AddrbookTest, ExportedCsvImportsBackIntoTheList) {
    m_devora->setBook(b().book, kGroups, entries(b()));
    startAndRead();
    const fs::path folder = m_suite->runtime() / "csv";
    fs::create_directories(folder);
    // The shown order is sorted by name; the file still lists groups, then entries, by number.
    ENGINE_UI_EVENT sort{};
    sort.kind = ENGINE_EVENT_COLUMN_CLICK;
    sort.dialogId = sort.controlId = -1;
    sort.data.column = 1;
    ASSERT_EQ(m_host->event(sort), 1);
    m_ui->queueSaveFile((folder / "book").string());
    ASSERT_EQ(m_host->command(30011), 1);
    const std::string file = readFile(folder / "book.csv");
    const bool fax = b().book == 1;
    EXPECT_EQ(file, std::string(fax ? "Short Number,Name,FaxNumber,Members\r\n"
                                    : "Short Number,Name,Email Addreess,Members\r\n") +
                        "G01,Sales,,#01;#02\r\nG02,Empty,,\r\n" + entries(b()));

    // Delete everything, import the file and take every row over.
    ASSERT_EQ(m_host->command(30005), 1);
    m_host->take();
    m_ui->queueOpenFile((folder / "book.csv").string());
    ASSERT_EQ(m_host->command(30010), 1);
    std::vector<Message> imported = m_host->take();
    const enginetest::DialogCopy* page = openedPage(imported, 131);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->title->find("book.csv"), std::string::npos);
    ASSERT_EQ(page->control(1070)->list.rows.size(), 5u);
    EXPECT_TRUE(page->control(1060)->checked);
    ASSERT_EQ(m_host->control(131, 1070, "0;G01;1;G02;2;#01;3;#02;4;#03;"), 1);
    m_ui->clear();
    ASSERT_EQ(m_host->control(131, 1000), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    std::vector<Message> merged = m_host->take();
    const Message* list = lastMessage(merged, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->list.rows.size(), 5u);
    // The list holds what the device holds again: nothing to write.
    EXPECT_FALSE(commandEnabled(merged, 30007));

    // A file with more entries than the model holds is refused before it is parsed.
    std::string big = fax ? "Short Number,Name,FaxNumber,Members\r\n"
                          : "Short Number,Name,Email Addreess,Members\r\n";
    for (int n = 1; n <= 100; ++n) {
        big += "#" + std::to_string(n) + ",N," + b().value + "\r\n";
    }
    std::ofstream(folder / "big.csv", std::ios::binary) << big;
    m_ui->clear();
    m_ui->queueOpenFile((folder / "big.csv").string());
    ASSERT_EQ(m_host->command(30010), 1);
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].text,
              "Line 101 of the file: the file holds more entries than the device can store "
              "(99); nothing was imported.");
    const std::vector<Message> refused = m_host->take();
    EXPECT_EQ(openedPage(refused, 131), nullptr);
}

// Another model's address-book export (its RecordID layout) and the suite's own file, through
// the conversion library that the model's target names: Corrin renumbers RecordID lists, Arvel
// converts no address books, and without the library the file is read as it is.
TEST_P(AddrbookTest, ImportedFilesPassTheModelsConversion) {
    const bool fax = b().book == 1;
    const std::string other =
        readFile(fs::path(ADDRBOOK_TABRIX_FIXTURES) / (fax ? "ab-fax.csv" : "ab-email.csv"));
    const std::string own = std::string(fax ? "Short Number,Name,FaxNumber,Members\r\n"
                                            : "Short Number,Name,Email Addreess,Members\r\n") +
                            "G01,Sales,,#01;#02\r\n" + entries(b());
    std::string ini = readFile(testsupport::TempSuite::builtSuiteDir() / "Brisolt.ini");
    for (const auto& [section, line] :
         {std::pair{"[Target]", "Corrin MFP 7000=Corrin,MFPType_1,H"},
          std::pair{"[Memshare_AccInfo]", "DLL_Corrin=lmshare100.dll"}}) {
        const size_t at = ini.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        ini.insert(ini.find('\n', at) + 1, std::string(line) + "\n");
    }
    m_suite->writeFile("Brisolt.ini", ini);
    const fs::path folder = m_suite->runtime() / "csv";
    fs::create_directories(folder);
    std::ofstream(folder / "other.csv", std::ios::binary) << other;
    std::ofstream(folder / "own.csv", std::ios::binary) << own;

    struct Case {
        const char* model;
        bool library;
        const char* file;
        bool imports;
    };
    const Case cases[] = {
        {"Corrin MFP 7000", true, "other.csv", false}, // renumbered, but not this suite's layout
        {"Arvel MFP 4200", true, "other.csv", false},  // not converted at all
        {"Corrin MFP 7000", true, "own.csv", true},    // the converter leaves it alone
        {"Arvel MFP 4200", false, "own.csv", true},    // no library: read as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.library ? " " : " without the library ") + c.file);
        if (c.library) {
            m_suite->link("libtabrix.so", testsupport::TempSuite::builtSuiteDir() / "libtabrix.so");
        } else {
            m_suite->remove("libtabrix.so");
        }
        ASSERT_EQ(m_host->init(commandLine(b(), "127.0.0.9", c.model)), 1);
        m_host->take();
        m_ui->clear();
        m_ui->queueOpenFile((folder / c.file).string());
        ASSERT_EQ(m_host->command(30010), 1);
        const std::vector<Message> imported = m_host->take();
        const enginetest::DialogCopy* page = openedPage(imported, 131);
        if (c.imports) {
            EXPECT_TRUE(m_ui->messageBoxes().empty());
            ASSERT_NE(page, nullptr);
            std::vector<std::string> numbers;
            for (const auto& row : page->control(1070)->list.rows) {
                numbers.push_back(row[0]);
            }
            std::sort(numbers.begin(), numbers.end());
            EXPECT_EQ(numbers, (std::vector<std::string>{"#01", "#02", "#03", "G01"}));
        } else {
            EXPECT_EQ(page, nullptr);
            ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
            EXPECT_EQ(m_ui->messageBoxes()[0].text,
                      "Line 1 of the file: the header does not name the columns of this list; "
                      "nothing was imported.");
        }
        m_host->request(ENGINE_REQ_TERMINATE);
    }
}

TEST_P(AddrbookTest, TheDeleteKeyDeletesTheRowTheEngineWasToldOfNamingIt) {
    m_devora->setBook(b().book, kGroups, entries(b()));
    startAndRead();
    // Nothing selected: the Delete command is off, and the key does nothing.
    ENGINE_UI_EVENT key{};
    key.kind = ENGINE_EVENT_SHORTCUT_KEY;
    key.dialogId = ENGINE_KEY_DELETE;
    ASSERT_EQ(m_host->event(key), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    m_host->take();

    // Row 3 is #02: the question names it; Cancel keeps it, OK deletes it.
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 3), 1);
    m_ui->queueMessageBoxAnswer(platform::ui::kIdCancel);
    ASSERT_EQ(m_host->event(key), 1);
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].text, "Delete \"#02 Jones\"?");
    const std::vector<Message> kept = m_host->take();
    EXPECT_EQ(lastMessage(kept, ENGINE_MSG_LIST_REFRESH), nullptr);
    m_ui->queueMessageBoxAnswer(platform::ui::kIdOk);
    ASSERT_EQ(m_host->event(key), 1);
    const std::vector<Message> deleted = m_host->take();
    const Message* list = lastMessage(deleted, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownNumbers(list->list), (std::vector<std::string>{"G01", "G02", "#01", "#03"}));
}

INSTANTIATE_TEST_SUITE_P(Builds, AddrbookTest, ::testing::Values(&kEmail, &kFax),
                         [](const auto& info) { return std::string(info.param->name); });

} // namespace
} // namespace addrbooktest
