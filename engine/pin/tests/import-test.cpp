// PIN files as spreadsheets and scripts save them: every row arrives whole on the import page
// (checked field by field), or the file is refused with the line that stops it and the page
// stays closed; the entry page's number rules hold for a file too; exports are private.
#include <fstream>

#include "pin-fixture.h"
#include "testsupport/file-writes.h"
#include "testsupport/peer-process.h"

using namespace pintest;
namespace fs = std::filesystem;

namespace {

// The same text serves both ways: the import cases start their files with it, and the export test
// expects it back byte for byte. Its five function columns match, in order, the five functions
// SetUp gives the device, so a new function there needs a column here. Refusals name some columns
// differently, "Print (Copy)" and "Fax" for instance.
constexpr const char* kHeader =
    "PIN Number,Print(Copy),Color Printing,Scan To Email,Scan To Network PC,Fax Setting";

// Gives the number length limit and the device's range different ends, so that each rule can
// refuse a number by itself: 1000000000 has 10 digits and fails only the range, 12345678901 has 11
// and fails the length.
class PinImport : public PinEngineTest {
protected:
    void SetUp() override {
        // The base creates the suite folder and the fake device that the lines below change. The
        // engine is started later, by each test, so it starts with the new limits and accounts in
        // place.
        PinEngineTest::SetUp();
        // The device takes numbers up to 999999999, the model's pages numbers of 10 digits.
        std::string limits = testsupport::readFile(
            (testsupport::TempSuite::builtSuiteDir() / "MFPType_1Def.ini").string());
        const size_t at = limits.find("PinIDMax=8");
        // Without this stop, a reworded limits file would leave the old limit in force and the
        // length cases would fail for no visible reason.
        ASSERT_NE(at, std::string::npos);
        // 10 is the length of the text replaced, "PinIDMax=8", not the new limit.
        limits.replace(at, 10, "PinIDMax=10");
        m_suite->writeFile("MFPType_1Def.ini", limits);
        // No import case uses the number 7, so an imported row that reached the device's list
        // would show up beside it.
        m_devora->setAccounts(pinList("PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX",
                                      "#7,Enable,Enable,Enable,Enable,Enable\r\n"));
    }

