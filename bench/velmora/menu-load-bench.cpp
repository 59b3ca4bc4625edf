// The menu-setting program's load of a large menu beside plain baselines, in one run, at 300,
// 3,000 and 30,000 items, from a printer stand-in that answers every item at once (so no device
// exchange is in the time):
// - the reads of a load (the definition and string files opened, and the keys a load reads of
//   every item read from them) against reading both files into a map of every section's keys by
//   hand and looking the same keys up there;
// - the whole load (item table, controls and tree built, every value read and applied, the
//   removal passes) against the same hand-made reading, and against the load's own file reads:
//   a load that is linear in the items stays within a small factor of reading its files at every
//   size.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "menu-fixture.h"
#include "platform/os/atomic-file.h"
#include "platform/os/codepage.h"

namespace {

using velmora::model::test::MenuFixture;

constexpr int kSizes[] = {300, 3'000, 30'000};
constexpr int kItemsPerGroup = 25;

// A definition of items items: a group every kItemsPerGroup items, and between them lists and
// numbers read from the device's variables and texts read by a PJL query, each with its own
// label, read command and (for lists) option list.
std::string definition(int items) {
    std::string text = "[ELEMENTSIZE]\nITEMNUM=" + std::to_string(items) + "\n";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        text += "[" + n + "]\n";
        if (i % kItemsPerGroup == 0) {
            text += "ROOT=1\nCTRLTYPE=0\nDISPLAYST=MENU_" + n + "\n";
            continue;
        }
        switch (i % 3) {
        case 0:
            text += "CTRLTYPE=3\nDISPLAYST=MENU_" + n + "\nPJLGETCOM=LIST" + n +
                    "\nPJLSETCOM=@PJL DEFAULT LIST" + n + "\nCTRLTEXT=SET_" + n + "\n";
            break;
        case 1:
            text += "CTRLTYPE=5\nDISPLAYST=MENU_" + n + "\nPJLGETCOM=NUMBER" + n +
                    "\nPJLSETCOM=@PJL DEFAULT NUMBER" + n + "\nDIGITS=0\n";
            break;
        default:
            text += "CTRLTYPE=4\nDISPLAYST=MENU_" + n + "\nPJLGETCOM=@PJL INFO TEXT" + n +
                    "\nPJLSETCOM=@PJL DEFAULT TEXT" + n + "\nLIMIT=32\n";
            break;
        }
    }
    return text;
}

std::string strings(int items) {
    std::string menu = "[MENU]\n";
    std::string setting = "[SETTING]\n";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        menu += "MENU_" + n + "=Item " + n + "\n";
        if (i % kItemsPerGroup != 0 && i % 3 == 0) {
            setting += "SET_" + n + "=On[ON],Off[OFF],Auto[AUTO]\n";
        }
    }
    return menu + setting;
}

// The printer stand-in's answers: every list and number in the variable list, every text to its
// query.
void answerEveryItem(velmora::model::test::FakePrinter& printer, int items) {
    printer.variables.clear();
    printer.parsed.clear();
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        if (i % kItemsPerGroup == 0) {
            continue;
        }
        switch (i % 3) {
        case 0:
            printer.variables.emplace_back("LIST" + n, "OFF,ON,OFF,AUTO");
            break;
        case 1:
            printer.variables.emplace_back("NUMBER" + n, std::to_string(i % 90) + ",0,99");
            break;
        default:
            printer.parsed["@PJL INFO TEXT" + n] = "\"Text " + n + "\"";
            break;
        }
    }
}

// The fixture of the size the runs are at, loaded once before them. One at a time: a fixture's
// suite folder is the process's while it lives.
std::unique_ptr<MenuFixture> g_fixture;
int g_fixtureItems = 0;
bool g_failed = false;

MenuFixture& fixtureOf(int items) {
    if (!g_fixture || g_fixtureItems != items) {
        g_fixture.reset();
        g_fixture = std::make_unique<MenuFixture>();
        g_fixture->useMenu(definition(items), strings(items));
        answerEveryItem(g_fixture->printer, items);
        g_fixture->load();
        g_fixtureItems = items;
    }
    return *g_fixture;
}

// The keys a load reads of each item, and of the string file the two it names.
constexpr const char* kItemKeys[] = {
    "DISPLAYST",    "MBTEXT",   "ROOT",         "INFLUENCE", "CTRLCHANGE",  "CTRLINFL",
    "ADMIN",        "CTRLTYPE", "PJLGETCOM",    "PJLSETCOM", "PJLGETVALUE", "CTRLTEXT",
    "LIMIT",        "DIGITS",   "BIN",          "GETOPTION", "SUBJECT",     "BDISSET",
    "SETANDRELOAD", "COLOR",    "DISABLECHARS",
};

