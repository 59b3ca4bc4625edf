// Profile files as spreadsheets and scripts save them, imported by MainProc_Faldor played by a
// test host against the fake device library: every row arrives whole (taken over, written and
// compared field by field with the records the device got), or the file is refused with the
// line that stops it; an export re-saved by a spreadsheet that re-encodes its scrambled passwords
// is refused; exports are private.

#include "host-fixture.h"
#include "platform/os/codepage.h"
#include "testsupport/file-writes.h"

using namespace profiletest;

namespace {

class ProfileImport : public HostedEngine {
protected:
    void SetUp() override {
        HostedEngine::SetUp();
        m_suite->addModule("enginefakedevora", "libdevora.so");
        m_devora = std::make_unique<FakeDevora>();
        ASSERT_TRUE(*m_devora);
        m_devora->reset();
        m_devora->setRows(line(ftpRow("#01", "Archive")));
        load();
    }
    void TearDown() override {
        HostedEngine::TearDown();
        if (m_devora) {
            m_devora->reset();
        }
    }
    std::vector<Message> start() {
        std::vector<Message> read = HostedEngine::startAndRead("Arvel MFP 4200", "127.0.0.9");
        m_devora->waitIdle();
        return read;
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (m_suite->path() / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // Imports a file; the import page when it opened.
    const DialogCopy* import(const std::string& path) {
        ui.clear();
        ui.queueOpenFile(path);
        EXPECT_EQ(m_host->command(30008), 1);
        m_messages = m_host->take();
        return enginetest::openedDialog(m_messages, 131);
    }

    // Takes every row of the import page over and writes the list; the device's rows but #01.
    std::vector<std::string> takeOverAndWrite(const DialogCopy& page) {
        EXPECT_EQ(
            m_host->control(131, 1070, enginetest::everyRowSelection(page.control(1070)->list)), 1);
        EXPECT_EQ(m_host->control(131, 1000), 1);
        m_host->take();
        EXPECT_EQ(m_host->command(30006), 1);
        m_host->take();
        for (const auto& box : ui.messageBoxes()) {
            ADD_FAILURE() << box.text;
        }
        std::vector<std::string> sent;
        const std::string text = m_devora->profiles();
        for (size_t pos = text.find("\r\n") + 2; pos < text.size();) {
            const size_t end = text.find("\r\n", pos);
            const std::string row = text.substr(pos, end - pos);
            if (!row.starts_with("#01,")) {
                sent.push_back(row);
            }
            pos = end + 2;
        }
        std::sort(sent.begin(), sent.end());
        return sent;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : ui.messageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    std::unique_ptr<FakeDevora> m_devora;
    std::vector<Message> m_messages;
};

// The text as a spreadsheet saves it again: every byte that is no UTF-8 character becomes the
// replacement character.
std::string reencoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (n <= 4 && !platform::os::isValidUtf8(text.substr(i, n))) {
            ++n;
        }
        if (n > 4) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out += text.substr(i, n);
            i += n;
        }
    }
    return out;
}

TEST_F(ProfileImport, SpreadsheetFilesArriveWholeOrAreRefusedWithTheirLine) {
    const std::string h = std::string(faldor::kCsvHeader);
    Row main = cifsRow("#02", "\"Scans, \"\"Main\"\"\"");
    Row other = ftpRow("#03", "Other");
    const std::string rows = h + "\r\n" + line(main) + line(other);
    auto withEnds = [&](const std::string& end) {
        std::string text = rows;
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += end.size()) {
            text.replace(at, 2, end);
        }
        return text;
    };
    // What the device then holds: the device's wording, the name quoted as its rows quote it.
    const std::vector<std::string> written = {
        "#02,\"Scans, \"\"Main\"\"\",CIFS,\\\\fs\\scans,445,OFF,scanner,secret,SJIS,UTF8,CIFSNONE,"
        "scan,OFF,PDF,MEDIUM,300,PDF,MEDIUM,300,PDF,G4,300,0,A4,OFF",
        "#03,Other,FTP,ftp://192.0.2.1/in,21,ON,scanner,secret,SJIS,UTF8,FTPNONE,scan,OFF,PDF,"
        "MEDIUM,300,PDF,MEDIUM,300,PDF,G4,300,0,A4,OFF",
    };
    Row quoted = main;
    for (auto& [column, value] : quoted) {
        if (!value.starts_with('"')) {
            value = "\"" + value + "\"";
        }
    }
    std::string quotedHeader;
    for (size_t from = 0;;) {
        const size_t comma = h.find(',', from);
        quotedHeader += "\"" + h.substr(from, comma - from) + "\"";
        if (comma == std::string::npos) {
            break;
        }
        quotedHeader += ",";
        from = comma + 1;
    }
    auto withNotes = [&](const Row& row) {
        std::string text = line(row);
        return text.substr(0, text.size() - 2) + "," + std::string(1700, 'n') + "\n";
    };
    Row wrapped = other;
    wrapped["Name"] = "\"Two\nlines\"";
    Row unclosed = other;
    unclosed["Name"] = "\"Unclosed";
    Row longName = other;
    longName["Name"] = std::string(33, 'n');
    Row longUrl = other;
    longUrl["URL"] = "ftp://192.0.2.1/" + std::string(113, 'u');
    Row quotesUrl = other; // 127 quotes: 256 bytes once a write quotes them
    quotesUrl["URL"] = "\"" + std::string(254, '"') + "\"";
    Row badPort = other;
    badPort["Port"] = "70000";
    struct Case {
        const char* what;
        std::string content;
        std::string refusal; // empty: imported and written as `written`
    };
    const Case cases[] = {
        {"CR LF", rows, ""},
        {"LF", withEnds("\n"), ""},
        {"CR", withEnds("\r"), ""},
        {"byte-order mark and LF", "\xEF\xBB\xBF" + withEnds("\n"), ""},
        {"quoted numbers and header", quotedHeader + "\n" + line(quoted) + line(other), ""},
        {"blank lines and a blank spreadsheet row",
         h + "\n\n" + line(main) + std::string(24, ',') + "\n\n" + line(other) + "\n", ""},
        {"a 2,000-byte line whose fields fit", h + ",Notes\n" + withNotes(main) + withNotes(other),
         ""},
        {"an unterminated quote", h + "\r\n" + line(unclosed) + line(other),
         "Line 2 of the file: a quoted field is not closed; nothing was imported."},
        {"an unterminated quote that runs into a later one",
         h + "\r\n" + line(unclosed) + line(main),
         "Line 2 of the file: a quoted field is not closed where the field ends; nothing was "
         "imported."},
        {"a line break inside quotes", h + "\n" + line(main) + line(wrapped),
         "Line 3 of the file: Name holds a character the device cannot take; nothing was "
         "imported."},
        {"a name one character over the model's limit", h + "\n" + line(main) + line(longName),
         "Line 3 of the file: Name is longer than the 32 characters the device takes; nothing "
         "was imported."},
        {"a URL one character over the model's limit", h + "\n" + line(longUrl),
         "Line 2 of the file: Target URL is longer than the 128 characters the device takes; "
         "nothing was imported."},
        {"a URL that overflows the device's field quoted", h + "\n" + line(quotesUrl),
         "Line 2 of the file: Target URL is longer than the 255 bytes the device stores; nothing "
         "was imported."},
        {"a port outside its range", h + "\n\n" + line(badPort),
         "Line 3 of the file: Port number is not valid; nothing was imported."},
        {"a number twice", h + "\n" + line(other) + line(other),
         "Line 3 of the file: the number #03 is in the file twice; nothing was imported."},
        {"a row that is no profile", h + "\n" + line(other) + "Notes,none\n",
         "Line 3 of the file: the line does not begin with a group or entry number; nothing "
         "was imported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_devora->setRows(line(ftpRow("#01", "Archive")));
        start();
        const DialogCopy* page = import(write("profiles.csv", c.content));
        if (!c.refusal.empty()) {
            EXPECT_EQ(page, nullptr);
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.refusal});
        } else {
            ASSERT_NE(page, nullptr) << (boxTexts().empty() ? "" : boxTexts()[0]);
            EXPECT_EQ(takeOverAndWrite(*page), written);
        }
        m_host->request(ENGINE_REQ_TERMINATE);
    }
}