    // Binary mode keeps the line ends and the NUL byte of a case as written. The stream is a
    // temporary, closed at the end of its statement, so the file is complete before the path is
    // returned.
    fs::path file(const std::string& name, const std::string& content) {
        fs::path path = m_suite->path() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    // Answers the page the import opened, or nullopt when none came. The command returns 1 for a
    // refused file too, so only the page and the message boxes tell the outcomes apart; the boxes
    // are cleared first to hold this import's alone.
    std::optional<DialogCopy> import(const fs::path& path) {
        m_ui->clear();
        m_ui->queueOpenFile(path.string());
        EXPECT_EQ(m_host->command(30008), 1);
        const Message page = takeLast(ENGINE_MSG_OPEN_DIALOG);
        return page.code ? std::optional<DialogCopy>(page.dialog) : std::nullopt;
    }
};

TEST_F(PinImport, SpreadsheetFilesArriveWholeOrAreRefusedWithTheirLine) {
    startAndRead();
    const std::string h = kHeader;
    // The first row ends with a comma and the second does not; both forms must give the same five
    // values.
    const std::string rows = h + "\r\n42,Enable,Disable,Enable,Disable,Enable,\r\n"
                                 "1234,Disable,Enable,Disable,Enable,Disable\r\n";
    auto withEnds = [&](const std::string& end) {
        std::string text = rows;
        // The step passes over the end just written; with "\r\n" as the new end, the search would
        // otherwise find the same place forever.
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += end.size()) {
            text.replace(at, 2, end);
        }
        return text;
    };
    const std::vector<std::vector<std::string>> imported = {
        {"42", "Enable", "Disable", "Enable", "Disable", "Enable"},
        {"1234", "Disable", "Enable", "Disable", "Enable", "Disable"},
    };
    // Goes into a Notes column, which is no function of the device, so the line grows to over 1900
    // characters while each field the list uses stays short.
    const std::string notes(1900, 'n');
    struct Case {
        const char* what;
        std::string content;
        std::string refusal; // empty: imported as rows
        // Left empty, it stands for the two rows of imported; it is not looked at when a refusal
        // is given.
        std::vector<std::vector<std::string>> rows = {};
    };
    const Case cases[] = {
        {"CR LF", rows, ""},
        {"LF", withEnds("\n"), ""},
        {"CR", withEnds("\r"), ""},
        {"byte-order mark and LF", "\xEF\xBB\xBF" + withEnds("\n"), ""},
        {"quoted numbers and header",
         "\"PIN Number\",\"Print(Copy)\",\"Color Printing\",\"Scan To Email\",\"Scan To Network "
         "PC\",\"Fax Setting\"\n\"42\",\"Enable\",\"Disable\",\"Enable\",\"Disable\",\"Enable\"\n"
         "\"1234\",Disable,Enable,Disable,Enable,Disable\n",
         ""},
        {"a comma, a quote and a line break inside quotes, in a column the list does not use",
         h + ",Notes\n42,Enable,Disable,Enable,Disable,Enable,\"a, \"\"b\"\"\nc\"\n"
             "1234,Disable,Enable,Disable,Enable,Disable,\n",
         ""},
        {"a 2,000-byte line whose fields fit",
         h + ",Notes\n42,Enable,Disable,Enable,Disable,Enable," + notes +
             "\n1234,Disable,Enable,Disable,Enable,Disable," + notes + "\n",
         ""},
        {"blank lines and a blank spreadsheet row",
         h + "\n\n42,Enable,Disable,Enable,Disable,Enable\n,,,,,\n\n"
             "1234,Disable,Enable,Disable,Enable,Disable\n\n",
         ""},
        {"an unterminated quote",
         h + "\r\n42,\"Enable,Disable,Enable,Disable,Enable\r\n1234,Disable,Enable,Disable,Enable,"
             "Disable\r\n",
         "Line 2 of the file: a quoted field is not closed; nothing was imported."},
        {"a leading zero, kept as the device keeps it (0042 is not 42)",
         h + "\n42,Enable,Disable,Enable,Disable,Enable\n0042,Enable,Enable,"
             "Enable,Enable,Enable\n",
         "",
         {imported[0], {"0042", "Enable", "Enable", "Enable", "Enable", "Enable"}}},
        {"a number one digit over the model's limit",
         h + "\n12345678901,Enable,Disable,Enable,Disable,Enable\n",
         "Line 2 of the file: PIN Number is longer than the 10 characters the device takes; "
         "nothing was imported."},
        {"a number outside the device's range",
         h + "\n42,Enable,Disable,Enable,Disable,Enable\n\n1000000000,Enable,Enable,Enable,"
             "Enable,Enable\n",
         "Line 4 of the file: the number 1000000000 is outside the device's range; nothing was "
         "imported."},
        {"a number with a digit outside ASCII (a full-width 2)",
         h + "\n42,Enable,Disable,Enable,Disable,Enable\n4\xEF\xBC\x92,Enable,Disable,Enable,"
             "Disable,Enable\n",
         "Line 3 of the file: PIN Number is not valid; nothing was imported."},
        {"a value the list does not hold", h + "\n42,Enable,Disable,Enable,Disable,On\n",
         "Line 2 of the file: Fax is not valid; nothing was imported."},
        {"a value in another case than the list's, after rows of the list's values",
         h + "\n42,Enable,Disable,Enable,Disable,Enable\n43,Enable,Disable,Enable,Disable,Enable\n"
             "44,Enable,Disable,Enable,Disable,enable\n",
         "Line 4 of the file: Fax is not valid; nothing was imported."},
        {"a number twice",
         h + "\n42,Enable,Disable,Enable,Disable,Enable\n42,Enable,Enable,Enable,Enable,Enable\n",
         "Line 3 of the file: the number 42 is in the file twice; nothing was imported."},
        {"a NUL inside a value, its text before the NUL a value the list holds",
         h + "\n42,Enable,Disable,Enable,Disable,Enable\n5,Enable" + std::string(1, '\0') +
             "Disable,Disable,Enable,Disable,Enable\n",
         "Line 3 of the file: Print (Copy) holds a character the device cannot take; nothing was "
         "imported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<DialogCopy> page = import(file("pins.csv", c.content));
        if (!c.refusal.empty()) {
            EXPECT_FALSE(page);
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.refusal});
            // No page opened, so there are no rows to compare and nothing to close.
            continue;
        }
        ASSERT_TRUE(page) << (boxTexts().empty() ? "" : boxTexts().front());
        EXPECT_TRUE(boxTexts().empty());
        std::vector<std::vector<std::string>> got = shown(page->control(1070)->list);
        // Shorter numbers first, then by text: 42 comes before 1234, which plain text order would
        // reverse, and before 0042. The order on the page itself is therefore not checked.
        std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) {
            return a[0].size() != b[0].size() ? a[0].size() < b[0].size() : a[0] < b[0];
        });
        EXPECT_EQ(got, c.rows.empty() ? imported : c.rows);
        ASSERT_EQ(m_host->control(131, 2), 1);
        // Drops the messages of this step, so that the next case's import finds only its own.
        take();
    }
    // The list the device gave is as it was.
    ASSERT_EQ(m_host->request(ENGINE_REQ_LIST_READY), 1);
    EXPECT_EQ(shownNumbers(takeLast(ENGINE_MSG_LIST_REFRESH).list), "7");
}

TEST_F(PinImport, ExportsArePrivateAndAFailedWriteKeepsTheOldFile) {
    startAndRead();
    const fs::path path = file("pins.csv", "old contents");
    // With mask 022 a file created by default gets 0644, with mask 0 it gets 0666; 0600 under both
    // shows that the export sets the mode itself.
    for (mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(testsupport::modeAfterWrite(path, mask,
                                              [&] {
                                                  m_ui->queueSaveFile(path.string());
                                                  EXPECT_EQ(m_host->command(30009), 1);
                                              }),
                  0600u);
        // The number is written without the device's "#", and each row ends with a comma, a form
        // the import accepts.
        EXPECT_EQ(testsupport::readFile(path.string()),
                  std::string(kHeader) + "\r\n7,Enable,Enable,Enable,Enable,Enable,\r\n");
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "old contents";
    m_ui->clear();
    {
        // 16 bytes are fewer than the header line alone needs, so the export cannot be written
        // whole. The block keeps the limit to this one export.
        testsupport::FileSizeLimit limit(16);
        m_ui->queueSaveFile(path.string());
        EXPECT_EQ(m_host->command(30009), 1);
    }
    // The old text survives only if the export does not empty or overwrite the file before the new
    // contents are completely written.
    EXPECT_EQ(testsupport::readFile(path.string()), "old contents");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The file cannot be written."});
}

} // namespace
