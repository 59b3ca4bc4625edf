// End to end: the PIN engine imports a file as a spreadsheet saves it (byte-order mark, LF line
// ends, quoted header and numbers, a blank line), writes it to the device simulator through the
// real Devora and port stack, and reads back exactly those accounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "pin-fixture.h"
#include "testsupport/devsim-fixture.h"

using namespace pintest;
using testsupport::Json;

namespace {

// Checks the result from both ends: the list the engine shows after its write, and the accounts
// the simulator itself holds. An error in only one of the two directions therefore still shows.
TEST(PinDevsimImport, ASpreadsheetFileIsImportedWrittenAndReadBackExactly) {
    SemaphoreControlBegin();
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    // The engine's boxes and file choices go through this object, so it is installed before the
    // host starts.
    platform::ui::install(&ui);
    Json state = testsupport::Devsim::sampleState();
    // These five functions match the five columns after PIN Number in the file below.
    state["pin"]["permissions"] =
        Json::array({"PRINT", "COLOR", "SCANTOEMAIL", "SCANTOSERVER", "FAX"});
    state["pin"]["accounts"] = Json::parse(R"([{"id": "0", "PRINT": "ON", "COLOR": "ON",
        "SCANTOEMAIL": "ON", "SCANTOSERVER": "ON", "FAX": "ON"}])");
    testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
    const std::string file = (suite.path() / "pins.csv").string();
    // The rows differ on purpose: 42 is fully quoted and ends without a comma, while 4321 has bare
    // values and a trailing comma, with the blank line between them.
    std::ofstream(file, std::ios::binary)
        << "\xEF\xBB\xBF\"PIN Number\",\"Print(Copy)\",\"Color Printing\",\"Scan To Email\","
           "\"Scan To Network PC\",\"Fax Setting\"\n\"42\",\"Enable\",\"Disable\",\"Enable\","
           "\"Disable\",\"Enable\"\n\n\"4321\",Disable,Enable,Disable,Enable,Disable,\n";
    {
        // The inner scope ends the host while the simulator, the scripted UI and the suite folder
        // still exist.
        EngineHost host("MainProc_Durnell.dll");
        ASSERT_TRUE(host.loaded());
        ASSERT_EQ(host.init("Arvel MFP 4200," + device.address() + ",MainProc_Durnell.dll"), 1);
        host.take();
        ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        ASSERT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH,
                                      std::chrono::seconds(120)));
        // Startup messages and boxes are dropped here, so the checks below see only what the
        // import and the write cause.
        host.take();
        ui.clear();
        ui.queueOpenFile(file);
        ASSERT_EQ(host.command(30008), 1);
        const std::vector<Message> imported = host.take();
        const DialogCopy* page = enginetest::openedDialog(imported, 131);
        ASSERT_NE(page, nullptr) << (ui.messageBoxes().empty() ? "" : ui.messageBoxes()[0].text);
        ASSERT_EQ(host.control(131, 1070, enginetest::everyRowSelection(page->control(1070)->list)),
                  1);
        ASSERT_EQ(host.control(131, 1000), 1);
        host.take();
        ASSERT_EQ(host.command(30006), 1);
        // No box was cleared since the import began, so one raised by either the import or the
        // write fails the test.
        for (const auto& box : ui.messageBoxes()) {
            ADD_FAILURE() << box.caption << ": " << box.text;
        }
        const std::vector<Message> written = host.take();
        const Message* reread = lastMessage(written, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(reread, nullptr);
        std::vector<std::vector<std::string>> rows = shown(reread->list);
        // Sorting makes the comparison independent of the list's order; as text, "0" comes before
        // "42" and "42" before "4321".
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                            {"0", "Enable", "Enable", "Enable", "Enable", "Enable"},
                            {"42", "Enable", "Disable", "Enable", "Disable", "Enable"},
                            {"4321", "Disable", "Enable", "Disable", "Enable", "Disable"}}));

        // Enable in the file must arrive as ON and Disable as OFF: 42 has Color Printing disabled,
        // so its COLOR is OFF.
        Json accounts = device.state()["pin"]["accounts"];
        std::sort(accounts.begin(), accounts.end(), [](const Json& a, const Json& b) {
            return a["id"].get<std::string>() < b["id"].get<std::string>();
        });
        EXPECT_EQ(accounts, Json::parse(R"([
            {"id": "0", "PRINT": "ON", "COLOR": "ON", "SCANTOEMAIL": "ON", "SCANTOSERVER": "ON",
             "FAX": "ON"},
            {"id": "42", "PRINT": "ON", "COLOR": "OFF", "SCANTOEMAIL": "ON", "SCANTOSERVER": "OFF",
             "FAX": "ON"},
            {"id": "4321", "PRINT": "OFF", "COLOR": "ON", "SCANTOEMAIL": "OFF",
             "SCANTOSERVER": "ON", "FAX": "OFF"}])"));
        ui.clear();
        // Agreeing to close without a question shows that the engine counts no change as
        // unwritten.
        EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 1);
        EXPECT_TRUE(ui.messageBoxes().empty());
        host.request(ENGINE_REQ_TERMINATE);
    }
    // The UI is a local object, so its pointer is withdrawn before it goes out of scope.
    platform::ui::install(nullptr);
}

} // namespace
