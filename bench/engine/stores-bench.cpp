// The engine framework's item stores beside plain baselines, in one run, at a full store (256
// records) and at ten times that where the stores hold it: the numbering and merge of an import's
// "take all rows" (a free number found and the record added, row by row) against reading the
// same records' CSV lines field by field; and a column sort with the list refresh that follows
// it (every cell of every row asked for) against std::sort and a copy of the rows' texts.
//
// These rows are shown without goals for now: the merge and the refresh are made linear in the
// list by another change to the stores, which sets their goals (take all <= 5x the CSV reading,
// sort and refresh <= 3x std::sort and the row copy).
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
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

struct Record {
    ItemHeader header;
    char name[64];
    char mail[64];
    char phone[32];
};

class BenchHooks final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override {
        engine::EngineBuild b;
        b.itemRecordSize = sizeof(Record);
        return b;
    }
    bool buildMenus(Framework&, engine::MenuBuilder&) override { return true; }
    std::string itemFieldText(Framework& fw, int store, int index, int field, int*) override {
        const auto* r = reinterpret_cast<const Record*>(fw.store(store).item(index));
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

// A framework whose working store takes numbers #001 to #<records>.
struct Stores {
    BenchHooks hooks;
    Framework fw{hooks};
    explicit Stores(int records) {
        fw.initItemStores();
        fw.setItemIdRange(idOf(1), engine::kStoreWorking, idOf(records));
    }
};

// Takes every record into the working store as the import does: a free number, then the add.
bool takeAll(Framework& fw, int records) {
    std::string free;
    for (int i = 0; i < records; ++i) {
        if (fw.freeEntryNumbers(engine::kStoreWorking, &free, -1) == 0) {
            return false;
        }
        Record r = recordOf(i);
        const std::string number = free.substr(0, free.find(';'));
        std::snprintf(r.header.id, sizeof r.header.id, "%s", number.c_str());
        r.header.added = 1;
        if (!fw.addItem(r.header, engine::kStoreWorking)) {
            return false;
        }
    }
    return true;
}

void BM_Engine_TakeAll(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto stores = std::make_unique<Stores>(records);
        state.ResumeTiming();
        if (!takeAll(stores->fw, records)) {
            state.SkipWithError("the store does not hold that many records");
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

void BM_Engine_SortAndRefresh(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Stores stores(records);
    if (!takeAll(stores.fw, records)) {
        state.SkipWithError("the store does not hold that many records");
        return;
    }
    Framework& fw = stores.fw;
    for (auto _ : state) {
        fw.sortListByColumn(0);
        const int rows = fw.countItemsInCurrentGroup(engine::kStoreWorking);
        size_t bytes = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                bytes += fw.listCellText(engine::kStoreWorking, row, column, nullptr).size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// std::sort of the records by the first field, then every row's texts copied.
void BM_Base_SortAndCopy(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    std::vector<Record> all;
    for (int i = 0; i < records; ++i) {
        all.push_back(recordOf(i));
    }
    bool descending = false;
    for (auto _ : state) {
        descending = !descending;
        std::sort(all.begin(), all.end(), [&](const Record& a, const Record& b) {
            return descending ? lessNoCase(b.name, a.name) : lessNoCase(a.name, b.name);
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
    b->Arg(engine::kStoreCapacity)->Arg(10 * engine::kStoreCapacity)->Unit(benchmark::kMicrosecond);
    b->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Engine_TakeAll)->Apply(sizes);
BENCHMARK(BM_Base_CsvParse)->Apply(sizes);
BENCHMARK(BM_Engine_SortAndRefresh)->Apply(sizes);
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
    for (int records : {engine::kStoreCapacity, 10 * engine::kStoreCapacity}) {
        const std::string n = std::to_string(records);
        s.ratio(("import \"take all rows\", " + n + " records").c_str(), "BM_Engine_TakeAll/" + n,
                "BM_Base_CsvParse/" + n, 0);
        s.ratio(("sort a column and refresh, " + n + " records").c_str(),
                "BM_Engine_SortAndRefresh/" + n, "BM_Base_SortAndCopy/" + n, 0);
    }
    const int status = s.finish();
    benchmark::Shutdown();
    SemaphoreControlEnd();
    return status;
}
