// The PIN engine's CSV files and imports, played by a test host against the fake device library:
// the export, the import page and its merge into the list, the import's refusals, the model
// conversion of another model's file, and the read of another device.
#include <fstream>
#include <sstream>

#include "pin-fixture.h"

using namespace pintest;
namespace fs = std::filesystem;

namespace {

// A device of the model's own PIN layout: print, colour, the two scans and fax.
constexpr const char* kModelFunctions = "PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX";
constexpr const char* kCsvHeader =
    "PIN Number,Print(Copy),Color Printing,Scan To Email,Scan To Network PC,Fax Setting\r\n";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PinCsvTest : public PinEngineTest {
protected:
    void SetUp() override {
        PinEngineTest::SetUp();
        m_devora->setAccounts(pinList(kModelFunctions,
                                      "#0,ORDER_ID,Enable,Enable,Enable,Enable,Enable\r\n"
                                      "#1234,Enable,Disable,Enable,Disable,Enable\r\n"
                                      "#5678,Enable,Enable,Disable,Disable,Disable\r\n"));
    }

    fs::path file(const std::string& name, const std::string& content) {
        fs::path path = m_suite->path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Imports a file through the menu; the import page when it opened.
    std::optional<DialogCopy> import(const fs::path& path) {
        m_ui->queueOpenFile(path.string());
        EXPECT_EQ(m_host->command(30008), 1);
        const Message page = takeLast(ENGINE_MSG_OPEN_DIALOG);
        return page.code ? std::optional<DialogCopy>(page.dialog) : std::nullopt;
    }
};

} // namespace

TEST_F(PinCsvTest, TheExportListsTheEntriesByNumberInTheSupportedColumns) {
    startAndRead();
    onRow(2, 30003); // 5678 is deleted
    m_ui->clear();
    const fs::path path = m_suite->path() / "pins";
    m_ui->queueSaveFile(path.string());
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    EXPECT_EQ(readFile(path.string() + ".csv"),
              std::string(kCsvHeader) + "0,Enable,Enable,Enable,Enable,Enable,\r\n"
                                        "1234,Enable,Disable,Enable,Disable,Enable,\r\n");
    // The list itself keeps its order.
    ASSERT_EQ(m_host->request(ENGINE_REQ_LIST_READY), 1);
    EXPECT_EQ(shownNumbers(takeLast(ENGINE_MSG_LIST_REFRESH).list), "0 1234");

    // A device without colour printing, and a limits file without Print: neither column.
    m_suite->writeFile("MFPType_1Def.ini",
                       "[Pin_Def]\r\nPinIDMax=8\r\nScanToEMail=Enable/Disable\r\n");
    m_devora->setAccounts(pinList("PRINT,SCANTOEMAIL", "#7,Enable,Disable\r\n"));
    readDevice();
    m_ui->queueSaveFile(path.string() + ".CSV");
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_EQ(readFile(path.string() + ".CSV"), "PIN Number,Scan To Email\r\n7,Disable,\r\n");
    // A file that cannot be written is reported.
    m_ui->clear();
    m_ui->queueSaveFile((m_suite->path() / "no-such-folder" / "pins.csv").string());
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The file cannot be written."});
}

TEST_F(PinCsvTest, ImportedRowsAreMergedAsTheOverwriteBoxSays) {
    startAndRead();
    const fs::path path = file("other.csv", std::string(kCsvHeader) +
                                                "0,Enable,Enable,Enable,Enable,Enable,\r\n"
                                                "1234,Disable,Disable,Enable,Disable,Enable,\r\n"
                                                "\"42\",Enable,Disable,Enable,Disable,Enable\r\n");
    struct Case {
        bool overwrite; // the check box as the user leaves it
        int answer;     // the answer to the question about 1234
        int questions;
        const char* print; // Print of 1234 afterwards
        const char* numbers;
    };
    const Case cases[] = {
        {true, 0, 0, "Disable", "0 1234 5678 42"},
        {false, platform::ui::kIdYes, 1, "Disable", "0 1234 5678 42"},
        {false, platform::ui::kIdNo, 1, "Enable", "0 1234 5678 42"},
        {false, platform::ui::kIdCancel, 1, "Enable", "0 1234 5678"}, // the merge stops there
    };
    for (const Case& c : cases) {
        readDevice(); // the list as the device has it
        std::optional<DialogCopy> page = import(path);
        ASSERT_TRUE(page) << (boxTexts().empty() ? "" : boxTexts().front());
        EXPECT_EQ(page->pageId, 131);
        EXPECT_EQ(page->title, str(76) + "  other.csv");
        const DialogCopy::Control* rows = page->control(1070);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->list.columns,
                  (std::vector<std::string>{"PIN Number", "Print (Copy)", "Colour Printing",
                                            "Scan to E-mail", "Scan to Network PC", "Fax"}));
        EXPECT_EQ(shownNumbers(rows->list), "0 1234 42");
        // The first click on a column lists the rows descending from the top.
        ASSERT_EQ(m_host->dialogList(ENGINE_EVENT_COLUMN_CLICK, 131, 1070, 0), 1);
        const Message sorted = takeLast(ENGINE_MSG_UPDATE_DIALOG);
        ASSERT_NE(sorted.dialog.control(1070), nullptr);
        EXPECT_EQ(shownNumbers(sorted.dialog.control(1070)->list), "1234 42 0");
        EXPECT_EQ(page->control(1060)->checked, true);
        EXPECT_EQ(page->control(1000)->state, ENGINE_CTRL_STATE_DISABLED);
        if (!c.overwrite) {
            ASSERT_EQ(m_host->control(131, 1060), 1);
        }
        ASSERT_EQ(m_host->control(131, 1070, "0;0;1;1234;2;42;"), 1);
        const Message update = takeLast(ENGINE_MSG_UPDATE_DIALOG);
        ASSERT_NE(update.dialog.control(1000), nullptr);
        EXPECT_EQ(update.dialog.control(1000)->state, ENGINE_CTRL_STATE_NORMAL);
        m_ui->clear();
        if (c.answer) {
            m_ui->queueMessageBoxAnswer(c.answer);
        }
        ASSERT_EQ(m_host->control(131, 1000), 1);
        std::vector<Message> merged = take();
        ASSERT_EQ(m_ui->messageBoxes().size(), static_cast<size_t>(c.questions)) << c.answer;
        if (c.questions) {
            // The question names the entry it would replace.
            EXPECT_EQ(
                m_ui->messageBoxes()[0].text,
                "The list holds the PIN number 1234 already with other settings. Replace it?");
        }
        const Message* list = lastMessage(merged, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(shownNumbers(list->list), c.numbers) << c.answer;
        EXPECT_EQ(shown(list->list)[1][1], c.print) << c.answer;
        ASSERT_NE(lastMessage(merged, ENGINE_MSG_END_DIALOG), nullptr);
    }
}

TEST_F(PinCsvTest, AFileTheListCannotTakeIsRefusedWithItsReason) {
    startAndRead();
    struct Case {
        const char* what;
        std::string content;
        const char* box;
    };
    const Case cases[] = {
        {"empty", "",
         "The file cannot be imported: it cannot be read, it is not a list of this "
         "kind, or it holds an entry that is not valid."},
        {"no PIN Number column", "Number,Print(Copy)\r\n1,Enable\r\n",
         "Line 1 of the file: the header does not name the columns of this list; nothing was "
         "imported."},
        {"a number outside the range",
         std::string(kCsvHeader) + "1,Enable,Enable,Enable,Enable,Enable\r\n"
                                   "1000000000,Enable,Enable,Enable,Enable,Enable\r\n",
         "Line 3 of the file: PIN Number is longer than the 8 characters the device takes; "
         "nothing was imported."},
        {"a value no list holds",
         std::string(kCsvHeader) + "1,Enab,Enable,Enable,Enable,Enable\r\n",
         "Line 2 of the file: Print (Copy) is not valid; nothing was imported."},
        {"more rows than the device holds",
         std::string(kCsvHeader) + "1,Enable,Enable,Enable,Enable,Enable\r\n"
                                   "2,Enable,Enable,Enable,Enable,Enable\r\n"
                                   "3,Enable,Enable,Enable,Enable,Enable\r\n",
         "Line 4 of the file: the file holds more entries than the device can store (2); nothing "
         "was imported."},
    };
    m_devora->setAccounts(pinList(kModelFunctions, "#1,Enable,Enable,Enable,Enable,Enable\r\n", 2));
    readDevice();
    const std::string notValid = cases[0].box;
    for (const Case& c : cases) {
        m_ui->clear();
        EXPECT_FALSE(import(file("refused.csv", c.content))) << c.what;
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box ? c.box : notValid}) << c.what;
    }
    m_ui->clear();
    EXPECT_FALSE(import(m_suite->path() / "missing.csv"));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{notValid});
}

