// Files as spreadsheets and scripts save them, imported by both address-book builds: every row
// arrives whole (taken over and written, then compared field by field with what the device got),
// or the file is refused with the line that stops it and the import page stays closed. Also the
// members a group row names, the value the device's record cannot hold, and the exports' mode.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "addrbook-fixture.h"
#include "testsupport/file-writes.h"
#include "testsupport/peer-process.h"

namespace addrbooktest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class AddrbookImport : public AddrbookTest {
protected:
    bool fax() const { return b().book == 1; }
    std::string header() const {
        return fax() ? "Short Number,Name,FaxNumber,Members"
                     : "Short Number,Name,Email Addreess,Members";
    }
    std::string value(int n) const {
        return fax() ? "0123 456-78" + std::to_string(n) : "u" + std::to_string(n) + "@example.com";
    }
    std::string valueLabel() const { return fax() ? "Fax Number" : "E-mail Address"; }

    fs::path write(const std::string& name, const std::string& content) {
        const fs::path folder = m_suite->runtime() / "csv";
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << content;
        return folder / name;
    }

    // Imports a file: the import page's rows (empty and the box texts when it did not open).
    const enginetest::DialogCopy* import(const fs::path& path, std::vector<Message>& messages) {
        m_ui->clear();
        m_ui->queueOpenFile(path.string());
        EXPECT_EQ(m_host->command(30010), 1);
        messages = m_host->take();
        return enginetest::openedDialog(messages, 131);
    }

    // Takes every row of the open import page over and writes the list to the device; the rows
    // the device then holds (groups and entries), sorted.
    std::vector<std::string> takeOverAndWrite(const enginetest::DialogCopy& page) {
        EXPECT_EQ(
            m_host->control(131, 1070, enginetest::everyRowSelection(page.control(1070)->list)), 1);
        EXPECT_EQ(m_host->control(131, 1000), 1);
        EXPECT_EQ(m_host->command(30007), 1);
        m_host->take();
        for (const auto& box : m_ui->messageBoxes()) {
            ADD_FAILURE() << box.text;
        }
        return sortedLines(m_devora->bookRows(b().book, 0) + m_devora->bookRows(b().book, 1));
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : m_ui->messageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }
};

