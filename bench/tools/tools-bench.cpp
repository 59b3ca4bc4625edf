// Tools beside plain baselines, in one run: lock entry and leave against a std::mutex (one thread,
// and eight threads on one name), record-list appends and reads of the last record against a
// std::list behind a std::mutex (at 1,000 and 100,000 records, to show they do not grow with the
// list), how many lock names one process holds at once with the files it keeps open, an INI
// lookup against a hand-written line scan, and CSV fields against a hand-written field scanner.
// The run ends with a table of every ratio beside its goal; the exit code is 1 when a ratio
// misses its goal.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "platform/os/atomic-file.h"
#include "platform/os/locks.h"
#include "tools/tools.h"

namespace {

constexpr int kFillerBlocks = 5'000; // tracked blocks that occupy the lock table meanwhile
constexpr int kListRecords = 64;     // the messages of one engine request
constexpr int kIniKeys = 200;
constexpr size_t kCsvBytes = 1 << 20;
constexpr UINT kTries = 60;       // the tries the library's own callers use
constexpr int kContenders = 8;    // threads on one name
constexpr int kAppends = 100'000; // appends timed per repetition
constexpr int kSmallList = 1'000;
constexpr int kLargeList = 100'000;

std::filesystem::path g_folder;
std::string g_iniName = "bench.ini";
std::string g_lastKey;
std::vector<std::string> g_csvLines;

std::string lockName() {
    return "TOOLS_BENCH_" + std::to_string(::getpid());
}

// --- Lock entry and leave: one thread, and eight threads on one name -------------------------

std::atomic<int64_t> g_failedEntries{0};

void noteLongest(std::atomic<int64_t>& longest, int64_t ns) {
    int64_t seen = longest.load(std::memory_order_relaxed);
    while (ns > seen && !longest.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
}

// Enters and leaves the lock of name once per iteration.
void enterAndLeave(benchmark::State& state, const std::string& name) {
    SemaphoreCreate(name.c_str(), 0);
    int64_t failed = 0;
    for (auto _ : state) {
        if (SemaphoreEntry(name.c_str(), 0, kTries)) {
            SemaphoreLeave(name.c_str(), 0);
        } else {
            ++failed;
        }
    }
    g_failedEntries += failed;
}

// With threads, the time is the wall time per operation of all threads together.
void BM_Tools_SemaphoreEntryLeave(benchmark::State& state) {
    enterAndLeave(state, lockName());
}
BENCHMARK(BM_Tools_SemaphoreEntryLeave);
BENCHMARK(BM_Tools_SemaphoreEntryLeave)->Threads(kContenders)->UseRealTime();

void BM_Base_MutexLockUnlock(benchmark::State& state) {
    static std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_Base_MutexLockUnlock);
BENCHMARK(BM_Base_MutexLockUnlock)->Threads(kContenders)->UseRealTime();

// Eight threads, each on a lock name of its own, beside eight threads each on a std::mutex of
// its own: names that no other thread uses must not wait for one another.
void BM_Tools_SemaphoreOwnName(benchmark::State& state) {
    enterAndLeave(state, lockName() + "_OWN" + std::to_string(state.thread_index()));
}
BENCHMARK(BM_Tools_SemaphoreOwnName)->Threads(kContenders)->UseRealTime();

struct alignas(64) OwnMutex {
    std::mutex mutex;
};
OwnMutex g_ownMutexes[kContenders];

void BM_Base_MutexOwn(benchmark::State& state) {
    std::mutex& mutex = g_ownMutexes[state.thread_index()].mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_Base_MutexOwn)->Threads(kContenders)->UseRealTime();

// The same with every wait and hold timed (apart, since the clock reads cost as much as the
// lock), for Tools, for the lock layer alone and for std::mutex: a waiter that slept past a
// release would show as waits much longer than the holds and than the mutex's.
struct WaitStats {
    std::atomic<int64_t> longestWaitNs{0};
    std::atomic<int64_t> longestHoldNs{0};
    std::atomic<int64_t> over1ms{0};
    std::atomic<int64_t> over10ms{0};
};
WaitStats g_toolsWaits;
WaitStats g_baseWaits;
WaitStats g_platformWaits;

template <typename Take, typename Give>
void timeWaits(benchmark::State& state, WaitStats& stats, Take take, Give give) {
    using Clock = std::chrono::steady_clock;
    int64_t longestWait = 0;
    int64_t longestHold = 0;
    int64_t over1ms = 0;
    int64_t over10ms = 0;
    for (auto _ : state) {
        const Clock::time_point asked = Clock::now();
        const bool taken = take();
        const Clock::time_point got = Clock::now();
        if (taken) {
            give();
        } else {
            g_failedEntries += 1;
        }
        const int64_t wait = std::chrono::nanoseconds(got - asked).count();
        const int64_t hold = std::chrono::nanoseconds(Clock::now() - got).count();
        longestWait = std::max(longestWait, wait);
        longestHold = std::max(longestHold, hold);
        over1ms += wait >= 1'000'000 ? 1 : 0;
        over10ms += wait >= 10'000'000 ? 1 : 0;
    }
    noteLongest(stats.longestWaitNs, longestWait);
    noteLongest(stats.longestHoldNs, longestHold);
    stats.over1ms += over1ms;
    stats.over10ms += over10ms;
}

void BM_Tools_SemaphoreWaits(benchmark::State& state) {
    const std::string name = lockName();
    SemaphoreCreate(name.c_str(), 0);
    timeWaits(
        state, g_toolsWaits, [&] { return SemaphoreEntry(name.c_str(), 0, kTries) != 0; },
        [&] { SemaphoreLeave(name.c_str(), 0); });
}
BENCHMARK(BM_Tools_SemaphoreWaits)->Threads(kContenders)->UseRealTime();

// The lock layer alone, without the Tools table in front of it (the wait the tries add up to).
void BM_Platform_SemaphoreWaits(benchmark::State& state) {
    static auto semaphore = platform::os::NamedSemaphore::open(lockName() + "_P");
    timeWaits(
        state, g_platformWaits,
        [&] { return semaphore->wait(29'560) == platform::os::WaitResult::Acquired; },
        [&] { semaphore->release(); });
}
BENCHMARK(BM_Platform_SemaphoreWaits)->Threads(kContenders)->UseRealTime();

void BM_Base_MutexWaits(benchmark::State& state) {
    static std::mutex mutex;
    timeWaits(
        state, g_baseWaits,
        [&] {
            mutex.lock();
            return true;
        },
        [&] { mutex.unlock(); });
}
BENCHMARK(BM_Base_MutexWaits)->Threads(kContenders)->UseRealTime();

// --- Record lists -----------------------------------------------------------------------------

struct Message {
    int reserved;
    int code;
    void* data;
};

// The messages of one engine request, appended and drained.
void BM_Tools_RecordListAppendFetch(benchmark::State& state) {
    Message message = {0, 0x10000, nullptr};
    for (auto _ : state) {
        HEAPMNGR_HEAD* list = nullptr;
        for (int i = 0; i < kListRecords; ++i) {
            message.code = 0x10000 + i;
            AllocHeapAreaAndSetData(&list, &message, sizeof message);
        }
        Message out;
        while (list) {
            benchmark::DoNotOptimize(FetchAndFreeHeapData(&list, &out, sizeof out));
        }
    }
}
BENCHMARK(BM_Tools_RecordListAppendFetch);

using BaseList = std::list<std::vector<char>>;

void baseAppend(BaseList& list, std::mutex& mutex, const Message& message) {
    const char* bytes = reinterpret_cast<const char*>(&message);
    std::lock_guard<std::mutex> guard(mutex);
    list.emplace_back(bytes, bytes + sizeof message);
}

void BM_Base_ListAppendFetch(benchmark::State& state) {
    Message message = {0, 0x10000, nullptr};
    std::mutex mutex;
    for (auto _ : state) {
        BaseList list;
        for (int i = 0; i < kListRecords; ++i) {
            message.code = 0x10000 + i;
            baseAppend(list, mutex, message);
        }
        Message out;
        while (!list.empty()) {
            std::lock_guard<std::mutex> guard(mutex);
            std::memcpy(&out, list.front().data(), sizeof out);
            benchmark::DoNotOptimize(out);
            list.pop_front();
        }
    }
}
BENCHMARK(BM_Base_ListAppendFetch);

HEAPMNGR_HEAD* toolsListOf(int64_t records) {
    HEAPMNGR_HEAD* list = nullptr;
    Message message = {0, 0x10000, nullptr};
    for (int64_t i = 0; i < records; ++i) {
        message.code = static_cast<int>(i);
        AllocHeapAreaAndSetData(&list, &message, sizeof message);
    }
    return list;
}

// One append to a list of range(0) records.
void BM_Tools_RecordListAppend(benchmark::State& state) {
    HEAPMNGR_HEAD* list = toolsListOf(state.range(0));
    Message message = {0, 0x20000, nullptr};
    for (auto _ : state) {
        benchmark::DoNotOptimize(AllocHeapAreaAndSetData(&list, &message, sizeof message));
    }
    FreeHeapArea(&list);
}

// Both sizes, a fixed number of appends (the list grows by as many), the median of five.
void appendRuns(benchmark::internal::Benchmark* b) {
    b->Arg(kSmallList)->Arg(kLargeList)->Iterations(kAppends)->Repetitions(5);
    b->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Tools_RecordListAppend)->Apply(appendRuns);

BaseList baseListOf(int64_t records, std::mutex& mutex) {
    BaseList list;
    const Message message = {0, 0x10000, nullptr};
    for (int64_t i = 0; i < records; ++i) {
        baseAppend(list, mutex, message);
    }
    return list;
}

void BM_Base_ListAppend(benchmark::State& state) {
    std::mutex mutex;
    BaseList list = baseListOf(state.range(0), mutex);
    const Message message = {0, 0x10000, nullptr};
    for (auto _ : state) {
        baseAppend(list, mutex, message);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Base_ListAppend)->Apply(appendRuns);

// The last record of a list of range(0) records.
void BM_Tools_RecordListFetchLast(benchmark::State& state) {
    HEAPMNGR_HEAD* list = toolsListOf(state.range(0));
    Message out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FetchHeapLastData(&list, &out, sizeof out));
    }
    FreeHeapArea(&list);
}
BENCHMARK(BM_Tools_RecordListFetchLast)->Arg(kSmallList)->Arg(kLargeList);

void BM_Base_ListBack(benchmark::State& state) {
    std::mutex mutex;
    const BaseList list = baseListOf(state.range(0), mutex);
    Message out;
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(mutex);
        std::memcpy(&out, list.back().data(), sizeof out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Base_ListBack)->Arg(kSmallList)->Arg(kLargeList);

// --- Lock names held at once --------------------------------------------------------------------

struct NamesHeld {
    int64_t registered = 0; // caller names this run registered
    int64_t filesBefore = 0;
    int64_t filesAfter = 0;
    bool fileOpened = false;
    bool ran = false;
} g_names;

int64_t openFiles() {
    int64_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

// Registers caller names until the table is full, opens a file, and unregisters them again.
void BM_Tools_NamesHeld(benchmark::State& state) {
    const std::string stem = lockName() + "_N";
    for (auto _ : state) {
        g_names = NamesHeld{};
        g_names.ran = true;
        g_names.filesBefore = openFiles();
        for (;;) {
            const std::string name = stem + std::to_string(g_names.registered);
            if (!SemaphoreCreate(name.c_str(), 0)) {
                break;
            }
            ++g_names.registered;
        }
        g_names.filesAfter = openFiles();
        const std::string probe = (g_folder / "probe.txt").string();
        std::FILE* file = std::fopen(probe.c_str(), "w");
        g_names.fileOpened = file != nullptr;
        if (file) {
            std::fclose(file);
        }
        for (int64_t i = 0; i < g_names.registered; ++i) {
            SemaphoreRelease((stem + std::to_string(i)).c_str(), 0);
        }
    }
    state.counters["names"] = static_cast<double>(g_names.registered);
    state.counters["files_before"] = static_cast<double>(g_names.filesBefore);
    state.counters["files_after"] = static_cast<double>(g_names.filesAfter);
}
BENCHMARK(BM_Tools_NamesHeld)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- INI lookup -------------------------------------------------------------------------------

void BM_Tools_GetFileValueString(benchmark::State& state) {
    char out[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetFileValueString(g_iniName.c_str(), "Settings",
                                                    g_lastKey.c_str(), "", out, sizeof out));
    }
}
BENCHMARK(BM_Tools_GetFileValueString);

// Reads the file and walks its lines for "[Settings]" and then "key=".
void BM_Base_IniLineScan(benchmark::State& state) {
    const std::string path = (g_folder / g_iniName).string();
    const std::string wanted = g_lastKey + "=";
    char out[256];
    for (auto _ : state) {
        std::string text = platform::os::readWholeFile(path).value_or("");
        bool inside = false;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            std::string_view line(text.data() + pos,
                                  (end == std::string::npos ? text.size() : end) - pos);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (!line.empty() && line.front() == '[') {
                inside = line == "[Settings]";
            } else if (inside && line.substr(0, wanted.size()) == wanted) {
                std::string_view value = line.substr(wanted.size());
                std::memcpy(out, value.data(), std::min(value.size(), sizeof out - 1));
                out[std::min(value.size(), sizeof out - 1)] = '\0';
                break;
            }
            pos = end == std::string::npos ? text.size() : end + 1;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Base_IniLineScan);

// --- CSV fields -------------------------------------------------------------------------------

void BM_Tools_GetCSVOneItem(benchmark::State& state) {
    char out[512];
    for (auto _ : state) {
        size_t fields = 0;
        for (const std::string& line : g_csvLines) {
            for (const char* cursor = line.c_str(); cursor;) {
                cursor = GetCSVOneItem(cursor, out, sizeof out);
                ++fields;
            }
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kCsvBytes));
}
BENCHMARK(BM_Tools_GetCSVOneItem);

// The same quoting rules written out by hand.
void BM_Base_CsvFieldScan(benchmark::State& state) {
    std::string field;
    for (auto _ : state) {
        size_t fields = 0;
        for (const std::string& line : g_csvLines) {
            size_t pos = 0;
            for (;;) {
                field.clear();
                if (pos < line.size() && line[pos] == '"') {
                    ++pos;
                    while (pos < line.size()) {
                        if (line[pos] == '"') {
                            if (pos + 1 < line.size() && line[pos + 1] == '"') {
                                field += '"';
                                pos += 2;
                                continue;
                            }
                            ++pos;
                            break;
                        }
                        field += line[pos++];
                    }
                } else {
                    size_t comma = line.find(',', pos);
                    field.assign(line, pos,
                                 comma == std::string::npos ? std::string::npos : comma - pos);
                    pos = comma == std::string::npos ? line.size() : comma;
                }
                ++fields;
                if (pos >= line.size()) {
                    break;
                }
                ++pos; // the comma
            }
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kCsvBytes));
}
BENCHMARK(BM_Base_CsvFieldScan);

// --- Set-up and the summary -------------------------------------------------------------------

void prepare() {
    char pattern[] = "/tmp/tools-bench-XXXXXX";
    g_folder = ::mkdtemp(pattern);
    ::setenv("VERIRID_SUITE_DIR", g_folder.c_str(), 1);

    std::string ini = "// settings of the benchmark\r\n[Other]\r\nkey=1\r\n[Settings]\r\n";
    for (int i = 0; i < kIniKeys; ++i) {
        ini += "Key" + std::to_string(i) + "=default,value " + std::to_string(i) + "\r\n";
    }
    g_lastKey = "Key" + std::to_string(kIniKeys - 1);
    platform::os::writeFileAtomically(g_folder / g_iniName, ini);

    size_t total = 0;
    for (int row = 0; total < kCsvBytes; ++row) {
        std::string line = std::to_string(row) + ",\"Smith, John\",john" + std::to_string(row) +
                           "@example.com,\"say \"\"hi\"\"\",+81-3-0000-" +
                           std::to_string(row % 10000);
        total += line.size() + 2;
        g_csvLines.push_back(std::move(line));
    }

    // Fill the lock table so lookups run among thousands of registered names.
    for (int i = 0; i < kFillerBlocks; ++i) {
        GlobalAllocEx(GMEM_ZEROINIT, 16);
    }
}

int printSummary(const bench::SummaryReporter& r) {
    bench::Summary s(r, "Tools beside its baselines");
    s.ratio("entry + leave, one thread", "BM_Tools_SemaphoreEntryLeave", "BM_Base_MutexLockUnlock",
            4);
    s.ratio("8 threads, each on its own name", "BM_Tools_SemaphoreOwnName/threads:8",
            "BM_Base_MutexOwn/threads:8", 15);
    s.ratio("8 threads on one name, tries 60", "BM_Tools_SemaphoreEntryLeave/threads:8",
            "BM_Base_MutexLockUnlock/threads:8", 5);
    s.ratio("append to a list of 100,000", "BM_Tools_RecordListAppend/100000",
            "BM_Base_ListAppend/100000", 20);
    s.growth("  append: at 100,000 over at 1,000", "BM_Tools_RecordListAppend/1000",
             "BM_Tools_RecordListAppend/100000");
    s.ratio("fetch the last of 100,000", "BM_Tools_RecordListFetchLast/100000",
            "BM_Base_ListBack/100000", 10);
    s.growth("  fetch last: at 100,000 over at 1,000", "BM_Tools_RecordListFetchLast/1000",
             "BM_Tools_RecordListFetchLast/100000");
    s.ratio("append and drain 64 messages", "BM_Tools_RecordListAppendFetch",
            "BM_Base_ListAppendFetch", 0);
    s.ratio("INI lookup in a 200-key file", "BM_Tools_GetFileValueString", "BM_Base_IniLineScan",
            0);
    s.ratio("CSV fields of 1 MB", "BM_Tools_GetCSVOneItem", "BM_Base_CsvFieldScan", 0);

    auto waits = [&](const char* who, const char* run, const WaitStats& w) {
        const std::string key = std::string(run) + "/threads:" + std::to_string(kContenders);
        if (r.time(key) < 0) {
            return;
        }
        std::printf("8 threads, %-10s longest wait %9.1f us, longest hold %9.1f us, waits of 1 ms "
                    "or more %lld, of 10 ms or more %lld\n",
                    who, static_cast<double>(w.longestWaitNs.load()) / 1000.0,
                    static_cast<double>(w.longestHoldNs.load()) / 1000.0,
                    static_cast<long long>(w.over1ms.load()),
                    static_cast<long long>(w.over10ms.load()));
    };
    waits("Tools:", "BM_Tools_SemaphoreWaits", g_toolsWaits);
    waits("std::mutex:", "BM_Base_MutexWaits", g_baseWaits);
    waits("lock layer:", "BM_Platform_SemaphoreWaits", g_platformWaits);
    if (r.time("BM_Tools_SemaphoreEntryLeave") >= 0 ||
        r.time("BM_Tools_SemaphoreWaits/threads:8") >= 0) {
        std::printf("entries given up after 60 tries: %lld\n",
                    static_cast<long long>(g_failedEntries.load()));
        s.note(g_failedEntries.load() != 0);
    }
    if (g_names.ran) {
        // The table holds 102,400 names; the tracked blocks and a few locks of the library and
        // of the runs above held the rest.
        const int64_t heldBefore = 102'400 - g_names.registered;
        const bool full = heldBefore >= kFillerBlocks && heldBefore <= kFillerBlocks + 16;
        std::printf("lock names: %lld registered until the table was full (%lld slots held "
                    "before: %d tracked blocks and the library's locks); open files %lld before, "
                    "%lld after; a file opened then: %s\n",
                    static_cast<long long>(g_names.registered), static_cast<long long>(heldBefore),
                    kFillerBlocks, static_cast<long long>(g_names.filesBefore),
                    static_cast<long long>(g_names.filesAfter), g_names.fileOpened ? "yes" : "NO");
        s.note(!full || !g_names.fileOpened || g_names.filesAfter != g_names.filesBefore);
    }
    return s.finish();
}

} // namespace

int main(int argc, char** argv) {
    // Once a process has started a thread, its mutexes take the bus lock that a process without
    // threads skips; every program of the suite has threads, so the baselines run as there.
    std::thread([] {}).join();
    SemaphoreControlBegin();
    prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const int status = printSummary(reporter);
    benchmark::Shutdown();
    GlobalAreaLumpFree();
    SemaphoreControlEnd();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return status;
}
