// The list engines as the user drives them, beside plain baselines, in one run: each engine
// (e-mail, fax, scan profiles, PIN) is loaded by name and played by a host of the bench's own
// through its one export, EngineDllAcc, against the device simulator, at a full store (256
// records) and at ten times that (2,560, through a build of the engine made for the bench whose
// stores hold that many). What is timed is what the user waits for between an action and the
// window showing its outcome: the shell's request, the engine's work, and the host taking the
// engine's messages (list refresh and page included) and releasing them.
//
// - Sort: a click on a column header of the main list (the engine sorts its working store and
//   answers with the refreshed list), two columns in turn, so that each sort starts from another
//   order; beside std::sort of the shown rows with strcasecmp on the same column (each the other
//   way at its next turn), then a copy of every row's texts.
// - Import preview: the import command with a CSV file the engine exported (the file dialog
//   answers at once), up to the import page showing every row of the file; beside a plain CSV
//   parse of the same file (read whole, split into quoted fields).
// - Import and take all: the same, then every row of the page selected and taken into the
//   working store (the page's take button), up to the refreshed main list; beside the same plain
//   parse, run in the same way: after the same untimed read of the device. The working store is
//   emptied between the runs by a read of the (empty) device, which is not timed, and which
//   leaves the caches of the processor cold for what follows (a parse right after it takes
//   about twice as long as one repeated): the parse repeated is shown beside it, without a
//   goal. A selection is one event whose text names every selected row, and it holds
//   4,096 bytes: at 2,560 records it names the first rows that fit, and the row says how many.
#include <strings.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "engine-host.h"
#include "platform/os/atomic-file.h"
#include "platform/ui/services.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

