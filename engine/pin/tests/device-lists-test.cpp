// End to end against the device simulator: a PIN write that reached the device in part is read
// back, and the retry sends only what the device still lacks; a device holding more accounts
// than the list shows says so, and a write leaves the others as they are; a merge of a file that
// does not fit the list is refused whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "devsim-session.h"
#include "pin-fixture.h"

using namespace pintest;
using testsupport::Json;

namespace {

constexpr int kNew = 30001, kDelete = 30003, kDeleteAll = 30004, kWrite = 30006, kImport = 30008;

Json account(const std::string& id) {
    return Json{{"id", id},
                {"PRINT", "ON"},
                {"COLOR", "ON"},
                {"SCANTOEMAIL", "ON"},
                {"SCANTOSERVER", "ON"},
                {"FAX", "ON"}};
}

std::vector<std::string> accountsOf(const Json& state) {
    return enginetest::DevsimSession::fieldOf(state["pin"]["accounts"], "id");
}

class PinDeviceLists : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    }

    // The sample device with the model's five functions and these accounts.
    void start(const std::vector<std::string>& ids, int maxUsers) {
        Json state = testsupport::Devsim::sampleState();
        Json& pin = state["pin"];
        pin["maxUsers"] = maxUsers;
        pin["permissions"] = Json::array({"PRINT", "COLOR", "SCANTOEMAIL", "SCANTOSERVER", "FAX"});
        pin["accounts"] = Json::array();
        for (const std::string& id : ids) {
            pin["accounts"].push_back(account(id));
        }
        ASSERT_TRUE(s.start(kPinEngine, state));
    }
    void remove(const std::string& id) {
        ASSERT_TRUE(s.select(id));
        ASSERT_EQ(s.host->command(kDelete), 1);
        s.absorb();
    }
    void add(const std::string& id) {
        ASSERT_EQ(s.host->command(kNew), 1);
        ASSERT_EQ(s.host->edit(134, 1050, id), 1);
        ASSERT_EQ(s.host->control(134, 1000), 1);
        s.absorb();
    }
    std::vector<std::string> write() { return s.write(kWrite, platform::ui::kIdOk); }
    // Imports a file of these accounts and takes every row of the import page; the boxes shown
    // and whether the page closed.
    std::pair<std::vector<std::string>, bool> importAll(const std::vector<std::string>& ids) {
        const std::string file = (suite.path() / "accounts.csv").string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "PIN Number,Print(Copy),Color Printing,Scan To Email,Scan To Network PC,Fax "
               "Setting\r\n";
        for (const std::string& id : ids) {
            out << id << ",Enable,Disable,Enable,Disable,Enable,\r\n";
        }
        out.close();
        s.ui.clear();
        s.ui.queueOpenFile(file);
        s.host->command(kImport);
        const std::vector<Message> opened = s.absorb();
        const DialogCopy* page = enginetest::openedDialog(opened, 131);
        if (!page) {
            ADD_FAILURE() << "no import page: " << testing::PrintToString(s.boxTexts());
            return {};
        }
        s.host->control(131, 1070, enginetest::everyRowSelection(page->control(1070)->list));
        s.absorb();
        s.ui.clear();
        s.host->control(131, 1000);
        const std::vector<Message> taken = s.absorb();
        const bool closed = lastMessage(taken, ENGINE_MSG_END_DIALOG) != nullptr;
        return {s.boxTexts(), closed};
    }

    testsupport::TempSuite suite;
    enginetest::DevsimSession s;
};

} // namespace