void BM_Velmora_LoadReads(benchmark::State& state) {
    using namespace velmora::model;
    MenuFixture& f = fixtureOf(static_cast<int>(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        DefinitionFile def(f.context);
        def.openDefinitionFile();
        StringFile str(f.context);
        str.openStringFile(def);
        found = 0;
        const int items = def.getItemNum();
        for (int i = 0; i < items; ++i) {
            const std::string section = std::to_string(i);
            for (const char* key : kItemKeys) {
                found += def.getString(section, key).empty() ? 0 : 1;
            }
            found += str.getMenuLabel(def.getDisplayState(section)).empty() ? 0 : 1;
            found += str.getSettingText(def.getCtrlText(section, "")).empty() ? 0 : 1;
        }
    }
    state.counters["values"] = static_cast<double>(found);
}

void BM_Velmora_MenuLoad(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    MenuFixture& f = fixtureOf(items);
    for (auto _ : state) {
        f.model->reloadFromPrinter();
        state.PauseTiming();
        f.printer.singleReads.clear();
        f.printer.bulkReads.clear();
        state.ResumeTiming();
    }
    // Every item but the groups has its value: a load that lost one would be a load of less.
    int shown = 0;
    for (int i = 0; i < f.model->table().getCount(); ++i) {
        shown += f.model->inTree(i) ? 1 : 0;
    }
    state.counters["items_shown"] = shown;
    if (shown != items) {
        g_failed = true;
        state.SkipWithError("the load does not show every item");
    }
}

using Values = std::unordered_map<std::string, std::string>;

// Both files read, decoded and split into a map of "section/key" by hand.
Values parseBothFiles(const MenuFixture& f) {
    const std::string folder = f.suite.path().string();
    Values values;
    for (const char* name : {"TestDef.ini", "TestStr.ini"}) {
        const std::string bytes =
            platform::os::readWholeFile(folder + "/" + name).value_or(std::string());
        std::u16string units;
        units.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        const std::string text = platform::os::fromUtf16(units).value_or(std::string());
        std::string section;
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string_view line(text.data() + pos, end - pos);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (!line.empty() && line.front() == '[') {
                section = std::string(line.substr(1, line.find(']') - 1));
            } else if (size_t eq = line.find('='); eq != std::string_view::npos) {
                values.try_emplace(section + "/" + std::string(line.substr(0, eq)),
                                   line.substr(eq + 1));
            }
            pos = end + 1;
        }
    }
    return values;
}

// The hand-made reading, and the same keys looked up in its map.
void BM_Base_ParseAndLookUp(benchmark::State& state) {
    const MenuFixture& f = fixtureOf(static_cast<int>(state.range(0)));
    size_t found = 0;
    for (auto _ : state) {
        const Values values = parseBothFiles(f);
        auto lookUp = [&](const std::string& key) -> std::string {
            auto it = values.find(key);
            return it == values.end() ? std::string() : it->second;
        };
        found = 0;
        const int items = std::stoi(lookUp("ELEMENTSIZE/ITEMNUM"));
        for (int i = 0; i < items; ++i) {
            const std::string section = std::to_string(i) + "/";
            for (const char* key : kItemKeys) {
                found += lookUp(section + key).empty() ? 0 : 1;
            }
            found += lookUp("MENU/" + lookUp(section + "DISPLAYST")).empty() ? 0 : 1;
            found += lookUp("SETTING/" + lookUp(section + "CTRLTEXT")).empty() ? 0 : 1;
        }
    }
    state.counters["values"] = static_cast<double>(found);
}

} // namespace

int main(int argc, char** argv) {
    // Size by size, so that each size's fixture is made once.
    for (int items : kSizes) {
        for (auto [name, run] : {std::pair{"BM_Velmora_LoadReads", &BM_Velmora_LoadReads},
                                 std::pair{"BM_Velmora_MenuLoad", &BM_Velmora_MenuLoad},
                                 std::pair{"BM_Base_ParseAndLookUp", &BM_Base_ParseAndLookUp}}) {
            benchmark::RegisterBenchmark(name, run)
                ->Arg(items)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::Summary s(reporter, "The menu-setting program beside its baseline");
    for (int items : kSizes) {
        const std::string n = std::to_string(items);
        s.ratio(("reads of a load of " + n + " items").c_str(), "BM_Velmora_LoadReads/" + n,
                "BM_Base_ParseAndLookUp/" + n, 3);
        s.ratio(("whole load of " + n + " items (no device exchange)").c_str(),
                "BM_Velmora_MenuLoad/" + n, "BM_Base_ParseAndLookUp/" + n, 3);
        s.ratio(("  whole load over its own file reads, " + n).c_str(), "BM_Velmora_MenuLoad/" + n,
                "BM_Velmora_LoadReads/" + n, 3);
    }
    s.note(g_failed);
    const int status = s.finish();
    benchmark::Shutdown();
    g_fixture.reset();
    return status;
}