namespace {

using Clock = std::chrono::steady_clock;
using enginetest::EngineHost;
using enginetest::ListCopy;
using enginetest::Message;
using testsupport::Json;

constexpr int kFullStore = 256;
constexpr int kWideStore = 2'560;
constexpr int kPageImport = 131;
constexpr int kImportList = 1070;
constexpr int kImportTake = 1000;
constexpr int kImportCancel = 1001;
constexpr size_t kSelectionText = ENGINE_EVENT_TEXT_SIZE - 1;

bool g_failed = false;

void fail(benchmark::State& state, const std::string& why) {
    g_failed = true;
    state.SkipWithError(why.c_str());
}

// ---- The engines and their devices ---------------------------------------------------------

// An id of a store range from #0001 (or #001): the digits of the range's high end.
std::string idOf(int n, int records) {
    const int digits = records >= 1000 ? 4 : 3;
    char id[16];
    std::snprintf(id, sizeof id, "#%0*d", digits, n);
    return id;
}

// The index-th PIN of a list: the device's own account 0 first, then distinct five-digit
// numbers in no order.
std::string pinOf(int i) {
    return i == 0 ? "0" : std::to_string(10'000 + (i * 7919) % 90'000);
}

std::string nameOf(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s %04d", i % 3 == 0 ? "Smith" : "jones",
                  (i * 7919) % 10'000);
    return name;
}

// Replaces key=value in section [section] of an INI text.
void setIniValue(std::string& text, const std::string& section, const std::string& key,
                 const std::string& value) {
    const size_t at = text.find("[" + section + "]");
    const size_t line = text.find("\n" + key + "=", at);
    if (at == std::string::npos || line == std::string::npos) {
        throw std::runtime_error("no " + key + " in [" + section + "]");
    }
    const size_t from = line + key.size() + 2;
    text.replace(from, text.find_first_of("\r\n", from) - from, value);
}

struct Engine {
    const char* title;      // as the closing table names it
    const char* module;     // the engine library
    const char* wideModule; // the bench's build of it for kWideStore records
    const char* wideStem;   // that build's test-module file stem
    int importCommand;
    int exportCommand;
    std::array<int, 2> sortColumns; // main-list columns sorted by in turn
    // The device state with records records of the engine's list (0: an empty list), in a model
    // whose lists hold capacity records.
    std::function<void(Json& state, int records, int capacity)> list;
    // The model's limits for capacity records.
    std::function<void(std::string& limits, int capacity)> limits;
    // A row of the engine's CSV file made the index-th of capacity: its number (and its name,
    // where it has one) made its own.
    std::function<void(std::vector<std::string>& row, int index, int capacity)> renumber;
};

// A row of an address book or of the profiles: its number and its name.
void renumberNamed(std::vector<std::string>& row, int index, int capacity) {
    if (row.size() >= 2) {
        row[0] = idOf(index + 1, capacity);
        row[1] = nameOf(index);
    }
}

void addressBook(Json& state, const char* book, const char* valueKey, int records, int capacity,
                 bool fax) {
    Json entries = Json::array();
    for (int i = 0; i < records; ++i) {
        char value[64];
        if (fax) {
            std::snprintf(value, sizeof value, "0300%06d", i);
        } else {
            std::snprintf(value, sizeof value, "user%d@example.com", i);
        }
        entries.push_back(
            {{"EntryNumber", idOf(i + 1, capacity)}, {"Name", nameOf(i)}, {valueKey, value}});
    }
    state[book] = {{"groups", Json::array()}, {"entries", entries}};
}

void addressLimits(std::string& limits, const char* section, int records) {
    setIniValue(limits, section, "ItemMinID", idOf(1, records));
    setIniValue(limits, section, "ItemMaxID", idOf(records, records));
}

const std::vector<Engine>& engines() {
    static const std::vector<Engine> all = {
        {"e-mail",
         "MainProc_Jessent.dll",
         "MainProc_JessentWide.dll",
         "mainproc_jessentwide",
         30010,
         30011,
         {1, 2},
         [](Json& s, int n, int c) { addressBook(s, "email", "EmailAddress", n, c, false); },
         [](std::string& l, int c) { addressLimits(l, "EMail_Def", c); },
         renumberNamed},
        {"fax",
         "MainProc_Quentor.dll",
         "MainProc_QuentorWide.dll",
         "mainproc_quentorwide",
         30010,
         30011,
         {1, 2},
         [](Json& s, int n, int c) { addressBook(s, "fax", "FaxNumber", n, c, true); },
         [](std::string& l, int c) { addressLimits(l, "Fax_Def", c); },
         renumberNamed},
        {"profiles",
         "MainProc_Faldor.dll",
         "MainProc_FaldorWide.dll",
         "mainproc_faldorwide",
         30008,
         30009,
         {0, 2},
         [](Json& s, int n, int c) {
             const Json sample = s["profiles"]["items"][0];
             Json items = Json::array();
             for (int i = 0; i < n; ++i) {
                 Json item = sample;
                 item["EntryNumber"] = idOf(i + 1, c);
                 item["Name"] = nameOf(i);
                 item["TargetURL"] =
                     "ftp://192.0.2." + std::to_string(i % 250) + "/scans/" + std::to_string(i);
                 items.push_back(item);
             }
             s["profiles"]["items"] = items;
         },
         [](std::string& l, int c) {
             setIniValue(l, "Profile_Def", "ItemMinRecID", idOf(1, c));
             setIniValue(l, "Profile_Def", "ItemMaxRecID", idOf(c, c));
         },
         renumberNamed},
        {"PIN",
         "MainProc_Durnell.dll",
         "MainProc_DurnellWide.dll",
         "mainproc_durnellwide",
         30008,
         30009,
         {0, 2},
         [](Json& s, int n, int c) {
             // The device's own account 0 (everything allowed) is one of the list's accounts,
             // and an emptied list keeps it: the device tells its functions with its accounts.
             Json accounts = Json::array();
             for (int i = 0; i < std::max(n, 1); ++i) {
                 Json account = {{"id", pinOf(i)}};
                 for (const Json& permission : s["pin"]["permissions"]) {
                     const bool on = i == 0 || (i + permission.size()) % 3 != 0;
                     account[permission.get<std::string>()] = on ? "ON" : "OFF";
                 }
                 accounts.push_back(account);
             }
             s["pin"]["accounts"] = accounts;
             s["pin"]["maxUsers"] = c;
         },
         [](std::string&, int) {},
         [](std::vector<std::string>& row, int index, int) {
             if (!row.empty()) {
                 row[0] = pinOf(index);
             }
         }},
    };
    return all;
}

// ---- CSV files -----------------------------------------------------------------------------

using Rows = std::vector<std::vector<std::string>>;

// A CSV text split into rows of fields, as plainly as it goes: quoted fields with doubled
// quotes, commas between fields, CR LF or LF between rows.
Rows parseCsv(const std::string& text) {
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The engine's export of a full store made capacity records long: its header line as it is,
// then the records again and again, each made the next one by the engine's renumbering, every
// field quoted.
std::string widened(const Engine& e, const std::string& exported, int capacity) {
    const size_t headerEnd = exported.find('\n') + 1;
    const Rows records = parseCsv(exported.substr(headerEnd));
    std::string text = exported.substr(0, headerEnd);
    for (int index = 0; index < capacity; ++index) {
        std::vector<std::string> row = records[static_cast<size_t>(index) % records.size()];
        e.renumber(row, index, capacity);
        for (size_t f = 0; f < row.size(); ++f) {
            std::string quoted;
            for (char c : row[f]) {
                quoted += c == '"' ? "\"\"" : std::string(1, c);
            }
            text += (f == 0 ? "\"" : ",\"") + quoted + "\"";
        }
        text += "\r\n";
    }
    return text;
}

// The selection of shown rows from first on, as the shell writes its text ("shown;first cell;"
// for each selected row), as many as the event's text holds.
std::string selectionOf(const ListCopy& list, size_t first, int* named) {
    std::string text;
    *named = 0;
    for (size_t shown = first; shown < list.rows.size(); ++shown) {
        const std::vector<std::string>& row = list.rows[list.rows.size() - 1 - shown];
        const std::string pair = std::to_string(shown) + ";" + (row.empty() ? "" : row[0]) + ";";
        if (text.size() + pair.size() > kSelectionText) {
            break;
        }
        text += pair;
        ++*named;
    }
    return text;
}

// ---- One engine at one size ----------------------------------------------------------------

// An engine playing against a simulated device, in a suite folder of its own, with records
// records in its working store (read from the device, or for more than the device library
// reads in one list, taken from CSV files as a user would: one import and selection after the
// other) and a CSV file of as many records in its own layout.
class Session {
public:
    Session(const Engine& engine, int records) : m_engine(engine), m_records(records) {
        std::string limits = testsupport::readFile(
            (testsupport::TempSuite::builtSuiteDir() / "MFPType_1Def.ini").string());
        engine.limits(limits, records);
        m_suite.writeFile("MFPType_1Def.ini", limits);
        m_module = engine.module;
        if (records > kFullStore) {
            m_suite.addModule(engine.wideStem, std::string("lib") + engine.wideStem + ".so");
            m_module = engine.wideModule;
        }
        platform::ui::install(&m_ui);
        const int onDevice = std::min(records, kFullStore);
        Json state = testsupport::Devsim::sampleState();
        engine.list(state, onDevice, records);
        m_device = std::make_unique<testsupport::Devsim>(testsupport::DevsimOptions{state.dump()});
        m_host = std::make_unique<EngineHost>(m_module);
        if (!m_host->loaded()) {
            throw std::runtime_error(m_module + " did not load");
        }
        if (m_host->init("Arvel MFP 4200," + m_device->address() + "," + m_module) != 1) {
            throw std::runtime_error(m_module + " did not start" + boxes());
        }
        m_host->take();
        read();
        expectShown(onDevice, "of the device's records");
        m_file = (m_suite.path() / "records.csv").string();
        m_ui.queueSaveFile(m_file);
        m_host->command(engine.exportCommand);
        m_host->take();
        const std::optional<std::string> exported = platform::os::readWholeFile(m_file);
        if (!exported || exported->find('\n') == std::string::npos) {
            throw std::runtime_error(m_module + " exported nothing" + boxes());
        }
        if (records > onDevice) {
            platform::os::writeFileAtomically(m_file, widened(engine, *exported, records));
            emptyDevice();
            for (int taken = 0; taken < records;) {
                const int named = importAndTake(static_cast<size_t>(taken));
                if (named == 0) {
                    throw std::runtime_error(m_module + " took no rows" + boxes());
                }
                taken += named;
            }
            expectShown(records, "of the file's records taken");
        }
    }

    ~Session() {
        m_host->request(ENGINE_REQ_TERMINATE);
        m_host.reset();
        m_device.reset();
        platform::ui::install(nullptr);
    }

    const ListCopy& shown() const { return m_shown; }
    const std::string& file() const { return m_file; }
    EngineHost& host() { return *m_host; }
    const Engine& engine() const { return m_engine; }
    int records() const { return m_records; }

    // The device's list read again (request 8, as the shell sends it once the frame runs), up to
    // the list refresh that follows the progress page.
    void read() {
        if (m_host->request(ENGINE_REQ_FRAME_READY) != 1 ||
            !m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH,
                                  std::chrono::seconds(120))) {
            throw std::runtime_error(m_module + " did not read the device" + boxes());
        }
        keepShown(m_host->take());
    }

    // The device's list emptied and read again: the working store as an import finds it (with
    // the rows an emptied device keeps, baseRows()).
    void emptyDevice() {
        Json state = m_device->state();
        m_engine.list(state, 0, m_records);
        m_device->setState(state);
        read();
        m_baseRows = static_cast<int>(m_shown.rows.size());
    }
    int baseRows() const { return m_baseRows; }

    // The import command with the file; the page it opened (nullopt when none).
    std::optional<enginetest::DialogCopy> openImport() {
        m_ui.queueOpenFile(m_file);
        m_host->command(m_engine.importCommand);
        std::optional<enginetest::DialogCopy> page;
        for (Message& m : m_host->take()) {
            if (m.code == ENGINE_MSG_OPEN_DIALOG && m.dialog.pageId == kPageImport) {
                page = std::move(m.dialog);
            }
        }
        return page;
    }

    // An import whose page's shown rows from first on are selected (as many as one selection
    // names) and taken; the rows taken, and the main list as it is then.
    int importAndTake(size_t first) {
        const std::optional<enginetest::DialogCopy> page = openImport();
        const enginetest::DialogCopy::Control* list = page ? page->control(kImportList) : nullptr;
        if (!list) {
            throw std::runtime_error(m_module + " opened no import page" + boxes());
        }
        int named = 0;
        m_host->control(kPageImport, kImportList, selectionOf(list->list, first, &named));
        m_host->take();
        m_host->control(kPageImport, kImportTake);
        keepShown(m_host->take());
        return named;
    }

    std::string boxes() const {
        std::string text;
        for (const auto& box : m_ui.messageBoxes()) {
            text += " [" + box.text + "]";
        }
        return text;
    }

private:
    // The main list of the last refresh among the messages, kept (moved, not copied: the host
    // has copied it once already, as the shell does).
    void keepShown(std::vector<Message> messages) {
        for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
            if (m->code == ENGINE_MSG_LIST_REFRESH) {
                m_shown = std::move(m->list);
                return;
            }
        }
    }

