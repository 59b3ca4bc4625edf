// End to end: MainProc_Faldor imports a profile file as a spreadsheet saves it (byte-order mark,
// LF line ends, every field quoted, a blank line, a name with a comma and quotes, a plain
// password), writes it to the device simulator through the real Devora and port stack, and reads
// back exactly those profiles.
#include "host-fixture.h"
#include "platform/os/clock.h"
#include "testsupport/devsim-fixture.h"

using namespace profiletest;
using testsupport::Json;

namespace {

// Runs the loaded engine against a simulated device, with the test playing the host. A file is
// imported, its rows are chosen on the import page and the list is written; the device's state is
// then compared with the source rows, and the list is read once more. Answers for the user
// interface are queued before the command that needs them, and the host's messages are taken after
// each step.
class FaldorDevsimImport : public HostedEngine {
protected:
    void SetUp() override {
        HostedEngine::SetUp();
        load();
    }
};

// Inner quotes are doubled and each field is enclosed, so Scans, "Team" becomes "Scans, ""Team"""
// and its comma does not split the field.
std::string quotedLine(const Row& row) {
    std::string out;
    for (const char* column : kColumns) {
        std::string field;
        for (char c : row.at(column)) {
            field += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        // An empty field still adds two quotes, so out is empty only before the first column and
        // no comma gets lost.
        out += (out.empty() ? "\"" : ",\"") + field + "\"";
    }
    return out + "\n";
}

TEST_F(FaldorDevsimImport, ASpreadsheetFileIsImportedWrittenAndReadBackExactly) {
    Json state = testsupport::Devsim::sampleState();
    state["device"]["password"] = "access";
    state["profiles"]["format"] = 25;
    state["profiles"]["items"] = Json::array();
    testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
    startAndRead("Arvel MFP 4200", device.address());
    ASSERT_TRUE(m_list.rows.empty());

    std::string header;
    for (size_t from = 0;;) {
        const std::string h = faldor::kCsvHeader;
        const size_t comma = h.find(',', from);
        // At the last name comma is npos; the huge count is cut at the end of the header by
        // substr.
        header += "\"" + h.substr(from, comma - from) + (comma == std::string::npos ? "\"" : "\",");
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    Row team = cifsRow("#01", "Scans, \"Team\"");
    team["Password"] = "typed by hand";
    const std::string path = (m_suite->path() / "profiles.csv").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the import opens it. Binary mode keeps the line ends as bare LF.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << header << "\n"
                                          << quotedLine(team) << "\n"
                                          << quotedLine(ftpRow("#02", "Archive"));
    ui.clear();
    ui.queueOpenFile(path);
    ASSERT_EQ(m_host->command(30008), 1);
    const std::vector<Message> imported = m_host->take();
    const DialogCopy* page = openedDialog(imported, 131);
    ASSERT_NE(page, nullptr) << (ui.messageBoxes().empty() ? "" : ui.messageBoxes()[0].text);
    ASSERT_EQ(m_host->control(131, 1070, everyRowSelection(page->control(1070)->list)), 1);
    ASSERT_EQ(m_host->control(131, 1000), 1);
    m_host->take();
    ASSERT_EQ(m_host->command(30006), 1);
    for (const auto& box : ui.messageBoxes()) {
        ADD_FAILURE() << box.text;
    }
    keepList(m_host->take());

    std::map<std::string, Json> byId;
    // A named copy keeps the items alive through the loop; a reference into a temporary state
    // would dangle.
    const Json written = device.state();
    for (const Json& item : written["profiles"]["items"]) {
        byId[item["EntryNumber"].get<std::string>()] = item;
    }
    ASSERT_EQ(byId.size(), 2u);
    for (const auto& [id, row] :
         {std::pair{"#01", team}, std::pair{"#02", ftpRow("#02", "Archive")}}) {
        const Json& item = byId[id];
        EXPECT_EQ(item["Name"], row.at("Name"));
        EXPECT_EQ(item["Protocol"], row.at("Protocol"));
        EXPECT_EQ(item["TargetURL"], row.at("URL"));
        EXPECT_EQ(item["PortNumber"], row.at("Port"));
        EXPECT_EQ(item["FTPPassiveMode"], row.at("Passive"));
        EXPECT_EQ(item["UserID"], row.at("User"));
        EXPECT_EQ(item["Password"], row.at("Password"));
        EXPECT_EQ(item["EncipherMode"], row.at("Encode"));
        EXPECT_EQ(item["DocumentSize"], row.at("DocumentSize"));
    }
    // Read back from the start: those profiles, and nothing left to write.
    ASSERT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
    ASSERT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
    keepList(m_host->take());
    EXPECT_EQ(m_list.rows.size(), 2u);
    ui.clear();
    // With unsaved changes the engine would ask here, so the absence of a box shows that the list
    // read back matches.
    EXPECT_EQ(m_host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_TRUE(ui.messageBoxes().empty());
}

} // namespace