// Every profile taken gets a number of its own: rows the list has no room for are refused
// whole, naming how many fit, and the import page stays open for fewer rows.
TEST_F(ProfileImport, RowsTheListHasNoRoomForAreRefusedWhole) {
    start();
    std::string file = std::string(faldor::kCsvHeader) + "\r\n";
    for (int n = 1; n <= 20; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "#%02d", n);
        file += line(ftpRow(number, "Profile " + std::to_string(n)));
    }
    const DialogCopy* page = import(write("twenty.csv", file));
    ASSERT_NE(page, nullptr) << (boxTexts().empty() ? "" : boxTexts()[0]);
    ASSERT_EQ(page->control(1070)->list.rows.size(), 20u);
    ui.clear();
    EXPECT_EQ(m_host->control(131, 1070, enginetest::everyRowSelection(page->control(1070)->list)),
              1);
    EXPECT_EQ(m_host->control(131, 1000), 1);
    const std::vector<Message> taken = m_host->take();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Of the 20 new items chosen, the list has room "
                                                   "for 19: 1 do not fit. Nothing was taken."});
    EXPECT_EQ(lastMessage(taken, ENGINE_MSG_END_DIALOG), nullptr);
    EXPECT_EQ(lastMessage(taken, ENGINE_MSG_LIST_REFRESH), nullptr);
}