    void expectShown(int rows, const char* what) const {
        if (static_cast<int>(m_shown.rows.size()) != rows) {
            throw std::runtime_error(m_module + " shows " + std::to_string(m_shown.rows.size()) +
                                     " of " + std::to_string(rows) + " " + what + boxes());
        }
    }

    const Engine& m_engine;
    int m_records;
    testsupport::TempSuite m_suite;
    testsupport::ScriptedUi m_ui;
    std::string m_module;
    std::unique_ptr<testsupport::Devsim> m_device;
    std::unique_ptr<EngineHost> m_host;
    ListCopy m_shown;
    std::string m_file;
    int m_baseRows = 0;
};

// The session the runs of the moment use (one at a time: its suite folder is the process's).
Session* g_session = nullptr;

// ---- The engine's runs ---------------------------------------------------------------------

void BM_Engine_Sort(benchmark::State& state) {
    Session& s = *g_session;
    EngineHost& host = s.host();
    size_t turn = 0;
    for (auto _ : state) {
        const int column = s.engine().sortColumns[turn++ % 2];
        host.list(ENGINE_EVENT_COLUMN_CLICK, column);
        const std::vector<Message> messages = host.take();
        const Message* refresh = enginetest::lastMessage(messages, ENGINE_MSG_LIST_REFRESH);
        if (!refresh || refresh->list.rows.size() != s.shown().rows.size()) {
            fail(state, "the sort did not refresh the whole list");
            return;
        }
    }
}

