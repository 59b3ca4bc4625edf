// Two sessions on one device, end to end against the simulator for every list engine: this
// session reads the list, another one (a process of its own) changes it and writes, then this one
// writes its own change. Nothing is written before the user has been told what the device changed
// since the list was read here; the user keeps the device's version of those items and writes the
// rest, or cancels and nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "devsim-session.h"
#include "platform/ui/services.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

using testsupport::Json;

namespace {

// The rows of a device list as "field field ..." texts, in the device's order.
std::vector<std::string> rowsOf(const Json& rows, std::initializer_list<const char*> fields) {
    std::vector<std::string> out;
    for (const Json& row : rows) {
        std::string text;
        for (const char* field : fields) {
            text += (text.empty() ? "" : " ") + row[field].get<std::string>();
        }
        out.push_back(text);
    }
    return out;
}

Json mail(const std::string& number, const std::string& name) {
    return Json{{"EntryNumber", number}, {"Name", name}, {"EmailAddress", name + "@example.com"}};
}

Json account(const std::string& id, const char* print, const char* color, const char* email) {
    return Json{{"id", id},
                {"PRINT", print},
                {"COLOR", color},
                {"SCANTOEMAIL", email},
                {"SCANTOSERVER", "OFF"},
                {"FAX", "ON"}};
}

struct Case {
    const char* name; // of the test
    const char* what;
    const char* module;
    std::function<void(Json&)> state; // the device's list, on the sample device
    std::vector<std::string> other;   // the other session's steps, its write last
    std::vector<std::string> mine;    // this session's change
    int write;                        // this engine's write command
    std::string changed;              // what the question names
    // The device's list as compared: after the other session's write alone, and with this
    // session's change written too.
    std::function<std::vector<std::string>(const Json&)> list;
    std::vector<std::string> afterOther, afterBoth;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::string kQuestion = "The device's list changed after it was read here: %s.\n\nOK keeps "
                              "the device's version of these items and writes your other "
                              "changes; Cancel writes nothing.";

std::vector<Case> cases() {
    const auto email = [](const Json& s) {
        std::vector<std::string> rows = rowsOf(s["email"]["groups"], {"EntryNumber", "Members"});
        for (const std::string& e : rowsOf(s["email"]["entries"], {"EntryNumber", "Name"})) {
            rows.push_back(e);
        }
        return rows;
    };
    return {
        // The other session renames #01, adds #04 and deletes #03; this one renames #02.
        {"EmailBook",
         "e-mail book: changed, added and removed entries",
         "MainProc_Jessent.dll",
         [](Json& s) {
             s["email"] = Json{
                 {"groups",
                  Json::array(
                      {Json{{"EntryNumber", "G01"}, {"Name", "Sales"}, {"Members", "#01;#02"}}})},
                 {"entries",
                  Json::array({mail("#01", "ann"), mail("#02", "bob"), mail("#03", "cy")})}};
         },
         {"command=30001", "edit=129,1050,dee", "edit=129,1051,dee@example.com", "control=129,1000",
          "select=#03", "answer=ok", "command=30004", "select=#01", "command=30003",
          "edit=129,1050,ann two", "control=129,1000", "command=30007"},
         {"select=#02", "command=30003", "edit=129,1050,bob two", "control=129,1000"},
         30007,
         "changed #01 ann two; removed #03 cy; added #04 dee",
         email,
         {"G01 #01;#02", "#01 ann two", "#02 bob", "#04 dee"},
         {"G01 #01;#02", "#01 ann two", "#02 bob two", "#04 dee"}},
        {"FaxBook",
         "fax book: a changed entry",
         "MainProc_Quentor.dll",
         [](Json&) {},
         {"select=#01", "command=30003", "edit=129,1050,Papeterie Dupont", "control=129,1000",
          "command=30007"},
         {"select=#02", "command=30003", "edit=129,1050,Toner Express", "control=129,1000"},
         30007,
         "changed #01 Papeterie Dupont",
         [](const Json& s) {
             return rowsOf(s["fax"]["entries"], {"EntryNumber", "Name"});
         },
         {"#01 Papeterie Dupont", "#02 Toner Service", "#03 Head office"},
         {"#01 Papeterie Dupont", "#02 Toner Express", "#03 Head office"}},
        // A whole-list write: the other session's profile stays as it wrote it.
        {"ScanProfiles",
         "scan profiles: a changed profile",
         "MainProc_Faldor.dll",
         [](Json&) {},
         {"select=Scans to archive", "command=30002", "edit=141,1050,Archive", "control=141,1000",
          "command=30006"},
         {"select=Team share", "command=30002", "edit=141,1050,Team", "control=141,1000"},
         30006,
         "changed #01 Archive",
         [](const Json& s) {
             return rowsOf(s["profiles"]["items"], {"EntryNumber", "Name"});
         },
         {"#01 Archive", "#02 Team share"},
         {"#01 Archive", "#02 Team"}},
        // Both sessions change account 1234: the device's version is kept, this session's
        // change of 5678 is written.
        {"PinAccounts",
         "PIN accounts: one changed by both sessions",
         "MainProc_Durnell.dll",
         [](Json& s) {
             s["pin"]["permissions"] =
                 Json::array({"PRINT", "COLOR", "SCANTOEMAIL", "SCANTOSERVER", "FAX"});
             s["pin"]["accounts"] =
                 Json::array({account("0", "ON", "ON", "ON"), account("1234", "ON", "OFF", "ON"),
                              account("5678", "ON", "OFF", "ON")});
         },
         {"select=1234", "command=30002", "control=134,1081,Enable", "control=134,1000",
          "command=30006"},
         {"select=1234", "command=30002", "control=134,1082,Disable", "control=134,1000",
          "select=5678", "command=30002", "control=134,1081,Enable", "control=134,1000"},
         30006,
         "changed 1234",
         [](const Json& s) {
             return rowsOf(s["pin"]["accounts"], {"id", "PRINT", "COLOR", "SCANTOEMAIL"});
         },
         {"0 ON ON ON", "1234 ON ON ON", "5678 ON OFF ON"},
         {"0 ON ON ON", "1234 ON ON ON", "5678 ON ON ON"}},
    };
}

class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    }
    testsupport::TempSuite suite;
};