TEST_P(AddrbookImport, SpreadsheetFilesArriveWholeOrAreRefusedWithTheirLine) {
    const std::string h = header();
    const std::string v1 = value(1), v2 = value(2);
    const std::string rowsCrLf =
        h + "\r\nG01,Team,,#01;#02\r\n#01,Ann," + v1 + "\r\n#02,\"Smith, Bob\"," + v2 + "\r\n";
    auto withEnds = [&](const std::string& end) {
        std::string text = rowsCrLf;
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += end.size()) {
            text.replace(at, 2, end);
        }
        return text;
    };
    const std::vector<std::string> written =
        sortedLines("G01,Team,#01;#02\n#01,Ann," + v1 + "\n#02,\"Smith, Bob\"," + v2 + "\n");
    const std::string notes(1950, 'n');
    struct Case {
        const char* what;
        std::string content;
        std::string refusal; // empty: imported; the device then holds `written`
    };
    const std::string over = fax() ? std::string(41, '1') : std::string(117, 'a') + "@example.com";
    const Case cases[] = {
        {"CR LF", rowsCrLf, ""},
        {"LF", withEnds("\n"), ""},
        {"CR", withEnds("\r"), ""},
        {"byte-order mark and LF", "\xEF\xBB\xBF" + withEnds("\n"), ""},
        {"byte-order mark and CR LF", "\xEF\xBB\xBF" + rowsCrLf, ""},
        {"quoted numbers and header",
         "\"Short Number\",\"Name\",\"" + h.substr(18, h.rfind(',') - 18) +
             "\",\"Members\"\n\"G01\",\"Team\",\"\",\"#01;#02\"\n\"#01\",\"Ann\",\"" + v1 +
             "\"\n\"#02\",\"Smith, Bob\",\"" + v2 + "\"\n",
         ""},
        {"blank lines and a blank spreadsheet row between rows",
         h + "\n\nG01,Team,,#01;#02\n,,,\n#01,Ann," + v1 + "\n\n#02,\"Smith, Bob\"," + v2 + "\n\n",
         ""},
        {"a 2,000-byte line whose fields fit",
         h + ",Notes\nG01,Team,,#01;#02," + notes + "\n#01,Ann," + v1 + ",," + notes +
             "\n#02,\"Smith, Bob\"," + v2 + ",," + notes + "\n",
         ""},
        {"a column given twice: its last field holds",
         h + ",Name\nG01,Teamwork,,#01;#02,Team\n#01,Annabelle," + v1 + ",,Ann\n#02,Bob," + v2 +
             ",,\"Smith, Bob\"\n",
         ""},
        {"an unterminated quote", h + "\r\n#01,\"Unclosed," + v1 + "\r\n#02,Bob," + v2 + "\r\n",
         "Line 2 of the file: a quoted field is not closed; nothing was imported."},
        {"a line break inside quotes", h + "\n#01,Ann," + v1 + "\n#02,\"Two\nlines\"," + v2 + "\n",
         "Line 3 of the file: Name holds a character the device cannot take; nothing was "
         "imported."},
        {"a value one character over the model's limit",
         h + "\n#01,Ann," + v1 + "\n\n#02,Bob," + over + "\n",
         "Line 4 of the file: " + valueLabel() + " is longer than the " + (fax() ? "40" : "128") +
             " characters the device takes; nothing was imported."},
        {"a name one character over the model's limit",
         h + "\n#01," + std::string(33, 'n') + "," + v1 + "\n",
         "Line 2 of the file: Name is longer than the 32 characters the device takes; nothing "
         "was imported."},
        {"a number outside the range", h + "\n#01,Ann," + v1 + "\n#100,Bob," + v2 + "\n",
         "Line 3 of the file: the number #100 is outside the device's range; nothing was "
         "imported."},
        {"a number with a letter among its digits",
         h + "\n#01,Ann," + v1 + "\n#1a,Bob," + v2 + "\n",
         "Line 3 of the file: the number #1a is outside the device's range; nothing was "
         "imported."},
        {"a group outside the group range", h + "\nG21,Team,,#01\n",
         "Line 2 of the file: the number G21 is outside the device's range; nothing was "
         "imported."},
        {"a number twice", h + "\n#01,Ann," + v1 + "\n#01,Bob," + v2 + "\n",
         "Line 3 of the file: the number #01 is in the file twice; nothing was imported."},
        {"a number twice with other rows between",
         h + "\n#01,Ann," + v1 + "\nG01,Team,,#01\n#02,Bob," + v2 + "\n#01,Carl," + v2 + "\n",
         "Line 5 of the file: the number #01 is in the file twice; nothing was imported."},
        {"a group number twice", h + "\nG01,Team,,#01\n#01,Ann," + v1 + "\nG01,Club,,\n",
         "Line 4 of the file: the number G01 is in the file twice; nothing was imported."},
        {"a row without a number", h + "\n#01,Ann," + v1 + "\nBob," + v2 + "\n",
         "Line 3 of the file: the line does not begin with a group or entry number; nothing "
         "was imported."},
        {"text after a closing quote", h + "\n#01,\"Ann\"x," + v1 + "\n",
         "Line 2 of the file: a quoted field is not closed where the field ends; nothing was "
         "imported."},
        // Rows before any header have no columns: they were once taken as empty groups.
        {"a first line that is a row",
         "#01,Ann," + std::string(fax() ? "FaxNumber" : "Email Addreess") + "\n#02,Bob," + v2 +
             "\n",
         "Line 1 of the file: the header does not name the columns of this list; nothing was "
         "imported."},
        {"a NUL inside a name",
         h + "\n#01,Ann," + v1 + "\n#02,Bob" + std::string(1, '\0') + "by," + v2 + "\n",
         "Line 3 of the file: Name holds a character the device cannot take; nothing was "
         "imported."},
        // A field is read eight bytes at a time: a NUL or a byte that is no UTF-8 is found in
        // a whole word and past the last one.
        {"a NUL in the first word of a long name",
         h + "\n#01,Ann," + v1 + "\n#02,Bobby S" + std::string(1, '\0') + "mithers," + v2 + "\n",
         "Line 3 of the file: Name holds a character the device cannot take; nothing was "
         "imported."},
        {"a NUL ending a long name",
         h + "\n#01,Ann," + v1 + "\n#02,Bobby Smithers" + std::string(1, '\0') + "," + v2 + "\n",
         "Line 3 of the file: Name holds a character the device cannot take; nothing was "
         "imported."},
        {"a byte that is no UTF-8 in the second word of a name",
         h + "\n#01,Ann," + v1 + "\n#02,Bobby Sm\xFFthers Jr," + v2 + "\n",
         "Line 3 of the file: Name is not text of the file's character set; nothing was imported."},
        {"a byte that is no UTF-8 past the last word of a name",
         h + "\n#01,Ann," + v1 + "\n#02,Bobby Smithers Jr\xC3," + v2 + "\n",
         "Line 3 of the file: Name is not text of the file's character set; nothing was imported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_devora->setBook(b().book, "", "");
        startAndRead();
        std::vector<Message> messages;
        const enginetest::DialogCopy* page = import(write("book.csv", c.content), messages);
        if (!c.refusal.empty()) {
            EXPECT_EQ(page, nullptr);
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(lastMessage(messages, ENGINE_MSG_LIST_REFRESH), nullptr);
        } else {
            ASSERT_NE(page, nullptr) << (boxTexts().empty() ? "" : boxTexts()[0]);
            EXPECT_TRUE(boxTexts().empty());
            EXPECT_EQ(takeOverAndWrite(*page), written);
        }
        m_host->request(ENGINE_REQ_TERMINATE);
    }
}