void BM_Engine_ImportPreview(benchmark::State& state) {
    Session& s = *g_session;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::optional<enginetest::DialogCopy> page = s.openImport();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const enginetest::DialogCopy::Control* list = page ? page->control(kImportList) : nullptr;
        if (!list || static_cast<int>(list->list.rows.size()) != s.records()) {
            fail(state, "the import page does not show every row of the file" + s.boxes());
            return;
        }
        s.host().control(kPageImport, kImportCancel);
        s.host().take();
    }
}

int g_taken = 0; // rows one selection named in the last take-all run

void BM_Engine_ImportTakeAll(benchmark::State& state) {
    Session& s = *g_session;
    for (auto _ : state) {
        s.emptyDevice();
        const Clock::time_point start = Clock::now();
        g_taken = s.importAndTake(0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The rows the device kept may be among the rows taken.
        const int shown = static_cast<int>(s.shown().rows.size());
        if (g_taken == 0 || shown < g_taken || shown > g_taken + s.baseRows()) {
            fail(state, "the main list does not show the rows taken" + s.boxes());
            return;
        }
    }
}

// ---- The baselines -------------------------------------------------------------------------

// std::sort of the shown rows by each of the two columns in turn (each the other way at its
// next turn), with strcasecmp, then every row's texts copied.
void BM_Base_SortAndCopy(benchmark::State& state) {
    Session& s = *g_session;
    Rows rows = s.shown().rows;
    std::array<bool, 64> descending = {};
    size_t turn = 0;
    for (auto _ : state) {
        const size_t column = static_cast<size_t>(s.engine().sortColumns[turn++ % 2]);
        const bool down = descending[column] = !descending[column];
        std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            const int order = ::strcasecmp(a[column].c_str(), b[column].c_str());
            return down ? order > 0 : order < 0;
        });
        Rows copy;
        copy.reserve(rows.size());
        for (const auto& row : rows) {
            copy.push_back(row);
        }
        benchmark::DoNotOptimize(copy.data());
    }
}

