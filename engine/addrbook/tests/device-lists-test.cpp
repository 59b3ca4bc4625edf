// End to end against the device simulator: what the e-mail engine writes is what the user saw
// and confirmed. A renumbered entry is renamed in its groups; rows the engine cannot read are
// removed only when the user says so; a group keeps the members it can hold, and a write asks,
// naming the group, before it drops the others; new numbers take the digits of the model's range;
// the device keeps its order; a write the device took in part is read back and only what is
// missing is sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "devsim-session.h"
#include "platform/ui/services.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

using testsupport::Json;

namespace {

constexpr const char* kModule = "MainProc_Jessent.dll";
constexpr int kNewEntry = 30001, kNewGroup = 30002, kEdit = 30003, kWrite = 30007;

Json entry(const std::string& number, const std::string& name) {
    return Json{{"EntryNumber", number}, {"Name", name}, {"EmailAddress", name + "@example.com"}};
}

Json group(const std::string& number, const std::string& name, const std::string& members) {
    return Json{{"EntryNumber", number}, {"Name", name}, {"Members", members}};
}

// The numbers of a device list, in the device's order.
std::vector<std::string> numbersOf(const Json& rows) {
    return enginetest::DevsimSession::fieldOf(rows, "EntryNumber");
}

class AddrbookDeviceLists : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    }

    // Starts the engine on a device holding the e-mail book and waits for the first read.
    void start(const Json& email) {
        Json state = testsupport::Devsim::sampleState();
        state["email"] = email;
        ASSERT_TRUE(s.start(kModule, state));
    }
    void addEntry(const std::string& name) {
        ASSERT_EQ(s.host->command(kNewEntry), 1);
        ASSERT_EQ(s.host->edit(129, 1050, name), 1);
        ASSERT_EQ(s.host->edit(129, 1051, name + "@example.com"), 1);
        ASSERT_EQ(s.host->control(129, 1000), 1);
        s.absorb();
    }
    std::vector<std::string> write(int answer = platform::ui::kIdOk) {
        return s.write(kWrite, answer);
    }
    // The box the first read shows once it has ended (its callback shows it after the list).
    std::vector<std::string> readWarning() {
        for (int i = 0; i < 1000 && s.ui.messageBoxes().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return s.boxTexts();
    }

    testsupport::TempSuite suite;
    enginetest::DevsimSession s;
};

} // namespace

TEST_F(AddrbookDeviceLists, ARenumberedEntryIsRenamedInEveryGroupThatHoldsIt) {
    start(Json{
        {"groups",
         Json::array({group("G01", "Sales", "#01;#02"), group("G02", "Desk", "#02;#03")})},
        {"entries", Json::array({entry("#01", "ann"), entry("#02", "bob"), entry("#03", "cy")})}});
    ASSERT_TRUE(s.select("#02"));
    ASSERT_EQ(s.host->command(kEdit), 1);
    ASSERT_EQ(s.host->control(129, 1080, "#05"), 1);
    ASSERT_EQ(s.host->control(129, 1000), 1);
    s.absorb();
    EXPECT_EQ(write(), std::vector<std::string>{});
    const Json email = s.device->state()["email"];
    EXPECT_EQ(numbersOf(email["entries"]), (std::vector<std::string>{"#01", "#03", "#05"}));
    EXPECT_EQ(email["entries"][2]["Name"], "bob");
    EXPECT_EQ(email["groups"][0]["Members"], "#01;#05");
    EXPECT_EQ(email["groups"][1]["Members"], "#05;#03");
    EXPECT_FALSE(s.changesLeft());
}