// The import page's rows are filled anew in the room of the rows it showed before: a page opened
// again, or a group entered and left, shows its own rows alone, none selected, each text whole and
// nothing of a longer text that stood there before; a take takes those rows alone.
TEST_P(AddrbookImport, TheImportPageShowsItsOwnRowsAloneEachTimeItIsFilled) {
    startAndRead();
    auto updatedList = [](const std::vector<Message>& messages) -> const enginetest::ListCopy* {
        const enginetest::ListCopy* list = nullptr;
        for (const Message& m : messages) {
            if (m.code == ENGINE_MSG_UPDATE_DIALOG && m.dialog.pageId == 131 &&
                m.dialog.control(1070)) {
                list = &m.dialog.control(1070)->list;
            }
        }
        return list;
    };
    const std::string many = header() + "\nG01,Teamwork,,#01;#02\n#01,Annabelle Longname," +
                             value(1) + "\n#02,Bob," + value(2) + "\n#03,Carl," + value(3) + "\n";
    std::vector<Message> messages;
    const enginetest::DialogCopy* page = import(write("many.csv", many), messages);
    ASSERT_NE(page, nullptr);
    const enginetest::ListCopy all = page->control(1070)->list;
    ASSERT_EQ(all.rows.size(), 4u);
    EXPECT_EQ(all.selected, std::vector<bool>(4, false));
    // Every row chosen, then the page left.
    EXPECT_EQ(m_host->control(131, 1070, enginetest::everyRowSelection(all)), 1);
    EXPECT_EQ(m_host->control(131, 1001), 1);
    m_host->take();

    page = import(write("one.csv", header() + "\n#01,Ann," + value(5) + "\n"), messages);
    ASSERT_NE(page, nullptr);
    const enginetest::ListCopy& one = page->control(1070)->list;
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0], (std::vector<std::string>{"#01", "Ann", value(5)}));
    EXPECT_EQ(one.selected, std::vector<bool>{false});
    EXPECT_EQ(one.images, std::vector<int>{b().entryImage});
    EXPECT_EQ(m_host->control(131, 1001), 1);
    m_host->take();

    // The first file again, its group entered (its members and the row back) and left.
    page = import(write("many.csv", many), messages);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->control(1070)->list.rows, all.rows);
    EXPECT_EQ(page->control(1070)->list.images, all.images);
    size_t group = 0;
    while (group < all.rows.size() && all.rows[group][0] != "G01") {
        ++group;
    }
    ASSERT_LT(group, all.rows.size());
    const int shownGroup = static_cast<int>(all.rows.size() - 1 - group);
    ASSERT_EQ(m_host->dialogList(ENGINE_EVENT_LIST_DBLCLK, 131, 1070, shownGroup), 1);
    messages = m_host->take();
    const enginetest::ListCopy* members = updatedList(messages);
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->rows.size(), 3u);
    std::vector<std::string> numbers;
    for (const std::vector<std::string>& row : members->rows) {
        numbers.push_back(row[0]);
    }
    std::sort(numbers.begin(), numbers.end() - 1);
    EXPECT_EQ(numbers, (std::vector<std::string>{"#01", "#02", ".."}));
    EXPECT_EQ(members->rows[2], (std::vector<std::string>{"..", "", ""}));
    EXPECT_EQ(members->selected, std::vector<bool>(3, false));
    ASSERT_EQ(m_host->dialogList(ENGINE_EVENT_LIST_DBLCLK, 131, 1070, 0), 1); // the row back
    messages = m_host->take();
    const enginetest::ListCopy* back = updatedList(messages);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rows, all.rows);
    EXPECT_EQ(back->images, all.images);
    EXPECT_EQ(back->selected, all.selected);

    // The one-row file's page takes its row alone.
    page = import(write("one.csv", header() + "\n#01,Ann," + value(5) + "\n"), messages);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(takeOverAndWrite(*page), sortedLines("#01,Ann," + value(5)));
}

