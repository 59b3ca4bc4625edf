// End to end: each address-book build imports a file as a spreadsheet saves it (byte-order
// mark, LF line ends, every field quoted, a blank line, quotes and commas in a name), writes it
// to the device simulator through the real Devora and port stack, and reads back exactly those
// entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "engine-host.h"
#include "platform/ui/services.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

using enginetest::EngineHost;
using enginetest::lastMessage;
using enginetest::Message;
using testsupport::Json;

namespace {

// One address-book build and what differs between the two: the same file layout and the same steps
// serve both. The column title in the file and the key in the device's record are kept apart
// because they need not agree, as "Email Addreess" and "EmailAddress" show.
struct Build {
    const char* module;
    const char* book;  // the device state's book
    const char* title; // the value column of the file
    const char* key;   // the value of a device entry
    // The first value goes to #01 and the second to #02, both in the file and in the expected
    // entries.
    const char* values[2];
};

TEST(AddrbookDevsimImport, ASpreadsheetFileIsImportedWrittenAndReadBackExactly) {
    const Build builds[] = {
        {"MainProc_Jessent.dll",
         "email",
         "Email Addreess",
         "EmailAddress",
         {"ann@example.com", "bob@example.com"}},
        {"MainProc_Quentor.dll", "fax", "FaxNumber", "FaxNumber", {"0123 456", "+41 22 123"}},
    };
    SemaphoreControlBegin();
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::install(&ui);
    // The simulator and the engine are new for each build, while the suite directory and the
    // scripted UI are shared, so the boxes of one build have to be cleared before the next is
    // judged.
    for (const Build& b : builds) {
        SCOPED_TRACE(b.module);
        Json state = testsupport::Devsim::sampleState();
        // Both lists start empty, so whatever the book holds after the write came from the file.
        state[b.book] = Json::parse(R"({"groups": [], "entries": []})");
        testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
        const std::string file = (suite.path() / "book.csv").string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the engine opens the file. The group row comes before the entries it names and leaves
        // the value field empty; the entry rows stop after three fields, without Members. The
        // doubled quotes around Ann stand for one quote each, giving the name Smith, "Ann".
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << "\xEF\xBB\xBF\"Short Number\",\"Name\",\"" << b.title
            << "\",\"Members\"\n\"G01\",\"Team\",\"\",\"#01;#02\"\n\n\"#01\",\"Smith, "
               "\"\"Ann\"\"\",\""
            << b.values[0] << "\"\n\"#02\",\"Bob\",\"" << b.values[1] << "\"\n";

        EngineHost host(b.module);
        ASSERT_TRUE(host.loaded());
        ASSERT_EQ(host.init(std::string("Arvel MFP 4200,") + device.address() + "," + b.module), 1);
        host.take();
        ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        // The request returns before the device's list has been read, so the import has to wait
        // for these messages.
        ASSERT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        host.take();
        ui.clear();
        // The answer is queued first because the import command asks for the file while it runs.
        ui.queueOpenFile(file);
        ASSERT_EQ(host.command(30010), 1);
        const std::vector<Message> imported = host.take();
        const enginetest::DialogCopy* page = enginetest::openedDialog(imported, 131);
        // Without the import page there is nothing to select, so the failure prints the first
        // message box, if one was shown, as the likely reason.
        ASSERT_NE(page, nullptr) << (ui.messageBoxes().empty() ? "" : ui.messageBoxes()[0].text);
        ASSERT_EQ(host.control(131, 1070, enginetest::everyRowSelection(page->control(1070)->list)),
                  1);
        ASSERT_EQ(host.control(131, 1000), 1);
        host.take();
        ASSERT_EQ(host.command(30007), 1);
        host.take();
        // Each box becomes a failure carrying its own text, and the comparisons below still run.
        for (const auto& box : ui.messageBoxes()) {
            ADD_FAILURE() << box.text;
        }

        const Json book = device.state()[b.book];
        EXPECT_EQ(book["groups"], Json::parse(R"([{"EntryNumber": "G01", "Name": "Team",
            "Members": "#01;#02"}])"));
        Json entries = Json::array({{{"EntryNumber", "#01"}, {"Name", "Smith, \"Ann\""}},
                                    {{"EntryNumber", "#02"}, {"Name", "Bob"}}});
        // The key of the value depends on the build, so it is added after the fields both share.
        entries[0][b.key] = b.values[0];
        entries[1][b.key] = b.values[1];
        Json got = book["entries"];
        // Sorting by number keeps the comparison independent of the order in which the device
        // holds the entries.
        std::sort(got.begin(), got.end(),
                  [](const Json& x, const Json& y) { return x["EntryNumber"] < y["EntryNumber"]; });
        EXPECT_EQ(got, entries);

        // Read back from the start: those items, and nothing left to write.
        ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        ASSERT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        const std::vector<Message> again = host.take();
        // Three rows are the group G01 and the entries #01 and #02.
        EXPECT_EQ(lastMessage(again, ENGINE_MSG_LIST_REFRESH)->list.rows.size(), 3u);
        ui.clear();
        EXPECT_EQ(host.request(ENGINE_REQ_QUERY_CLOSE), 1);
        EXPECT_TRUE(ui.messageBoxes().empty());
        host.request(ENGINE_REQ_TERMINATE);
    }
    // The UI is a local of this test, so it is taken out before it goes out of scope.
    platform::ui::install(nullptr);
}