// The file read whole and split into rows of fields (parseCsv).
void BM_Base_CsvParse(benchmark::State& state) {
    Session& s = *g_session;
    for (auto _ : state) {
        const Rows rows = parseCsv(platform::os::readWholeFile(s.file()).value_or(std::string()));
        benchmark::DoNotOptimize(rows.data());
    }
}

// The same parse, each right after the untimed read of the emptied device that precedes each
// take-all run.
void BM_Base_CsvParseAfterRead(benchmark::State& state) {
    Session& s = *g_session;
    for (auto _ : state) {
        s.emptyDevice();
        const Clock::time_point start = Clock::now();
        const Rows rows = parseCsv(platform::os::readWholeFile(s.file()).value_or(std::string()));
        benchmark::DoNotOptimize(rows.data());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// The runs of one engine at one size, with their names in the closing table.
std::string key(const char* run, const Engine& e, int records) {
    return std::string(run) + "/" + e.title + "/" + std::to_string(records);
}

// ENGINE_BENCH_ITERATIONS=n runs each benchmark n times once (to count instructions per run
// under a profiler); otherwise each is the median of five repetitions.
int fixedIterations() {
    const char* n = std::getenv("ENGINE_BENCH_ITERATIONS");
    return n ? std::max(std::atoi(n), 1) : 0;
}

void registerRuns(const Engine& e, int records) {
    const int fixed = fixedIterations();
    auto add = [&](const char* run, void (*fn)(benchmark::State&), int iterations = 0) {
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(key(run, e, records).c_str(), fn)
                ->Unit(benchmark::kMicrosecond);
        if (fixed > 0) {
            b->Iterations(fixed);
        } else {
            b->Repetitions(5)->ReportAggregatesOnly(true);
            if (iterations > 0) {
                b->Iterations(iterations);
            }
        }
        return b;
    };
    add("BM_Engine_Sort", BM_Engine_Sort);
    add("BM_Base_SortAndCopy", BM_Base_SortAndCopy);
    add("BM_Engine_ImportPreview", BM_Engine_ImportPreview)->UseManualTime();
    const int takeRuns = records > kFullStore ? 5 : 20;
    add("BM_Engine_ImportTakeAll", BM_Engine_ImportTakeAll, takeRuns)->UseManualTime();
    add("BM_Base_CsvParse", BM_Base_CsvParse);
    add("BM_Base_CsvParseAfterRead", BM_Base_CsvParseAfterRead, takeRuns)->UseManualTime();
}

} // namespace

// The benchmark filter of the command line (everything when none is given).
std::regex filterOf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_filter=", 0) == 0) {
            return std::regex(arg.substr(std::strlen("--benchmark_filter=")));
        }
    }
    return std::regex(".*");
}