// The rows taken must all fit the list, whose store holds 256 items on a model whose entries run
// from #001 to #300: two new entries where one fits, or a new group whose two members are new
// entries where two fit, are refused whole, naming how many fit, and the import page stays open;
// one new entry is taken.
TEST_P(AddrbookImport, RowsTheListHasNoRoomForAreRefusedWhole) {
    std::string limits = testsupport::readFile(
        (testsupport::TempSuite::builtSuiteDir() / "MFPType_1Def.ini").string());
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"ItemMinID=#01\r\n", "ItemMinID=#001\r\n"},
          {"ItemMaxID=#99\r\n", "ItemMaxID=#300\r\n"}}) {
        for (size_t at = limits.find(from); at != std::string::npos; at = limits.find(from)) {
            limits.replace(at, from.size(), to);
        }
    }
    m_suite->writeFile("MFPType_1Def.ini", limits);
    auto entries = [&](int count) {
        std::string rows;
        for (int n = 1; n <= count; ++n) {
            char number[16];
            std::snprintf(number, sizeof number, "#%03d", n);
            rows += std::string(number) + ",Person " + std::to_string(n) + "," + value(n) + "\r\n";
        }
        return rows;
    };
    struct Case {
        const char* what;
        int onDevice;
        std::string rows;
        std::string refusal; // empty: taken
    };
    const Case cases[] = {
        {"two new entries, one place", 255,
         "#260,Ann," + value(1) + "\n#261,Bob," + value(2) + "\n",
         "Of the 2 new items chosen, the list has room for 1: 1 do not fit. Nothing was taken."},
        {"a new group with two new members, two places", 254,
         "G01,Team,,#260;#261\n#260,Ann," + value(1) + "\n#261,Bob," + value(2) + "\n",
         "Of the 3 new items chosen, the list has room for 2: 1 do not fit. Nothing was taken."},
        {"one new entry, one place", 255, "#260,Ann," + value(1) + "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_devora->setBook(b().book, "", entries(c.onDevice));
        startAndRead();
        std::vector<Message> messages;
        const enginetest::DialogCopy* page =
            import(write("book.csv", header() + "\n" + c.rows), messages);
        ASSERT_NE(page, nullptr) << (boxTexts().empty() ? "" : boxTexts()[0]);
        m_ui->clear();
        EXPECT_EQ(
            m_host->control(131, 1070, enginetest::everyRowSelection(page->control(1070)->list)),
            1);
        EXPECT_EQ(m_host->control(131, 1000), 1);
        const std::vector<Message> taken = m_host->take();
        if (c.refusal.empty()) {
            EXPECT_TRUE(boxTexts().empty());
            EXPECT_NE(lastMessage(taken, ENGINE_MSG_END_DIALOG), nullptr);
            const Message* list = lastMessage(taken, ENGINE_MSG_LIST_REFRESH);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->list.rows.size(), 256u);
        } else {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(lastMessage(taken, ENGINE_MSG_END_DIALOG), nullptr);
            EXPECT_EQ(lastMessage(taken, ENGINE_MSG_LIST_REFRESH), nullptr);
        }
        m_host->request(ENGINE_REQ_TERMINATE);
    }
}

// A group row keeps a member that the file does not hold when the list holds it; a member that
// exists nowhere drops out.
TEST_P(AddrbookImport, AGroupKeepsTheMembersTheListHolds) {
    m_devora->setBook(b().book, "", "#03,Carl," + value(3) + "\r\n");
    startAndRead();
    std::vector<Message> messages;
    const enginetest::DialogCopy* page =
        import(write("group.csv", header() + "\nG01,Team,,#01;#03;#04\n#01,Ann," + value(1) + "\n"),
               messages);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(takeOverAndWrite(*page),
              sortedLines("G01,Team,#01;#03\n#01,Ann," + value(1) + "\n#03,Carl," + value(3)));
}