TEST_F(ProfileImport, AnExportReencodedByASpreadsheetIsRefusedNamingTheLine) {
    m_devora->setRows(line(ftpRow("#01", "Archive")) + line(cifsRow("#02", "Team")));
    start();
    const std::string path = (m_suite->path() / "profiles.csv").string();
    // The scrambled passwords are no UTF-8 text (the scrambler's masks are random: an export
    // whose bytes all happen to be text is exported again): the spreadsheet changes them.
    std::string exported, resaved;
    for (int attempt = 0; attempt < 20 && resaved == exported; ++attempt) {
        ui.queueSaveFile(path);
        ASSERT_EQ(m_host->command(30009), 1);
        exported = testsupport::readFile(path);
        resaved = reencoded(exported);
    }
    ASSERT_NE(resaved, exported);
    // The first line the spreadsheet changed is named.
    const csvreader::Table before = csvreader::read(exported);
    const csvreader::Table after = csvreader::read(resaved);
    ASSERT_EQ(before.records.size(), after.records.size());
    int changed = 0;
    for (size_t i = 0; i < before.records.size() && changed == 0; ++i) {
        changed = before.records[i].fields != after.records[i].fields ? after.records[i].line : 0;
    }
    EXPECT_EQ(import(write("resaved.csv", resaved)), nullptr);
    EXPECT_EQ(boxTexts(),
              std::vector<std::string>{
                  "Line " + std::to_string(changed) +
                  " of the file: the password does not unscramble to one the device takes (a "
                  "spreadsheet that saved the file again may have changed it); nothing was "
                  "imported."});
    // The export as written imports whole.
    ASSERT_NE(import(path), nullptr);
    EXPECT_TRUE(boxTexts().empty());
}

// An older export wrote a scrambled password holding a line feed without quotes: its line is
// put back together and imports whole.
TEST_F(ProfileImport, AnOlderExportWithALineFeedInAScrambledPasswordImportsWhole) {
    start();
    Row older = ftpRow("#02", "Older");
    // "ab" scrambled: each byte as a mask and the byte masked with it; the first mask is a LF.
    older["Password"] = std::string("\t\x0A") + char(0x0A ^ 'a') + "\x41" + char(0x41 ^ 'b');
    const DialogCopy* page =
        import(write("older.csv", std::string(faldor::kCsvHeader) + "\r\n" + line(older) +
                                      line(ftpRow("#03", "Next"))));
    ASSERT_NE(page, nullptr) << (boxTexts().empty() ? "" : boxTexts()[0]);
    const std::vector<std::string> sent = takeOverAndWrite(*page);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find(",Older,FTP,ftp://192.0.2.1/in,21,ON,scanner,ab,SJIS,"),
              std::string::npos)
        << sent[0];
}

// With the Japanese code page, a profile whose URL that page would write as other characters
// (the pound sign comes back as the full-width one) is named, and no file is written; without it
// the file is written in the code page and reads back whole.
TEST_F(ProfileImport, AJapaneseExportNamesTheProfileItsCodePageCannotCarry) {
    std::string host = testsupport::readFile((m_suite->path() / "Corvane.ini").string());
    const size_t at = host.find("CountryCode=USA");
    ASSERT_NE(at, std::string::npos);
    host.replace(at, 15, "CountryCode=JPN");
    m_suite->writeFile("Corvane.ini", host);
    Row pound = ftpRow("#02", "Pound");
    pound["URL"] = "ftp://192.0.2.1/\xC2\xA3";
    m_devora->setRows(line(ftpRow("#01", "Archive")) + line(pound));
    start();
    const std::string path = write("profiles.csv", "old contents");
    ui.clear();
    ui.queueSaveFile(path);
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The profile #02 Pound holds text that the "
                                                   "file's character set cannot hold; the file "
                                                   "was not written."});
    EXPECT_EQ(testsupport::readFile(path), "old contents");
    select("Pound");
    ASSERT_EQ(m_host->command(30003), 1); // deleted
    m_host->take();
    ui.clear();
    ui.queueSaveFile(path);
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_TRUE(boxTexts().empty());
    ASSERT_NE(import(path), nullptr) << (boxTexts().empty() ? "" : boxTexts()[0]);
}

TEST_F(ProfileImport, ExportsArePrivateAndAFailedWriteKeepsTheOldFile) {
    start();
    const std::string path = write("profiles.csv", "old contents");
    for (mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(testsupport::modeAfterWrite(path, mask,
                                              [&] {
                                                  ui.queueSaveFile(path);
                                                  EXPECT_EQ(m_host->command(30009), 1);
                                              }),
                  0600u);
        EXPECT_EQ(testsupport::readFile(path).substr(0, 3), "ID,");
    }
    write("profiles.csv", "old contents");
    ui.clear();
    {
        testsupport::FileSizeLimit limit(16);
        ui.queueSaveFile(path);
        EXPECT_EQ(m_host->command(30009), 1);
    }
    EXPECT_EQ(testsupport::readFile(path), "old contents");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The file cannot be written."});
}

} // namespace