// 150 entries numbered #001 to #150 on a model whose entries run from #01 to #99, and groups
// that name them: no entry can be read, the groups are read without those members, and a write
// asks before it removes them.
TEST_F(AddrbookDeviceLists, RowsTheEngineCannotReadAreRemovedOnlyWhenTheUserSaysSo) {
    Json entries = Json::array(), groups = Json::array();
    for (int n = 1; n <= 150; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "#%03d", n);
        entries.push_back(entry(number, "person" + std::to_string(n)));
    }
    std::string members;
    for (int g = 1; g <= 6; ++g) {
        const std::string number = "G0" + std::to_string(g);
        groups.push_back(group(number, "Team", "#001;#002"));
        for (const char* member : {"#001", "#002"}) {
            members += (members.empty() ? "" : "; ") + std::string(member) + " of " + number +
                       " (a number outside #01 to #99)";
        }
    }
    start(Json{{"groups", groups}, {"entries", entries}});
    EXPECT_EQ(s.shown, (std::vector<std::string>{"G01", "G02", "G03", "G04", "G05", "G06"}));
    EXPECT_EQ(readWarning(),
              std::vector<std::string>{
                  "Entries of the device's list that cannot be read are not shown: 150 (150 "
                  "with a number outside #01 to #99), nor are these group members: " +
                  members + ". Writing the list to the device would remove them there."});
    EXPECT_EQ(s.status, "0 of 99 e-mail addresses, 6 of 20 groups; 156 items on the device, 6 "
                        "shown; a write removes the other 150");

    addEntry("new");
    const std::string question = "Writing the list removes from the device the items that could "
                                 "not be read: 150 (150 with a number outside #01 to #99), and "
                                 "these members from their groups: " +
                                 members + ".\n\nWrite the list all the same?";
    // No: nothing is sent, the entry stays to be written.
    s.device->clearHistory();
    EXPECT_EQ(write(platform::ui::kIdNo), std::vector<std::string>{question});
    EXPECT_TRUE(s.commandsSent("QORRESOURCEWRITE").empty());
    EXPECT_EQ(s.device->state()["email"]["entries"].size(), 150u);
    EXPECT_EQ(s.device->state()["email"]["groups"], groups);
    EXPECT_TRUE(s.changesLeft());

    // Yes: the device holds the list as shown.
    EXPECT_EQ(write(platform::ui::kIdYes), std::vector<std::string>{question});
    const Json email = s.device->state()["email"];
    EXPECT_EQ(numbersOf(email["entries"]), std::vector<std::string>{"#01"});
    EXPECT_EQ(numbersOf(email["groups"]),
              (std::vector<std::string>{"G01", "G02", "G03", "G04", "G05", "G06"}));
    EXPECT_EQ(email["groups"][0]["Members"], "");
    EXPECT_EQ(s.status,
              "Changes written to the device: 1.  1 of 99 e-mail addresses, 6 of 20 groups");
    EXPECT_FALSE(s.changesLeft());
}

// A group on the device with one member outside the model's range: the group is read with the
// two members it can hold, the read names the one it leaves out, and a write asks first, naming
// the group. No sends nothing; Yes writes the group with its two members.
TEST_F(AddrbookDeviceLists, AGroupKeepsTheMembersItCanHoldAndAWriteAsksBeforeDroppingOne) {
    const Json device = {{"groups", Json::array({group("G01", "Grp", "#01;#02;#100")})},
                         {"entries", Json::array({entry("#01", "ann"), entry("#02", "bob")})}};
    start(device);
    EXPECT_EQ(s.shown, (std::vector<std::string>{"G01", "#01", "#02"}));
    EXPECT_EQ(readWarning(), std::vector<std::string>{
                                 "Group members of the device's list that cannot be read are not "
                                 "shown: #100 of G01 (a number outside #01 to #99). Writing the "
                                 "list to the device would remove them from their groups there."});
    ASSERT_TRUE(s.select("G01"));
    ASSERT_EQ(s.host->list(ENGINE_EVENT_LIST_DBLCLK, 0), 1); // into the group
    s.absorb();
    EXPECT_EQ(s.shown, (std::vector<std::string>{"..", "#01", "#02"}));
    ASSERT_TRUE(s.select(".."));
    ASSERT_EQ(s.host->list(ENGINE_EVENT_LIST_DBLCLK, 0), 1);
    s.absorb();

    addEntry("cy");
    const std::string question = "Writing the list removes these members from their groups on "
                                 "the device: #100 of G01 (a number outside #01 to #99).\n\n"
                                 "Write the list all the same?";
    s.device->clearHistory();
    EXPECT_EQ(write(platform::ui::kIdNo), std::vector<std::string>{question});
    EXPECT_TRUE(s.commandsSent("QORRESOURCEWRITE").empty());
    EXPECT_EQ(s.device->state()["email"], device);
    EXPECT_TRUE(s.changesLeft());

    EXPECT_EQ(write(platform::ui::kIdYes), std::vector<std::string>{question});
    const Json email = s.device->state()["email"];
    EXPECT_EQ(email["groups"], Json::array({group("G01", "Grp", "#01;#02")}));
    EXPECT_EQ(numbersOf(email["entries"]), (std::vector<std::string>{"#01", "#02", "#03"}));
    EXPECT_FALSE(s.changesLeft());
    // The list read back holds nothing the engine leaves out: the next write asks nothing.
    addEntry("dee");
    EXPECT_EQ(write(), std::vector<std::string>{});
}

