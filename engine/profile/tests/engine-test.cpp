// MainProc_Faldor driven by a test that plays the host shell, against the fake device library:
// the first read, the profile page, the device write, the CSV files through the file dialogs and
// the read of another device.
#include "host-fixture.h"

using namespace profiletest;

namespace {

// Puts the fake device library under the hosted engine and gives a test a device that already
// holds two profiles. A test may replace those rows through m_devora, but must do so before the
// read that should see them.
class FaldorHost : public HostedEngine {
protected:
    void SetUp() override {
        HostedEngine::SetUp();
        // The module is added before FakeDevora is created, and the rows are set after the reset
        // and before load(), so that the first read finds Archive and Team.
        m_suite->addModule("enginefakedevora", "libdevora.so");
        m_devora = std::make_unique<FakeDevora>();
        ASSERT_TRUE(*m_devora);
        m_devora->reset();
        m_devora->setRows(line(ftpRow("#01", "Archive")) + line(cifsRow("#02", "Team")));
        load();
    }
    void TearDown() override {
        HostedEngine::TearDown();
        // gtest calls TearDown even when SetUp stopped early, so m_devora can still be null here.
        if (m_devora) {
            m_devora->reset();
        }
    }

    std::vector<Message> startAndRead(const std::string& model = "Arvel MFP 4200",
                                      const std::string& address = "127.0.0.9") override {
        std::vector<Message> read = HostedEngine::startAndRead(model, address);
        // Without this wait a test could change the rows or send a command while the worker is
        // still inside the callback that delivered the last message.
        m_devora->waitIdle(); // the worker has returned from the engine's callback
        return read;
    }

    std::unique_ptr<FakeDevora> m_devora;
};

} // namespace