TEST_F(PinCsvTest, AnotherModelsFileIsConvertedBeforeItIsRead) {
    startAndRead();
    // Five columns without colour printing: the conversion adds the colour column.
    const std::string other =
        "PIN Number,Print(Copy),Scan To Email,Scan To Network PC,Fax Setting\r\n"
        "12345,Enable,Disable,Enable,Enable\r\n";
    // Without the conversion library the file is read as it is, and the colour values are missing
    // (the library, once loaded, stays loaded until the engine ends).
    m_suite->remove("libtabrix.so");
    EXPECT_FALSE(import(file("five.csv", other)));
    EXPECT_EQ(m_ui->messageBoxes().size(), 1u);
    m_suite->link("libtabrix.so", testsupport::TempSuite::builtSuiteDir() / "libtabrix.so");
    m_ui->clear();
    std::optional<DialogCopy> page = import(file("five.csv", other));
    ASSERT_TRUE(page) << (boxTexts().empty() ? "" : boxTexts().front());
    ASSERT_EQ(shown(page->control(1070)->list).size(), 1u);
    EXPECT_EQ(
        shown(page->control(1070)->list)[0],
        (std::vector<std::string>{"12345", "Enable", "Disable", "Disable", "Enable", "Enable"}));
}

TEST_F(PinCsvTest, AnotherDevicesListIsReadIntoTheImportPage) {
    std::ofstream(runtimeFile("DiscoveryPrinterInfo.txt")) << "Bressel MFP 3100=127.0.0.23\r\n";
    startAndRead();
    EXPECT_TRUE(enabled(30010)); // the export follows the device's command
    m_host->onModalDialog = [](EngineHost& host, const DialogCopy& page) {
        if (page.pageId == 121) {
            host.edit(121, 1050, "access");
            host.control(121, 1000);
        }
    };
    struct Case {
        std::string list;
        const char* box; // nothing: the import page opens
        size_t rows;
    };
    const Case cases[] = {
        // Another model's list: four functions, converted to this model's columns.
        {pinList(
             "PRINT,SCANTOEMAIL,SCANTOSERVER,FAX",
             "#0,ORDER_ID,Enable,Disable,Enable,Enable\r\n#15,Disable,Enable,Disable,Disable\r\n"),
         nullptr, 2},
        {pinList(kModelFunctions, "#1,Enable,Enable,Enable,Enable,Enable\r\n"
                                  "#2,Enable,Enable,Enable,Enable,Enable\r\n"
                                  "#3,Enable,Enable,Enable,Enable,Enable\r\n"
                                  "#4,Enable,Enable,Enable,Enable,Enable\r\n"),
         "The other device holds more entries than this device can store.", 0},
    };
    m_devora->setAccounts(pinList(kModelFunctions, "#1,Enable,Enable,Enable,Enable,Enable\r\n", 3));
    readDevice();
    for (const Case& c : cases) {
        m_devora->setAccounts(c.list);
        m_ui->clear();
        ASSERT_EQ(m_host->command(30009), 1);
        ASSERT_TRUE(m_host->waitFor(ENGINE_MSG_END_DIALOG));
        m_devora->waitIdle();
        // The import page comes from the read callback (in this host it may come before the
        // command's own progress page).
        Message page;
        for (const Message& m : take()) {
            if (m.code == ENGINE_MSG_OPEN_DIALOG && m.dialog.pageId == 131) {
                page = m;
            }
        }
        if (c.box) {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
            EXPECT_NE(page.dialog.pageId, 131);
            continue;
        }
        EXPECT_TRUE(m_ui->messageBoxes().empty()) << boxTexts().front();
        ASSERT_EQ(page.dialog.pageId, 131);
        EXPECT_EQ(page.dialog.title, str(76) + "  Bressel MFP 3100(127.0.0.23)");
        EXPECT_EQ(shownNumbers(page.dialog.control(1070)->list), "0 15");
        m_host->control(131, 1001);
    }
}

TEST_F(PinCsvTest, AFileInTheDevicesOwnColumnsIsReadUnconverted) {
    // The device has a function the model's converter does not know (scan to USB memory): its own
    // export is read as it is, not converted into a layout without that column.
    m_devora->setAccounts(kDevice);
    startAndRead();
    const fs::path path = m_suite->path() / "own.csv";
    m_ui->queueSaveFile(path.string());
    ASSERT_EQ(m_host->command(30009), 1);
    std::optional<DialogCopy> page = import(path);
    ASSERT_TRUE(page) << (boxTexts().empty() ? "" : boxTexts().front());
    const ListCopy& rows = page->control(1070)->list;
    EXPECT_EQ(rows.columns.back(), "Scan to USB Memory");
    EXPECT_EQ(shown(rows)[1], (std::vector<std::string>{"1234", "Enable", "Disable", "Enable",
                                                        "Disable", "Enable", "Disable"}));
}
