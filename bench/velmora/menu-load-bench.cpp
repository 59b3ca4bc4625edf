// The menu-setting program's load of a large menu beside a plain baseline, in one run, at 3,000
// items: the reads of a load (the definition and string files opened, and the keys a load reads
// of every item read from them) against reading both files into a map of every section's keys by
// hand and looking the same keys up there; and the whole load (item table, controls and tree
// built, values applied) from a printer stand-in that answers at once, so no device exchange is
// in the time, against the same hand-made reading.
#include <chrono>
#include <string>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "menu-fixture.h"
#include "platform/os/atomic-file.h"
#include "platform/os/codepage.h"

namespace {

using velmora::model::test::MenuFixture;

constexpr int kItems = 3'000;
constexpr int kItemsPerGroup = 25;

// A definition of kItems items: a group every kItemsPerGroup items, lists, numbers and texts
// between, each with its own label, read command and (for lists) option list.
std::string definition() {
    std::string text = "[ELEMENTSIZE]\nITEMNUM=" + std::to_string(kItems) + "\n";
    for (int i = 0; i < kItems; ++i) {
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

std::string strings() {
    std::string menu = "[MENU]\n";
    std::string setting = "[SETTING]\n";
    for (int i = 0; i < kItems; ++i) {
        const std::string n = std::to_string(i);
        menu += "MENU_" + n + "=Item " + n + "\n";
        if (i % kItemsPerGroup != 0 && i % 3 == 0) {
            setting += "SET_" + n + "=On[ON],Off[OFF],Auto[AUTO]\n";
        }
    }
    return menu + setting;
}

MenuFixture* g_fixture = nullptr;

// The keys a load reads of each item, and of the string file the two it names.
constexpr const char* kItemKeys[] = {
    "DISPLAYST",    "MBTEXT",   "ROOT",         "INFLUENCE", "CTRLCHANGE",  "CTRLINFL",
    "ADMIN",        "CTRLTYPE", "PJLGETCOM",    "PJLSETCOM", "PJLGETVALUE", "CTRLTEXT",
    "LIMIT",        "DIGITS",   "BIN",          "GETOPTION", "SUBJECT",     "BDISSET",
    "SETANDRELOAD", "COLOR",    "DISABLECHARS",
};

void BM_Velmora_LoadReads(benchmark::State& state) {
    using namespace velmora::model;
    size_t found = 0;
    for (auto _ : state) {
        DefinitionFile def(g_fixture->context);
        def.openDefinitionFile();
        StringFile str(g_fixture->context);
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
BENCHMARK(BM_Velmora_LoadReads)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_Velmora_MenuLoad(benchmark::State& state) {
    MenuFixture& f = *g_fixture;
    for (auto _ : state) {
        f.model->reloadFromPrinter();
    }
    state.counters["items"] = static_cast<double>(f.model->table().getCount());
}
BENCHMARK(BM_Velmora_MenuLoad)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

using Values = std::unordered_map<std::string, std::string>;

// Both files read, decoded and split into a map of "section/key" by hand.
Values parseBothFiles() {
    const std::string folder = g_fixture->suite.path().string();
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
    size_t found = 0;
    for (auto _ : state) {
        const Values values = parseBothFiles();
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
BENCHMARK(BM_Base_ParseAndLookUp)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    MenuFixture fixture;
    fixture.useMenu(definition(), strings());
    fixture.load();
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::Summary s(reporter, "The menu-setting program beside its baseline");
    s.ratio("reads of a load of 3,000 items", "BM_Velmora_LoadReads", "BM_Base_ParseAndLookUp", 3);
    // The whole load also builds the item table, controls and tree and matches the answers to
    // the items; it is shown beside the same reading, without a goal of its own.
    s.ratio("whole load of 3,000 items (no device exchange)", "BM_Velmora_MenuLoad",
            "BM_Base_ParseAndLookUp", 0);
    const int status = s.finish();
    benchmark::Shutdown();
    return status;
}
