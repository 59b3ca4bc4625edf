// The engine framework's item stores beside plain baselines, in one run, at a full store (256
// records) and at ten times that (a model whose stores hold 2,560): the numbering and merge of an
// import's "take all rows" (each row of the import store found by its number, given the lowest
// free number and added, in one merge) against reading the same records' CSV lines field by
// field; a column sort with the list refresh that follows it (every cell of every row asked for,
// as the engines build their lists) and the import page's list filled from the import store,
// each against std::sort and a copy of the rows' texts.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "engine/framework.h"
#include "tools/csv.h"
#include "tools/semaphore.h"

namespace {

using engine::Framework;
using engine::ItemHeader;

constexpr int kColumns = 3;
constexpr int kLargeStore = 10 * engine::kStoreCapacity;

// A run of the stores that could not do its work misses its goal.
bool g_failed = false;

void fail(benchmark::State& state, const char* why) {
    g_failed = true;
    state.SkipWithError(why);
}

struct Record {
    ItemHeader header;
    char name[64];
    char mail[64];
    char phone[32];
};

// A model whose stores hold ten times what a device's do, so that one framework serves both
// sizes.
class BenchHooks final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override {
        engine::EngineBuild b;
        b.itemRecordSize = sizeof(Record);
        b.storeCapacity = kLargeStore;
        return b;
    }
    bool buildMenus(Framework&, engine::MenuBuilder&) override { return true; }
    std::string itemFieldText(Framework& fw, int store, int index, int field, int*) override {
        const auto* r = reinterpret_cast<const Record*>(fw.itemStores().store(store).item(index));
        if (!r) {
            return {};
        }
        return field == 0 ? r->name : field == 1 ? r->mail : r->phone;
    }
    char* groupMembers(Framework&, ItemHeader&) override { return nullptr; }
};

Record recordOf(int i) {
    Record r{};
    r.header.kind = engine::kItemKindEntry;
    std::snprintf(r.name, sizeof r.name, "%s %04d", (i % 3 == 0 ? "Smith" : "jones"),
                  (i * 7919) % 10'000);
    std::snprintf(r.mail, sizeof r.mail, "user%d@example.com", i);
    std::snprintf(r.phone, sizeof r.phone, "+81-3-0000-%04d", i);
    return r;
}

std::string idOf(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "#%03d", n);
    return id;
}

std::vector<Record> recordsOf(int records) {
    std::vector<Record> all;
    for (int i = 0; i < records; ++i) {
        all.push_back(recordOf(i));
        std::snprintf(all.back().header.id, sizeof all.back().header.id, "%s", idOf(i + 1).c_str());
    }
    return all;
}

// A framework whose working store takes numbers #001 to #<records>, with the records in its
// import store (the file's last row first, as an import leaves them).
struct Stores {
    BenchHooks hooks;
    Framework fw{hooks};
    explicit Stores(int n) {
        fw.itemStores().initItemStores();
        fw.itemStores().setItemIdRange(idOf(1), engine::kStoreWorking, idOf(n));
        fw.itemStores().setItemIdRange(idOf(1), engine::kStoreImport, idOf(n));
        engine::StoreMerge merge(fw, engine::kStoreImport);
        for (const Record& r : recordsOf(n)) {
            fw.itemStores().addItem(r.header, engine::kStoreImport);
        }
    }
    // The working store empty again, as the import page finds it.
    void clearWorkingStore() {
        engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
        std::fill_n(working.records.begin(),
                    working.recordSize * static_cast<size_t>(working.count), std::byte{0});
        working.count = 0;
        working.selected = -1;
    }
};

// Takes every row of the import store into the working store as the import page's "take all
// rows" does: the row's item found by its number, the lowest free number, then the add.
bool takeAll(Framework& fw) {
    const engine::ItemStore& import = fw.itemStores().store(engine::kStoreImport);
    engine::StoreMerge merge(fw, engine::kStoreWorking);
    engine::StoreMerge lookups(fw, engine::kStoreImport);
    Record r;
    for (int row = import.count - 1; row >= 0; --row) {
        const std::string number = merge.freeNumber(engine::kItemKindEntry);
        const int index = fw.itemStores().findItemById(engine::kStoreImport,
                                                       engine::itemIdText(*import.item(row)));
        if (number.empty() || index < 0) {
            return false;
        }
        std::memcpy(&r, import.item(index), sizeof r);
        std::memset(r.header.id, 0, sizeof r.header.id);
        std::memcpy(r.header.id, number.data(), std::min(number.size(), sizeof r.header.id - 1));
        r.header.added = 1;
        if (!fw.itemStores().addItem(r.header, engine::kStoreWorking)) {
            return false;
        }
    }
    return true;
}

// Timed by hand around the take-over alone: the working store is emptied between the runs.
void BM_Engine_TakeAll(benchmark::State& state) {
    Stores stores(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        stores.clearWorkingStore();
        const auto start = std::chrono::steady_clock::now();
        const bool taken = takeAll(stores.fw);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!taken) {
            fail(state, "the store does not hold that many records");
            return;
        }
    }
}