// A value longer than the device's 255-byte record field, which the model's limits would let
// through, is refused on the entry page naming the field; the device keeps the address it had.
TEST(AddrbookDevsimImport, AnAddressTheRecordCannotHoldNeverReachesTheDevice) {
    SemaphoreControlBegin();
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    testsupport::TempSuite suite;
    std::string limits = testsupport::readFile(
        (testsupport::TempSuite::builtSuiteDir() / "MFPType_1Def.ini").string());
    const size_t at = limits.find("EMailAddressMax=128");
    ASSERT_NE(at, std::string::npos);
    // 19 is the length of "EMailAddressMax=128". With 511 as the model's limit, an address of 256
    // bytes passes that check and only the size of the record field can refuse it.
    limits.replace(at, 19, "EMailAddressMax=511");
    // Written before the engine is started, so that it starts with the raised limit.
    suite.writeFile("MFPType_1Def.ini", limits);
    testsupport::ScriptedUi ui;
    platform::ui::install(&ui);
    Json state = testsupport::Devsim::sampleState();
    state["email"] = Json::parse(R"({"groups": [], "entries": [{"EntryNumber": "#01",
        "Name": "Ann", "EmailAddress": "ann@example.com"}]})");
    testsupport::Devsim device(testsupport::DevsimOptions{state.dump()});
    {
        // The inner block ends the engine before the device's state is judged and the UI is taken
        // out.
        EngineHost host("MainProc_Jessent.dll");
        ASSERT_TRUE(host.loaded());
        ASSERT_EQ(host.init("Arvel MFP 4200," + device.address() + ",MainProc_Jessent.dll"), 1);
        host.take();
        ASSERT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        ASSERT_TRUE(host.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        host.take();
        // Edit #01 (the only row) to an address of 256 bytes.
        ASSERT_EQ(host.list(ENGINE_EVENT_LIST_CLICK, 0), 1);
        ASSERT_EQ(host.command(30003), 1);
        ui.clear();
        // 244 letters and the 12 characters of "@example.com" make 256 bytes, one more than the
        // field holds.
        ASSERT_EQ(host.edit(129, 1051, std::string(244, 'a') + "@example.com"), 1);
        // The result is 1 although the page refuses the address, so the refusal shows only in the
        // message box.
        ASSERT_EQ(host.control(129, 1000), 1);
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(ui.messageBoxes()[0].text,
                  "E-mail Address is too long for the device, which stores at most 255 bytes of "
                  "it.");
        // The page is left through control 2 instead of 1000, which gives up the long address.
        ASSERT_EQ(host.control(129, 2), 1);
        host.take();
        ui.clear();
        // The write is still asked for, to show that nothing of the refused edit was kept to be
        // sent.
        ASSERT_EQ(host.command(30007), 1);
        host.take();
        host.request(ENGINE_REQ_TERMINATE);
    }
    // Taken from the simulator itself and not from the engine's list, which could differ from what
    // the device holds.
    const Json entries = device.state()["email"]["entries"];
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["EmailAddress"], "ann@example.com");
    platform::ui::install(nullptr);
}

} // namespace
