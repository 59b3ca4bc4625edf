// What the suite exports from a device it imports back unchanged, for every list engine, end to
// end against the simulator: the device's list is exported, the device emptied, the file imported
// and every row taken, the list written; the device then holds the list it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "devsim-session.h"
#include "platform/ui/services.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

using testsupport::Json;

namespace {

// A device list sorted by its number field (a list written from a file comes in the file's
// order).
Json sorted(Json rows, const char* number) {
    std::sort(rows.begin(), rows.end(), [&](const Json& a, const Json& b) {
        return a[number].get<std::string>() < b[number].get<std::string>();
    });
    return rows;
}

struct Engine {
    const char* module;
    int importCommand, exportCommand, writeCommand;
    // The device's list: the test's list put in, emptied (the device's own accounts stay), and
    // taken out for the comparison.
    std::function<void(Json&state)> fill, empty;
    std::function<Json(const Json& state)> list;
};

void PrintTo(const Engine& e, std::ostream* out) {
    *out << e.module;
}

std::vector<Engine> engines() {
    const auto book = [](const char* name, const char* key, const char* a, const char* b) {
        return Engine{
            name,
            30010,
            30011,
            30007,
            [=](Json& s) {
                const std::string book = key == std::string("EmailAddress") ? "email" : "fax";
                s[book] =
                    Json{{"groups",
                          Json::array(
                              {Json{{"EntryNumber", "G01"},
                                    {"Name", "Team, \"north\""},
                                    {"Members", "#01;#02"}},
                               Json{{"EntryNumber", "G02"}, {"Name", "Empty"}, {"Members", ""}}})},
                         {"entries",
                          Json::array(
                              {Json{{"EntryNumber", "#01"}, {"Name", "Smith, \"Ann\""}, {key, a}},
                               Json{{"EntryNumber", "#02"}, {"Name", "Bob"}, {key, b}},
                               Json{{"EntryNumber", "#10"}, {"Name", "Ünal"}, {key, b}}})}};
            },
            [=](Json& s) {
                const std::string book = key == std::string("EmailAddress") ? "email" : "fax";
                s[book] = Json{{"groups", Json::array()}, {"entries", Json::array()}};
            },
            [=](const Json& s) {
                const Json& list = s[key == std::string("EmailAddress") ? "email" : "fax"];
                return Json{{"groups", sorted(list["groups"], "EntryNumber")},
                            {"entries", sorted(list["entries"], "EntryNumber")}};
            }};
    };
    return {
        book("MainProc_Jessent.dll", "EmailAddress", "ann@example.com", "bob@example.com"),
        book("MainProc_Quentor.dll", "FaxNumber", "0123 456", "0155512345"),
        {"MainProc_Faldor.dll", 30008, 30009, 30006,
         [](Json& s) {
             Json& items = s["profiles"]["items"];
             // The sample's two, and one with a comma and a quote in its name and password, a
             // Legal document size and a CIFS share.
             Json third = items[1];
             third["EntryNumber"] = "#07";
             third["Name"] = "Desk, \"front\"";
             third["Password"] = "pa,ss\"word";
             third["DocumentSize"] = "LEGAL";
             items.push_back(third);
         },
         [](Json& s) { s["profiles"]["items"] = Json::array(); },
         [](const Json& s) { return sorted(s["profiles"]["items"], "EntryNumber"); }},
        // An account number with a leading zero is the device's own number.
        {"MainProc_Durnell.dll", 30008, 30009, 30006,
         [](Json& s) {
             Json& pin = s["pin"];
             pin["permissions"] =
                 Json::array({"PRINT", "COLOR", "SCANTOEMAIL", "SCANTOSERVER", "FAX"});
             Json accounts = Json::array();
             for (const char* id : {"0", "0617", "1234", "617", "1879048192"}) {
                 accounts.push_back(Json{{"id", id},
                                         {"PRINT", "ON"},
                                         {"COLOR", id == std::string("0617") ? "OFF" : "ON"},
                                         {"SCANTOEMAIL", "OFF"},
                                         {"SCANTOSERVER", "ON"},
                                         {"FAX", "OFF"}});
             }
             pin["accounts"] = accounts;
         },
         [](Json& s) {
             Json kept = Json::array(); // the device's own accounts
             for (const Json& a : s["pin"]["accounts"]) {
                 if (a["id"] == "0" || a["id"] == "1879048192") {
                     kept.push_back(a);
                 }
             }
             s["pin"]["accounts"] = kept;
         },
         [](const Json& s) { return sorted(s["pin"]["accounts"], "id"); }},
    };
}

class RoundTrip : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    }
    testsupport::TempSuite suite;
};

TEST_P(RoundTrip, WhatIsExportedFromADeviceIsImportedAndWrittenBackUnchanged) {
    const Engine& e = GetParam();
    enginetest::DevsimSession s;
    Json state = testsupport::Devsim::sampleState();
    e.fill(state);
    ASSERT_TRUE(s.start(e.module, state));
    const Json before = e.list(s.device->state());
    const std::string file = (suite.path() / "list.csv").string();
    s.ui.clear();
    s.ui.queueSaveFile(file);
    ASSERT_EQ(s.host->command(e.exportCommand), 1);

    Json emptied = s.device->state();
    e.empty(emptied);
    s.device->setState(emptied);
    ASSERT_TRUE(s.read());
    s.ui.queueOpenFile(file);
    ASSERT_EQ(s.host->command(e.importCommand), 1);
    const std::vector<enginetest::Message> imported = s.host->take();
    const enginetest::DialogCopy* page = enginetest::openedDialog(imported, 131);
    ASSERT_NE(page, nullptr) << (s.boxTexts().empty() ? "" : s.boxTexts().front());
    ASSERT_EQ(s.host->control(131, 1070, enginetest::everyRowSelection(page->control(1070)->list)),
              1);
    ASSERT_EQ(s.host->control(131, 1000), 1);
    s.absorb();
    EXPECT_EQ(s.write(e.writeCommand, platform::ui::kIdOk), std::vector<std::string>{});
    EXPECT_EQ(e.list(s.device->state()), before);
    EXPECT_FALSE(s.changesLeft());
}

INSTANTIATE_TEST_SUITE_P(ListEngines, RoundTrip, ::testing::ValuesIn(engines()),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             std::string name = info.param.module;
                             return name.substr(9, name.find('.') - 9); // MainProc_<name>.dll
                         });

} // namespace