std::vector<std::string> csvLines(int records) {
    std::vector<std::string> lines;
    for (int i = 0; i < records; ++i) {
        const Record r = recordOf(i);
        lines.push_back(std::string("\"") + r.name + "\"," + r.mail + "," + r.phone);
    }
    return lines;
}

// The same records' CSV lines read field by field.
void BM_Base_CsvParse(benchmark::State& state) {
    const std::vector<std::string> lines = csvLines(static_cast<int>(state.range(0)));
    char field[128];
    for (auto _ : state) {
        size_t fields = 0;
        for (const std::string& line : lines) {
            for (const char* cursor = line.c_str(); cursor;) {
                cursor = GetCSVOneItem(cursor, field, sizeof field);
                ++fields;
            }
        }
        benchmark::DoNotOptimize(fields);
    }
}

// The fields sorted by in turn: the names (in no order of the numbers) and the phone numbers
// (in the order of the numbers), so that each sort starts from another order.
constexpr std::array<int, 2> kSortFields = {0, 2};

void BM_Engine_SortAndRefresh(benchmark::State& state) {
    Stores stores(static_cast<int>(state.range(0)));
    Framework& fw = stores.fw;
    if (!takeAll(fw)) {
        fail(state, "the store does not hold that many records");
        return;
    }
    size_t turn = 0;
    for (auto _ : state) {
        fw.itemStores().sortListByColumn(kSortFields[turn++ % kSortFields.size()]);
        const engine::ListRowIndex refresh(fw);
        const int rows = fw.itemStores().countItemsInCurrentGroup(engine::kStoreWorking);
        size_t bytes = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                bytes += fw.mainWindow()
                             .listCellText(engine::kStoreWorking, row, column, nullptr)
                             .size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// The import page's list of the whole import store, one row per item with its three columns.
void BM_Engine_ImportPreview(benchmark::State& state) {
    Stores stores(static_cast<int>(state.range(0)));
    engine::Control list;
    list.kind = ENGINE_CTRL_LISTVIEW;
    list.columns.resize(kColumns);
    list.listSource = engine::kSourceImportAll;
    for (auto _ : state) {
        stores.fw.commands().fillDialogListRows(list, 131);
        benchmark::DoNotOptimize(list.rows.data());
    }
    if (list.rows.size() != static_cast<size_t>(state.range(0))) {
        fail(state, "the list does not show every record");
    }
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// std::sort of the records by a field (the same fields in turn as the list sort, each the other
// way at its next turn), then every row's texts copied.
void BM_Base_SortAndCopy(benchmark::State& state) {
    std::vector<Record> all = recordsOf(static_cast<int>(state.range(0)));
    std::array<bool, kColumns> descending = {};
    size_t turn = 0;
    auto text = [](const Record& r, int field) {
        return field == 0 ? r.name : field == 1 ? r.mail : r.phone;
    };
    for (auto _ : state) {
        const int field = kSortFields[turn++ % kSortFields.size()];
        const bool down = descending[static_cast<size_t>(field)] =
            !descending[static_cast<size_t>(field)];
        std::sort(all.begin(), all.end(), [&](const Record& a, const Record& b) {
            return down ? lessNoCase(text(b, field), text(a, field))
                        : lessNoCase(text(a, field), text(b, field));
        });
        std::vector<std::array<std::string, kColumns>> rows;
        rows.reserve(all.size());
        for (const Record& r : all) {
            rows.push_back({r.name, r.mail, r.phone});
        }
        benchmark::DoNotOptimize(rows);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(engine::kStoreCapacity)->Arg(kLargeStore)->Unit(benchmark::kMicrosecond);
    b->Repetitions(9)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Engine_TakeAll)->Apply(sizes)->UseManualTime();
BENCHMARK(BM_Base_CsvParse)->Apply(sizes);
BENCHMARK(BM_Engine_SortAndRefresh)->Apply(sizes);
BENCHMARK(BM_Engine_ImportPreview)->Apply(sizes);
BENCHMARK(BM_Base_SortAndCopy)->Apply(sizes);

} // namespace

int main(int argc, char** argv) {
    SemaphoreControlBegin();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::Summary s(reporter, "Item stores beside their baselines");
    for (int records : {engine::kStoreCapacity, kLargeStore}) {
        const std::string n = std::to_string(records);
        s.ratio(("import \"take all rows\", " + n + " records").c_str(), "BM_Engine_TakeAll/" + n,
                "BM_Base_CsvParse/" + n, 5);
        s.ratio(("sort a column and refresh, " + n + " records").c_str(),
                "BM_Engine_SortAndRefresh/" + n, "BM_Base_SortAndCopy/" + n, 3);
        s.ratio(("import preview, " + n + " records").c_str(), "BM_Engine_ImportPreview/" + n,
                "BM_Base_SortAndCopy/" + n, 3);
    }
    s.note(g_failed);
    const int status = s.finish();
    benchmark::Shutdown();
    SemaphoreControlEnd();
    return status;
}