class TwoSessions : public Sessions, public ::testing::WithParamInterface<Case> {};

TEST_P(TwoSessions, AWriteAfterAnotherSessionsWriteAsksAndKeepsTheDevicesChanges) {
    const Case& c = GetParam();
    for (const int answer : {platform::ui::kIdOk, platform::ui::kIdCancel}) {
        SCOPED_TRACE(std::string(c.what) + (answer == platform::ui::kIdOk ? ", OK" : ", Cancel"));
        enginetest::DevsimSession s;
        Json state = testsupport::Devsim::sampleState();
        c.state(state);
        ASSERT_TRUE(s.start(c.module, state));
        s.ui.clear();

        // The other session writes after this one has read; it is asked nothing.
        const auto other = s.otherSession(c.other);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->back().rfind("status Changes written to the device: ", 0), 0u)
            << other->back();
        ASSERT_EQ(c.list(s.device->state()), c.afterOther);

        ASSERT_TRUE(s.steps(c.mine));
        s.device->clearHistory();
        const std::vector<std::string> boxes = s.write(c.write, answer);
        std::string question = kQuestion;
        question.replace(question.find("%s"), 2, c.changed);
        EXPECT_EQ(boxes, std::vector<std::string>{question});
        if (answer == platform::ui::kIdCancel) {
            // Nothing is written; the change is still to be written.
            for (const char* write :
                 {"RESOURCEWRITE", "ACCOUNTATTRIBUTE", "REGISTRATION", "DELETE="}) {
                EXPECT_EQ(s.commandsSent(write), std::vector<std::string>{}) << write;
            }
            EXPECT_EQ(c.list(s.device->state()), c.afterOther);
            EXPECT_TRUE(s.changesLeft());
            continue;
        }
        // The device holds the other session's changes and this one's; the list shown is the
        // device's, with nothing left to write.
        EXPECT_EQ(c.list(s.device->state()), c.afterBoth);
        EXPECT_FALSE(s.changesLeft());
        const std::vector<std::string> shown = s.shown;
        ASSERT_TRUE(s.read());
        EXPECT_EQ(s.shown, shown);
    }
}

INSTANTIATE_TEST_SUITE_P(ListEngines, TwoSessions, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The question names at most six items, then how many more the device changed.
TEST_F(Sessions, TheQuestionNamesSixItemsAndCountsTheRest) {
    enginetest::DevsimSession s;
    Json state = testsupport::Devsim::sampleState();
    state["fax"] = Json{{"groups", Json::array()}, {"entries", Json::array()}};
    for (int n = 1; n <= 9; ++n) {
        state["fax"]["entries"].push_back(Json{{"EntryNumber", "#0" + std::to_string(n)},
                                               {"Name", "n" + std::to_string(n)},
                                               {"FaxNumber", "0100" + std::to_string(n)}});
    }
    ASSERT_TRUE(s.start("MainProc_Quentor.dll", state));
    for (Json& entry : state["fax"]["entries"]) {
        entry["Name"] = entry["Name"].get<std::string>() + "b";
    }
    state["fax"]["entries"].erase(state["fax"]["entries"].begin()); // #01 removed
    s.device->setState(state);
    ASSERT_TRUE(s.steps({"select=#01", "command=30003", "edit=129,1050,mine", "control=129,1000"}));
    std::string question = kQuestion;
    question.replace(question.find("%s"), 2,
                     "changed #02 n2b, #03 n3b, #04 n4b, #05 n5b, #06 n6b, #07 n7b and 3 more");
    EXPECT_EQ(s.write(30007, platform::ui::kIdOk), std::vector<std::string>{question});
    // #01 was removed on the device: this session's change of it is not written.
    EXPECT_EQ(rowsOf(s.device->state()["fax"]["entries"], {"EntryNumber"}).size(), 8u);
    EXPECT_FALSE(s.changesLeft());
}

} // namespace
