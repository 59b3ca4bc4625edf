// The print command of both builds: the list goes to the local printer queue of the device (a raw
// queue of a private CUPS scheduler whose device is this test's socket on the device's address),
// as two documents read back with pdftotext, on the paper Corvane.ini names.
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <string>

#include "addrbook-fixture.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/job-receiver.h"
#include "testsupport/peer-process.h"
#include "testsupport/qt-application.h"

namespace addrbooktest {
namespace {

constexpr int kPrintCommand = 30008;

bool commandEnabled(const std::vector<Message>& messages, int commandId) {
    const Message* menu = lastMessage(messages, ENGINE_MSG_MENU_BAR);
    const enginetest::MenuCopy::Item* item = menu ? menu->menu.find(commandId) : nullptr;
    return item && item->enabled;
}

// Corvane.ini as built, with the [Print_Info] section replaced (or left out for an empty text).
std::string hostIniWithPrintInfo(const std::string& printInfo) {
    std::string ini =
        testsupport::readFile((testsupport::TempSuite::builtSuiteDir() / "Corvane.ini").string());
    const size_t start = ini.find("[Print_Info]");
    if (start != std::string::npos) {
        const size_t next = ini.find("\n[", start);
        ini.erase(start, next == std::string::npos ? std::string::npos : next + 1 - start);
    }
    return ini + printInfo;
}

// True when the page holds the texts in the order given.
bool inOrder(const std::string& page, std::initializer_list<const char*> texts) {
    size_t at = 0;
    for (const char* text : texts) {
        at = page.find(text, at);
        if (at == std::string::npos) {
            return false;
        }
    }
    return true;
}

// The application object printing needs, for the whole test program.
[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QGuiApplication>("addrbook_print_test");

class AddrbookPrint : public AddrbookTest {
protected:
    void SetUp() override {
        AddrbookTest::SetUp();
        m_cups = std::make_unique<testsupport::Cupsd>();
        // The queue's port names the device's address: its raw port 9100 on that address.
        m_receiver = std::make_unique<testsupport::JobReceiver>(m_address, 9100);
        m_cups->addRawQueue("Office", "socket://" + m_address);
        m_cups->useForThisProcess();
    }
    void TearDown() override {
        AddrbookTest::TearDown();
        m_receiver.reset();
        m_cups.reset();
    }

    std::string m_address = testsupport::uniqueLoopbackAddress();
    std::unique_ptr<testsupport::Cupsd> m_cups;
    std::unique_ptr<testsupport::JobReceiver> m_receiver;
};

TEST_P(AddrbookPrint, TheListPrintsByNumberOnTheDevicesQueueAndPaper) {
    if (!testsupport::havePdfToText()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const bool fax = b().book == 1;
    // Without [Print_Info] the e-mail build prints on letter; the fax build is given A4 (9).
    m_suite->writeFile("Corvane.ini",
                       hostIniWithPrintInfo(fax ? "[Print_Info]\nPaperSize=9\n" : ""));
    m_devora->setBook(b().book, "G02,Accounts,#03\r\nG01,Sales,#01;#02\r\n",
                      std::string("#03,Brown,") + (fax ? "0333" : "brown@example.com") +
                          "\r\n#01,\"Smith, Ann\"," + (fax ? "0111" : "smith@example.com") +
                          "\r\n#04,Gone," + (fax ? "0444" : "gone@example.com") + "\r\n#02,Jones," +
                          (fax ? "0222" : "jones@example.com") + "\r\n");
    ASSERT_EQ(m_host->init(commandLine(b(), m_address)), 1);
    m_host->take();
    ASSERT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    m_devora->waitIdle();
    m_host->take();

    // The list shown by name, #04 deleted and Jones selected.
    ENGINE_UI_EVENT sort{};
    sort.kind = ENGINE_EVENT_COLUMN_CLICK;
    sort.dialogId = sort.controlId = -1;
    sort.data.column = 1;
    ASSERT_EQ(m_host->event(sort), 1);
    const std::vector<Message> byNameMessages = m_host->take();
    const Message* byName = lastMessage(byNameMessages, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(byName, nullptr);
    auto shownRow = [&](const enginetest::ListCopy& list, const std::string& number) {
        for (size_t r = 0; r < list.rows.size(); ++r) {
            if (list.rows[r][0] == number) {
                return static_cast<int>(list.rows.size() - 1 - r);
            }
        }
        return -1;
    };
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, shownRow(byName->list, "#04")), 1);
    ASSERT_EQ(m_host->command(30004), 1); // delete, answered OK
    const std::vector<Message> deletedMessages = m_host->take();
    const Message* deleted = lastMessage(deletedMessages, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(deleted, nullptr);
    ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, shownRow(deleted->list, "#02")), 1);
    const std::vector<Message> selected = m_host->take();
    EXPECT_TRUE(commandEnabled(selected, kPrintCommand)); // the device has a local queue
    ASSERT_EQ(m_host->request(ENGINE_REQ_LIST_READY), 1);
    const std::vector<Message> beforeMessages = m_host->take();
    const Message* before = lastMessage(beforeMessages, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(before, nullptr);

    m_ui->clear();
    ASSERT_EQ(m_host->command(kPrintCommand), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
    // The main list keeps its order and selection.
    ASSERT_EQ(m_host->request(ENGINE_REQ_LIST_READY), 1);
    const std::vector<Message> afterMessages = m_host->take();
    const Message* after = lastMessage(afterMessages, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->list.rows, before->list.rows);
    EXPECT_EQ(after->list.selected, before->list.selected);

    const std::vector<std::string> jobs = m_receiver->waitForJobs(2, std::chrono::seconds(90));
    ASSERT_EQ(jobs.size(), 2u) << m_cups->errorLog();
    std::string entries, groups;
    for (const std::string& job : jobs) {
        // Each document holds every number the book has room for, over as many pages as it takes.
        const auto pages = testsupport::pdfPages(job);
        ASSERT_TRUE(pages && !pages->empty());
        std::string text;
        for (const std::string& page : *pages) {
            text += page;
        }
        (text.find("Group List") != std::string::npos ? groups : entries) = text;
        EXPECT_NE(job.find(fax ? "/MediaBox [0 0 595" : "/MediaBox [0 0 612"), std::string::npos)
            << (fax ? "A4" : "letter");
    }
    EXPECT_NE(
        entries.find(fax ? "Fax Number List - Page 1 of " : "E-mail Address List - Page 1 of "),
        std::string::npos)
        << entries;
    EXPECT_TRUE(inOrder(entries, {"Smith, Ann", "Jones", "Brown"})) << entries;
    EXPECT_EQ(entries.find("Gone"), std::string::npos) << entries;
    EXPECT_TRUE(inOrder(groups, {"Group List - Page 1 of ", "Sales", "Accounts"})) << groups;
}

TEST_P(AddrbookPrint, ADeviceWithoutALocalQueuePrintsNothing) {
    m_devora->setBook(b().book, "G01,Sales,#01\r\n",
                      std::string("#01,Smith,") + b().value + "\r\n");
    ASSERT_EQ(m_host->init(commandLine(b(), testsupport::uniqueLoopbackAddress())), 1);
    m_host->take();
    ASSERT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    m_devora->waitIdle();
    EXPECT_FALSE(commandEnabled(m_host->take(), kPrintCommand));
    m_ui->clear();
    ASSERT_EQ(m_host->command(kPrintCommand), 1);
    EXPECT_TRUE(m_ui->messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, AddrbookPrint, ::testing::Values(&kEmail, &kFax),
                         [](const auto& info) { return std::string(info.param->name); });

} // namespace
} // namespace addrbooktest