// A value the device's record cannot hold (its 255 bytes) is refused on the entry page and in a
// file, naming the field, where the model's limit would let it through; nothing is sent.
TEST_P(AddrbookImport, AValueTheDeviceRecordCannotHoldIsRefusedOnThePageAndInAFile) {
    std::string limits = testsupport::readFile(
        (testsupport::TempSuite::builtSuiteDir() / "MFPType_1Def.ini").string());
    for (const char* key : {"EMailAddressMax=128", "FaxPhoneNoMax=40"}) {
        const size_t at = limits.find(key);
        ASSERT_NE(at, std::string::npos);
        limits.replace(at, std::strlen(key),
                       std::string(key).substr(0, std::strlen(key) - 3) + "511");
    }
    m_suite->writeFile("MFPType_1Def.ini", limits);
    m_devora->setBook(b().book, "", "#01,Ann," + value(1) + "\r\n");
    startAndRead();
    const std::string tooLong =
        fax() ? std::string(256, '1') : std::string(244, 'a') + "@example.com";
    ASSERT_EQ(tooLong.size(), 256u);
    const std::string refusal =
        valueLabel() + " is too long for the device, which stores at most 255 bytes of it.";
    m_ui->clear();
    ASSERT_EQ(m_host->command(30001), 1);
    ASSERT_EQ(m_host->edit(129, 1050, "Bob"), 1);
    ASSERT_EQ(m_host->edit(129, 1051, tooLong), 1);
    ASSERT_EQ(m_host->control(129, 1000), 1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{refusal});
    m_host->take();
    ASSERT_EQ(m_host->control(129, 2), 1);
    m_host->take();

    std::vector<Message> messages;
    EXPECT_EQ(import(write("long.csv", header() + "\n#02,Bob," + tooLong + "\n"), messages),
              nullptr);
    EXPECT_EQ(boxTexts(),
              std::vector<std::string>{"Line 2 of the file: " + valueLabel() +
                                       " is longer than the 255 bytes the device stores; nothing "
                                       "was imported."});
    // One byte less fits, and is written whole.
    const enginetest::DialogCopy* page =
        import(write("fits.csv", header() + "\n#02,Bob," + tooLong.substr(1) + "\n"), messages);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(takeOverAndWrite(*page),
              sortedLines("#01,Ann," + value(1) + "\n#02,Bob," + tooLong.substr(1)));
}

// The model's limits file is read again once it changed: after a new read of the device, a name
// the new limit is too short for is refused where it was taken before.
TEST_P(AddrbookImport, ALimitsFileChangedMeanwhileIsReadAgain) {
    std::string limits = testsupport::readFile(
        (testsupport::TempSuite::builtSuiteDir() / "MFPType_1Def.ini").string());
    m_suite->writeFile("MFPType_1Def.ini", limits);
    m_devora->setBook(b().book, "", "#01,Ann," + value(1) + "\r\n");
    startAndRead();
    const fs::path file = write("book.csv", header() + "\n#02,Bobby," + value(2) + "\n");
    std::vector<Message> messages;
    ASSERT_NE(import(file, messages), nullptr);
    ASSERT_EQ(m_host->control(131, 1001), 1); // the page's cancel button
    m_host->take();

    for (size_t at = limits.find("ItemNameMax=32"); at != std::string::npos;
         at = limits.find("ItemNameMax=32")) {
        limits.replace(at, std::strlen("ItemNameMax=32"), "ItemNameMax=3");
    }
    m_suite->writeFile("MFPType_1Def.ini", limits);
    ASSERT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    m_devora->waitIdle();
    m_host->take();
    EXPECT_EQ(import(file, messages), nullptr);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Line 2 of the file: Name is longer than the 3 "
                                                   "characters the device takes; nothing was "
                                                   "imported."});
}

// Exports are the user's alone whatever the umask, also over an older file anyone could read; a
// file that cannot be written leaves the old one as it was, and says so.
TEST_P(AddrbookImport, ExportsArePrivateAndAFailedWriteKeepsTheOldFile) {
    m_devora->setBook(b().book, "", "#01,Ann," + value(1) + "\r\n");
    startAndRead();
    const fs::path path = write("book.csv", "old contents");
    for (mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(testsupport::modeAfterWrite(path, mask,
                                              [&] {
                                                  m_ui->queueSaveFile(path.string());
                                                  EXPECT_EQ(m_host->command(30011), 1);
                                              }),
                  0600u);
        EXPECT_EQ(testsupport::readFile(path.string()),
                  header() + "\r\n#01,Ann," + value(1) + "\r\n");
    }
    // A write that fails half way (the file-size limit of the process): the old file stays,
    // and the user is told.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "old contents";
    m_ui->clear();
    {
        testsupport::FileSizeLimit limit(16);
        m_ui->queueSaveFile(path.string());
        EXPECT_EQ(m_host->command(30011), 1);
    }
    EXPECT_EQ(testsupport::readFile(path.string()), "old contents");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The file could not be written."});
}

INSTANTIATE_TEST_SUITE_P(Builds, AddrbookImport, ::testing::Values(&kEmail, &kFax),
                         [](const auto& info) { return std::string(info.param->name); });

} // namespace
} // namespace addrbooktest