// 5678 deleted and 4321 added. The device refuses the registration, or drops the connection
// after the deletion: either way the list is read back, the user hears what the device holds,
// and a retry sends only what it still lacks.
TEST_F(PinDeviceLists, AWriteThatReachedTheDeviceInPartIsReadBackAndOnlyTheRestIsSentAgain) {
    struct Case {
        const char* what;
        const char* fault;
        std::vector<std::string> boxes;    // after the first write
        std::vector<std::string> accounts; // on the device after it
        std::vector<std::string> retry;    // what the retry sends
    };
    const Case cases[] = {
        {"registration refused",
         R"([{"kind": "refuse", "match": "REGISTRATION=", "times": 1}])",
         {"The device did not take these entries: #4321"},
         {"0", "1234"},
         {"@PJL QORJOBACCOUNTID REGISTRATION=4321"}},
        {"dropped after the deletion",
         R"([{"kind": "drop", "afterBytes": 0, "match": "DELETE=", "times": 1}])",
         {},
         {"0", "1234", "4321"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({"0", "1234", "5678"}, 10);
        remove("5678");
        add("4321");
        s.device->setFaults(c.fault);
        EXPECT_EQ(write(), c.boxes);
        EXPECT_EQ(accountsOf(s.device->state()), c.accounts);
        EXPECT_EQ(s.changesLeft(), !c.retry.empty());
        s.device->clearFaults();
        s.device->clearHistory();
        EXPECT_EQ(write(), std::vector<std::string>{});
        EXPECT_EQ(s.commandsSent("QORJOBACCOUNTID "), c.retry);
        EXPECT_EQ(accountsOf(s.device->state()), (std::vector<std::string>{"0", "1234", "4321"}));
        EXPECT_FALSE(s.changesLeft());
        s.stop();
    }
}

// 260 accounts, of which the list carries 256, two of them with numbers outside the model's
// range: the status line and the write say how many the list does not show, and the writes
// change only what they were asked to, whether a new account lands beyond the list or the
// user deletes every account shown.
TEST_F(PinDeviceLists, AccountsBeyondTheListAreNamedAndNeverDeleted) {
    std::vector<std::string> ids;
    for (int i = 0; i < 260; ++i) {
        ids.push_back(std::to_string(1000 + i));
    }
    ids[10] = "9999999991";
    ids[11] = "9999999992";
    start(ids, 300);
    ASSERT_EQ(s.shown.size(), 254u);
    EXPECT_EQ(s.status,
              "254 of 256 PIN entries; 260 accounts on the device, 254 shown; the other 6 are "
              "not changed");
    remove("1000");
    remove("1001");
    EXPECT_EQ(write(), std::vector<std::string>{"260 accounts on the device, 254 shown; the "
                                                "other 6 are not changed."});
    std::vector<std::string> left(ids.begin() + 2, ids.end());
    EXPECT_EQ(accountsOf(s.device->state()), left);
    EXPECT_EQ(s.shown.size(), 254u);
    EXPECT_EQ(s.status,
              "Changes written to the device: 2.  254 of 256 PIN entries; 258 accounts on "
              "the device, 254 shown; the other 4 are not changed");
    EXPECT_FALSE(s.changesLeft());

    // New accounts the device files beyond the list are taken all the same, and leave it.
    add("9001");
    add("9002");
    EXPECT_EQ(write().size(), 1u);
    left.push_back("9001");
    left.push_back("9002");
    EXPECT_EQ(accountsOf(s.device->state()), left);
    EXPECT_EQ(s.status,
              "Changes written to the device: 2.  254 of 256 PIN entries; 260 accounts on "
              "the device, 254 shown; the other 6 are not changed");
    EXPECT_FALSE(s.changesLeft());

    // Deleting every account shown leaves the ones the list does not show.
    ASSERT_EQ(s.host->command(kDeleteAll), 1);
    EXPECT_EQ(write().size(), 1u);
    EXPECT_EQ(
        accountsOf(s.device->state()),
        (std::vector<std::string>{"9999999991", "9999999992", "1258", "1259", "9001", "9002"}));
    EXPECT_EQ(s.status, "Changes written to the device: 254.  4 of 256 PIN entries; 6 accounts "
                        "on the device, 4 shown; the other 2 are not changed");
    EXPECT_FALSE(s.changesLeft());
}

// A merge of a file's new accounts that the list has no room for is refused whole, naming how
// many fit and how many do not; the list and the device stay as they were, and the import page
// stays open for fewer rows. An account marked for deletion keeps its place until the write.
TEST_F(PinDeviceLists, AMergeThatDoesNotFitTheListIsRefusedWhole) {
    auto ids = [](int first, int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(std::to_string(first + i));
        }
        return out;
    };
    const std::string heldPlaces =
        "\n\nItems marked for deletion keep their places until the list is written to the "
        "device.";
    struct Case {
        const char* what;
        int accounts; // on the device
        int maxUsers;
        bool deleteFirst;
        int newRows;
        std::string refusal; // empty: the rows are taken
    };
    const Case cases[] = {
        {"10 on the device, 256 new", 10, 256, false, 256,
         "Of the 256 new items chosen, the list has room for 246: 10 do not fit. Nothing was "
         "taken."},
        {"200 on the device, 57 new", 200, 256, false, 57,
         "Of the 57 new items chosen, the list has room for 56: 1 do not fit. Nothing was taken."},
        {"300 on the device, 256 shown, 5 new", 300, 300, false, 5,
         "Of the 5 new items chosen, the list has room for 0: 5 do not fit. Nothing was taken."},
        {"10 on the device, one deleted, 247 new", 10, 256, true, 247,
         "Of the 247 new items chosen, the list has room for 246: 1 do not fit. Nothing was "
         "taken." +
             heldPlaces},
        {"200 on the device, 56 new", 200, 256, false, 56, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(ids(1000, c.accounts), c.maxUsers);
        if (c.deleteFirst) {
            remove("1000");
        }
        const std::vector<std::string> before = s.shown;
        const auto [boxes, closed] = importAll(ids(5000, c.newRows));
        if (!c.refusal.empty()) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.refusal});
            EXPECT_FALSE(closed);
            EXPECT_EQ(s.shown, before);
            EXPECT_EQ(s.changesLeft(), c.deleteFirst);
            EXPECT_EQ(accountsOf(s.device->state()).size(), static_cast<size_t>(c.accounts));
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{});
            EXPECT_TRUE(closed);
            EXPECT_EQ(s.shown.size(), 256u);
            EXPECT_EQ(write().size(), 0u);
            EXPECT_EQ(accountsOf(s.device->state()).size(), 256u);
            EXPECT_FALSE(s.changesLeft());
        }
        s.stop();
    }
}