TEST_F(FaldorHost, TheFirstReadShowsTheDevicesProfiles) {
    std::vector<Message> read = startAndRead();
    const Message* list = lastOf(read, ENGINE_MSG_LIST_REFRESH);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->list.rows.size(), 2u);
    // The device sends Archive (#01) before Team (#02), but the list shows Team in row 0. The
    // indexes pin the shown order, which is not the order of the device's lines.
    EXPECT_EQ(list->list.rows[1][0], "Archive");
    EXPECT_EQ(list->list.rows[1][1], "FTP server");
    EXPECT_EQ(list->list.rows[0][0], "Team");
    EXPECT_EQ(list->list.rows[0][1], "Windows share (CIFS)");
    ASSERT_NE(lastOf(read, ENGINE_MSG_STATUS_TEXT), nullptr);
    // The 20 is the model's capacity. It returns below as the 18 free numbers of a new profile and
    // as the limit an import is refused at.
    EXPECT_EQ(lastOf(read, ENGINE_MSG_STATUS_TEXT)->text, "2 of 20 entries");
    EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_F(FaldorHost, TheProfilePageOffersTheModelsChoices) {
    startAndRead();
    // A new profile: the model's defaults, the port of the default protocol, the free numbers.
    ASSERT_EQ(m_host->command(30001), 1);
    // The messages stay in a named vector while the page pointer taken from them is in use; a
    // temporary would be gone after the statement. The later takes follow the same pattern.
    std::vector<Message> opened = m_host->take();
    const DialogCopy* page = lastPage(opened, 141);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "New Profile");
    // The default protocol is FTP although it stands second in the choices, so the page cannot
    // simply take the first item.
    EXPECT_EQ(textOf(page, 1080), "FTP server");
    EXPECT_EQ(itemsOf(page, 1080),
              (std::vector<std::string>{"Windows share (CIFS)", "FTP server", "HTTP"}));
    EXPECT_EQ(textOf(page, 1052), "21");
    EXPECT_EQ(textOf(page, 1033), "ftp://server/folder");
    EXPECT_EQ(textOf(page, 1050), "");
    EXPECT_EQ(page->control(1050)->limit, 32);
    EXPECT_EQ(page->control(1051)->limit, 128);
    EXPECT_EQ(itemsOf(page, 1082),
              (std::vector<std::string>{"-3", "-2", "-1", "0", "1", "2", "3"}));
    EXPECT_EQ(textOf(page, 1082), "0");
    EXPECT_EQ(textOf(page, 1083), "A4");
    EXPECT_EQ(textOf(page, 1086), "300 dpi");
    // Numbers #01 and #02 are taken, so the lowest free one is offered, and 20 - 2 = 18 remain to
    // choose from.
    EXPECT_EQ(textOf(page, 1094), "#03");
    EXPECT_EQ(itemsOf(page, 1094).size(), 18u);
    EXPECT_EQ(itemsOf(page, 1098), (std::vector<std::string>{"None", "Implicit", "Explicit"}));

    // CIFS: port 445, the share example, the CIFS encryption list.
    ASSERT_EQ(m_host->control(141, 1080, "Windows share (CIFS)"), 1);
    const std::vector<Message> cifsMessages = m_host->take();
    const DialogCopy* cifs = lastPage(cifsMessages, 141);
    EXPECT_EQ(textOf(cifs, 1052), "445");
    EXPECT_EQ(textOf(cifs, 1033), "\\\\server\\share");
    EXPECT_EQ(itemsOf(cifs, 1098), std::vector<std::string>{"None"});
    ASSERT_EQ(m_host->control(141, 1080, "HTTP"), 1);
    const std::vector<Message> http = m_host->take();
    // The 445 filled in for CIFS must be cleared here, not left standing, since HTTP brings no
    // port of its own.
    EXPECT_EQ(textOf(lastPage(http, 141), 1052), "");
    // TIFF offers Raw compression only.
    ASSERT_EQ(m_host->control(141, 1084, "TIFF"), 1);
    const std::vector<Message> tiffMessages = m_host->take();
    const DialogCopy* tiff = lastPage(tiffMessages, 141);
    EXPECT_EQ(itemsOf(tiff, 1085), std::vector<std::string>{"Raw"});
    EXPECT_EQ(textOf(tiff, 1085), "Raw");
    // 1001 leaves the page without storing. Had the new profile been kept as #03, the edit page
    // below would offer 17 free numbers plus its own, 18 instead of 19.
    ASSERT_EQ(m_host->control(141, 1001), 1);
    m_host->take();

    // Editing a profile: its own values, and its own number among the free ones.
    select("Team");
    ASSERT_EQ(m_host->command(30002), 1);
    const std::vector<Message> editMessages = m_host->take();
    const DialogCopy* edit = lastPage(editMessages, 141);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title, "Edit Profile");
    EXPECT_EQ(textOf(edit, 1050), "Team");
    EXPECT_EQ(textOf(edit, 1051), "\\\\fs\\scans");
    EXPECT_EQ(textOf(edit, 1052), "445");
    EXPECT_EQ(textOf(edit, 1054), "secret");
    EXPECT_EQ(textOf(edit, 1080), "Windows share (CIFS)");
    EXPECT_EQ(textOf(edit, 1094), "#02");
    EXPECT_EQ(itemsOf(edit, 1094).front(), "#02");
    // The 18 free numbers plus #02, the profile's own, which is listed first.
    EXPECT_EQ(itemsOf(edit, 1094).size(), 19u);
    ASSERT_EQ(m_host->control(141, 1001), 1);
}