// A model whose entries run from #001 to #150: three-digit numbers are read, a new entry takes
// the first free number in three digits, and the device keeps its order with the new entry
// after, however the list is sorted; the list keeps the user's sort through the write and the
// reads after it.
TEST_F(AddrbookDeviceLists, NewNumbersTakeTheRangesDigitsAndTheDeviceKeepsItsOrder) {
    std::ifstream in(testsupport::TempSuite::builtSuiteDir() / "MFPType_1Def.ini");
    std::string limits(std::istreambuf_iterator<char>(in), {});
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"ItemMinID=#01", "ItemMinID=#001"},
          {"ItemMaxID=#99", "ItemMaxID=#150"}}) {
        const size_t at = limits.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        limits.replace(at, from.size(), to);
    }
    suite.writeFile("MFPType_1Def.ini", limits);
    // #150 first, then #001 to #149 without #003.
    Json entries = Json::array({entry("#150", "last")});
    std::vector<std::string> order = {"#150"};
    for (int n = 1; n < 150; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "#%03d", n);
        if (n != 3) {
            entries.push_back(entry(number, "person" + std::to_string(n)));
            order.push_back(number);
        }
    }
    start(Json{{"groups", Json::array({group("G01", "Ends", "#001;#150")})}, {"entries", entries}});
    EXPECT_TRUE(s.ui.messageBoxes().empty());
    EXPECT_EQ(s.status, "149 of 150 e-mail addresses, 1 of 20 groups");
    ASSERT_EQ(s.shown.size(), 150u);
    EXPECT_EQ(s.shown[1], "#150");

    ASSERT_EQ(s.host->list(ENGINE_EVENT_COLUMN_CLICK, 1), 1); // sorted by name
    s.absorb();
    addEntry("new");
    EXPECT_EQ(write(), std::vector<std::string>{});
    order.push_back("#003");
    EXPECT_EQ(numbersOf(s.device->state()["email"]["entries"]), order);
    // Read twice, the list shows the name order both times: "Ends", "last", "new", then the
    // people by their names' text.
    std::vector<std::pair<std::string, std::string>> people;
    for (int n = 1; n < 150; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "#%03d", n);
        if (n != 3) {
            people.emplace_back("person" + std::to_string(n), number);
        }
    }
    std::sort(people.begin(), people.end());
    std::vector<std::string> expected = {"G01", "#150", "#003"};
    for (const auto& person : people) {
        expected.push_back(person.second);
    }
    EXPECT_EQ(s.shown, expected);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(s.read());
        EXPECT_EQ(s.shown, expected) << pass;
    }
    EXPECT_EQ(numbersOf(s.device->state()["email"]["entries"]), order);
}

// The device takes the entries but refuses the groups: the engine reads the device's list
// again, says what it did not take, and the retry sends only the groups.
TEST_F(AddrbookDeviceLists, AWriteTakenInPartIsReadBackAndOnlyWhatIsMissingIsSentAgain) {
    start(Json{{"groups", Json::array({group("G01", "Sales", "#01")})},
               {"entries", Json::array({entry("#01", "ann"), entry("#02", "bob")})}});
    ASSERT_TRUE(s.select("#02"));
    ASSERT_EQ(s.host->command(kEdit), 1);
    ASSERT_EQ(s.host->edit(129, 1050, "robert"), 1);
    ASSERT_EQ(s.host->control(129, 1000), 1);
    ASSERT_EQ(s.host->command(kNewGroup), 1);
    ASSERT_EQ(s.host->edit(130, 1050, "Desk"), 1);
    ASSERT_EQ(s.host->control(130, 1000), 1);
    s.absorb();

    s.device->setFaults(
        R"([{"kind": "refuse", "match": "WRITE LOCATION=\"email_group\"", "times": 1}])");
    EXPECT_EQ(write(), std::vector<std::string>{"The device did not take these entries: G02"});
    EXPECT_EQ(s.status, "The device did not take every change: 1 still to be written.  2 of 99 "
                        "e-mail addresses, 2 of 20 groups");
    Json email = s.device->state()["email"];
    EXPECT_EQ(email["entries"][1]["Name"], "robert");
    EXPECT_EQ(numbersOf(email["groups"]), std::vector<std::string>{"G01"});
    EXPECT_TRUE(s.changesLeft());

    s.device->clearHistory();
    EXPECT_EQ(write(), std::vector<std::string>{});
    EXPECT_EQ(s.commandsSent("QORRESOURCEWRITE"),
              std::vector<std::string>{"@PJL QORRESOURCEWRITE LOCATION=\"email_group\""});
    email = s.device->state()["email"];
    EXPECT_EQ(numbersOf(email["groups"]), (std::vector<std::string>{"G01", "G02"}));
    EXPECT_EQ(email["groups"][1]["Name"], "Desk");
    EXPECT_EQ(s.status,
              "Changes written to the device: 1.  2 of 99 e-mail addresses, 2 of 20 groups");
    EXPECT_FALSE(s.changesLeft());
}