int main(int argc, char** argv) {
    const std::regex filter = filterOf(argc, argv);
    SemaphoreControlBegin();
    // No print server of the machine takes part: no local queue serves the simulated devices.
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    struct Taken {
        const Engine* engine;
        int records;
        int rows;
    };
    std::vector<Taken> taken;
    for (int records : {kFullStore, kWideStore}) {
        for (const Engine& e : engines()) {
            // Only an engine and size whose runs the filter names is started.
            bool named = false;
            for (const char* run :
                 {"BM_Engine_Sort", "BM_Base_SortAndCopy", "BM_Engine_ImportPreview",
                  "BM_Engine_ImportTakeAll", "BM_Base_CsvParse", "BM_Base_CsvParseAfterRead"}) {
                named = named || std::regex_search(key(run, e, records) + "/", filter);
            }
            if (!named) {
                continue;
            }
            try {
                Session session(e, records);
                g_session = &session;
                registerRuns(e, records);
                g_taken = 0;
                benchmark::RunSpecifiedBenchmarks(&reporter);
                benchmark::ClearRegisteredBenchmarks();
                taken.push_back({&e, records, g_taken});
                g_session = nullptr;
            } catch (const std::exception& ex) {
                std::fprintf(stderr, "engine_bench: %s at %d records: %s\n", e.title, records,
                             ex.what());
                benchmark::ClearRegisteredBenchmarks();
                g_session = nullptr;
                g_failed = true;
            }
        }
    }
    bench::Summary s(reporter, "The list engines through their export beside plain baselines");
    for (const Taken& t : taken) {
        const Engine& e = *t.engine;
        const std::string n = std::to_string(t.records);
        const std::string what = std::string(e.title) + ", " + n + " records: ";
        s.ratio((what + "sort a column").c_str(), key("BM_Engine_Sort", e, t.records),
                key("BM_Base_SortAndCopy", e, t.records), 3);
        s.ratio((what + "import preview").c_str(), key("BM_Engine_ImportPreview", e, t.records),
                key("BM_Base_CsvParse", e, t.records), 3);
        const std::string takeAll =
            t.rows == t.records ? what + "import + take all"
                                : what + "import + take " + std::to_string(t.rows) + " rows";
        s.ratio(takeAll.c_str(), key("BM_Engine_ImportTakeAll", e, t.records),
                key("BM_Base_CsvParseAfterRead", e, t.records), 5);
        s.ratio("    the same, against the parse repeated",
                key("BM_Engine_ImportTakeAll", e, t.records), key("BM_Base_CsvParse", e, t.records),
                0);
    }
    if (std::any_of(taken.begin(), taken.end(),
                    [](const Taken& t) { return t.rows < t.records; })) {
        std::printf("(one selection event names the rows its %d-byte text holds: at %d records, "
                    "the first rows that fit are taken)\n",
                    ENGINE_EVENT_TEXT_SIZE, kWideStore);
    }
    s.note(g_failed);
    const int status = s.finish();
    benchmark::Shutdown();
    SemaphoreControlEnd();
    return status;
}