TEST_F(FaldorHost, AWriteSendsEveryLiveProfileInDeviceValues) {
    // Replaces the rows from SetUp before the read starts, adding a third profile that exists only
    // to be deleted.
    m_devora->setRows(line(ftpRow("#01", "Archive")) + line(cifsRow("#02", "Team")) +
                      line(ftpRow("#03", "Gone")));
    startAndRead();
    // Delete one, change two (a document size on the page, and a name).
    select("Gone");
    ASSERT_EQ(m_host->command(30003), 1);
    // The messages of a change go to keepList before the next select. The take after the last
    // change drops them, because no select follows.
    keepList(m_host->take());
    select("Archive");
    ASSERT_EQ(m_host->command(30002), 1);
    // Chosen in the page's wording; the row sent to the device must carry it as LEGAL135.
    ASSERT_EQ(m_host->control(141, 1083, "Legal 13.5"), 1);
    ASSERT_EQ(m_host->control(141, 1000), 1);
    keepList(m_host->take());
    select("Team");
    ASSERT_EQ(m_host->command(30002), 1);
    ASSERT_EQ(m_host->edit(141, 1050, "Team room"), 1);
    ASSERT_EQ(m_host->control(141, 1000), 1);
    m_host->take();
    // Drops earlier boxes, so the check after the command covers the write alone.
    ui.clear();

    ASSERT_EQ(m_host->command(30006), 1);
    EXPECT_TRUE(ui.messageBoxes().empty()) << ui.messageBoxes()[0].text;
    // One call carries the whole list. The deletion is visible only as an absence: two rows are
    // sent where three were read.
    EXPECT_EQ(m_devora->calls("SetProfileItemVer2"), 1);
    const std::string sent = m_devora->profiles();
    std::vector<std::string> rows;
    // Starts behind the header line. Each row must end in \r\n, the last one too: pos then lands
    // exactly on sent.size() and ends the loop.
    for (size_t pos = sent.find("\r\n") + 2; pos < sent.size();) {
        size_t end = sent.find("\r\n", pos);
        rows.push_back(sent.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(rows.size(), 2u) << sent;
    // Finds the rows by name, so the test does not depend on the order they are sent in. The size
    // check above makes both indexes valid.
    const std::string archive = rows[0].find("Archive") != std::string::npos ? rows[0] : rows[1];
    const std::string team = rows[0].find("Team") != std::string::npos ? rows[0] : rows[1];
    EXPECT_EQ(archive,
              "#01,Archive,FTP,ftp://192.0.2.1/in,21,ON,scanner,secret,SJIS,UTF8,FTPNONE,scan,OFF,"
              "PDF,MEDIUM,300,PDF,MEDIUM,300,PDF,G4,300,0,LEGAL135,OFF");
    EXPECT_EQ(team, "#02,Team room,CIFS,\\\\fs\\scans,445,OFF,scanner,secret,SJIS,UTF8,CIFSNONE,"
                    "scan,OFF,PDF,MEDIUM,300,PDF,MEDIUM,300,PDF,G4,300,0,A4,OFF");
    // The re-read matched: nothing is left to save.
    ui.clear();
    // An answer of 1 without a question box shows that the engine sees no unsaved change.
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_F(FaldorHost, CsvFilesGoThroughTheFileDialogs) {
    startAndRead();
    const std::string path = (m_suite->path() / "profiles.csv").string();
    // The dialog's answer has to be queued before the command, which runs the dialog itself.
    ui.queueSaveFile(path);
    ASSERT_EQ(m_host->command(30009), 1);
    EXPECT_EQ(testsupport::readFile(path).substr(0, 3), "ID,");
    ui.queueOpenFile(path);
    ASSERT_EQ(m_host->command(30008), 1);
    const std::vector<Message> importMessages = m_host->take();
    const DialogCopy* import = lastPage(importMessages, 131);
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->title, "Import  profiles.csv");
    const DialogCopy::Control* rows = import->control(1070);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->list.rows.size(), 2u);
    ASSERT_EQ(m_host->control(131, 1001), 1);
    m_host->take();

    // A file the engine cannot take: its warning, and no import page.
    struct Case {
        std::string text;
        const char* warning;
    };
    std::string many = std::string(faldor::kCsvHeader) + "\r\n";
    for (int i = 1; i <= 21; ++i) {
        many += line(ftpRow("#" + std::to_string(10 + i), "P"));
    }
    const Case cases[] = {
        {"Name,URL\r\n#01,A\r\n",
         "Line 1 of the file: the header does not name the columns of this list; nothing was "
         "imported."},
        {many, "Line 22 of the file: the file holds more entries than the device can store (20); "
               "nothing was imported."},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the import reads it. Binary mode keeps \r\n as written.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        // Cleared for each case, so that exactly one box belongs to this file.
        ui.clear();
        ui.queueOpenFile(path);
        ASSERT_EQ(m_host->command(30008), 1);
        const std::vector<Message> refused = m_host->take();
        EXPECT_EQ(lastPage(refused, 131), nullptr);
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(ui.messageBoxes()[0].caption, "Warning");
        EXPECT_EQ(ui.messageBoxes()[0].text, c.warning);
    }
}

TEST_F(FaldorHost, HelpOpensTheLanguagesPageAtTheScanProfiles) {
    startAndRead();
    ASSERT_EQ(m_host->command(30010), 1);
    const std::vector<std::string> pages = ui.helpPages();
    ASSERT_EQ(pages.size(), 1u);
    // The help address is a file path, then # and an anchor. The parts are checked separately, and
    // the last check looks for the anchor's id in the file, so a link to a section that does not
    // exist fails.
    const std::string page = pages[0].substr(0, pages[0].find('#'));
    EXPECT_EQ(std::filesystem::path(page).filename(), "BrisoltENU.html");
    EXPECT_EQ(pages[0].substr(pages[0].find('#')), "#1300");
    EXPECT_NE(testsupport::readFile(page).find("id=\"1300\""), std::string::npos);
}

TEST_F(FaldorHost, AnotherDevicesListMustFitThisModel) {
    addDalveyModel();
    // Written before the engine starts, so that the other device is known when the menu is used.
    std::ofstream(runtimeFile("DiscoveryPrinterInfo.txt")) << "Bressel MFP 3100=127.0.0.23\r\n";
    startAndRead(kDalveyModel);
    // Set before the command, because the access page is modal and has to be answered while it is
    // open. Other pages are left alone.
    m_host->onModalDialog = [](EngineHost& host, const DialogCopy& page) {
        if (page.pageId == 121) {
            host.edit(121, 1050, "access");
            host.control(121, 1000);
        }
    };
    // The first item of the device sub-menu is the other device.
    std::string rows;
    // Numbers #01 to #21, padded to two digits: one profile more than the 20 this model can store.
    for (int i = 1; i <= 21; ++i) {
        rows += line(ftpRow("#" + std::string(i < 10 ? "0" : "") + std::to_string(i), "P"));
    }
    m_devora->setRows(rows);
    ui.clear();
    // In the CSV test 30009 exported the list; here it is a device item, so the number's meaning
    // depends on the menu.
    ASSERT_EQ(m_host->command(30009), 1);
    ASSERT_TRUE(m_host->waitFor(ENGINE_MSG_END_DIALOG));
    // The end of the dialog can be seen before the worker has finished. Waiting here keeps the
    // next setRows from running beside it.
    m_devora->waitIdle();
    std::vector<Message> tooMany = m_host->take();
    EXPECT_EQ(lastPage(tooMany, 131), nullptr);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text,
              "The other device holds more entries than this device can store.");

    // One that fits opens the import page with its profiles.
    m_devora->setRows(line(ftpRow("#05", "Other")));
    ui.clear();
    ASSERT_EQ(m_host->command(30009), 1);
    // Waits for a page opened after a dialog has ended; an earlier open message must not count as
    // the import page.
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_OPEN_DIALOG));
    m_devora->waitIdle();
    const std::vector<Message> importMessages = m_host->take();
    const DialogCopy* import = lastPage(importMessages, 131);
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(ui.messageBoxes().empty());
    ASSERT_EQ(import->control(1070)->list.rows.size(), 1u);
    EXPECT_EQ(import->control(1070)->list.rows[0][0], "Other");
    ASSERT_EQ(m_host->control(131, 1001), 1);
}
