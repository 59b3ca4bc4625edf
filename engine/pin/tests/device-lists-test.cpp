// End to end against the device simulator: a PIN write that reached the device in part is read
// back, and the retry sends only what the device still lacks; a device holding more accounts
// than the list shows says so, and a write leaves the others as they are.
#include <gtest/gtest.h>

#include <cstdlib>

#include "devsim-session.h"
#include "pin-fixture.h"

using namespace pintest;
using testsupport::Json;

namespace {

constexpr int kNew = 30001, kDelete = 30003, kDeleteAll = 30004, kWrite = 30006;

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