// The device passes over an entry job larger than it takes and answers nothing: the groups are
// not written after entries the device does not hold, and the message says so; once the device
// takes the job, both lists go.
TEST_F(AddrbookDeviceLists, GroupsAreNotWrittenAfterEntriesTheDeviceDidNotConfirm) {
    start(Json{{"groups", Json::array({group("G01", "Sales", "#01;#02")})},
               {"entries", Json::array({entry("#01", "ann"), entry("#02", "bob")})}});
    ASSERT_TRUE(s.select("#02"));
    s.ui.queueMessageBoxAnswer(platform::ui::kIdOk);
    ASSERT_EQ(s.host->command(30004), 1); // delete, which takes #02 out of G01
    s.absorb();
    s.device->setFaults(R"([{"kind": "payloadLimit", "bytes": 20, "match": "email_address"}])");
    s.device->clearHistory();
    EXPECT_EQ(write(), std::vector<std::string>{
                           "The device did not take these entries: G01, #02\n\nThe groups were "
                           "not written: the device did not confirm the entries."});
    EXPECT_EQ(s.commandsSent("QORRESOURCEWRITE LOCATION=\"email_group\""),
              std::vector<std::string>{});
    Json email = s.device->state()["email"];
    EXPECT_EQ(email["groups"][0]["Members"], "#01;#02");
    EXPECT_EQ(numbersOf(email["entries"]), (std::vector<std::string>{"#01", "#02"}));
    EXPECT_EQ(s.status, "The device did not take every change: 2 still to be written.  1 of 99 "
                        "e-mail addresses, 1 of 20 groups");
    EXPECT_TRUE(s.changesLeft());

    s.device->clearFaults();
    EXPECT_EQ(write(), std::vector<std::string>{});
    email = s.device->state()["email"];
    EXPECT_EQ(email["groups"][0]["Members"], "#01");
    EXPECT_EQ(numbersOf(email["entries"]), std::vector<std::string>{"#01"});
    EXPECT_FALSE(s.changesLeft());
}

// A column sort compares the first 63 characters with ASCII letters as capitals, then the texts
// as they are, then the items (groups before entries, then by number); a second click reverses
// the order; the number column puts the groups first.
TEST_F(AddrbookDeviceLists, AColumnSortOrdersByCapitalsThenTextThenItem) {
    const std::string longName(63, 'x');
    start(Json{
        {"groups", Json::array({group("G01", "bob", "#01")})},
        {"entries", Json::array({entry("#01", "bob"), entry("#02", "Bob"), entry("#03", "_under"),
                                 entry("#04", "ALICE"), entry("#05", "alice"),
                                 entry("#06", longName + "b"), entry("#07", longName + "a"),
                                 entry("#08", "zo\u00eb 0001"), entry("#09", "ZO\u00cb 0002")})}});
    ASSERT_EQ(s.shown.size(), 10u);
    // Only ASCII letters are taken as capitals: the small e with diaeresis stays after the
    // capital one.
    const std::vector<std::string> byName = {"#04", "#05", "#02", "G01", "#01",
                                             "#06", "#07", "#09", "#08", "#03"};
    const struct {
        int column;
        std::vector<std::string> shown;
    } clicks[] = {
        {1, byName},
        {1, std::vector<std::string>(byName.rbegin(), byName.rend())},
        {0, {"G01", "#01", "#02", "#03", "#04", "#05", "#06", "#07", "#08", "#09"}},
        {0, {"#09", "#08", "#07", "#06", "#05", "#04", "#03", "#02", "#01", "G01"}},
    };
    for (const auto& click : clicks) {
        ASSERT_EQ(s.host->list(ENGINE_EVENT_COLUMN_CLICK, click.column), 1);
        s.absorb();
        EXPECT_EQ(s.shown, click.shown) << "column " << click.column;
    }
}
