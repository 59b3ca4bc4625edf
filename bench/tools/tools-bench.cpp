// Tools beside plain baselines: lock entry and leave against a std::mutex, a record-list append
// and drain against a std::list, an INI lookup in a 200-key file against a hand-written line
// scan, and CSV field extraction over 1 MB of text against a hand-written field scanner. The run
// ends with one line per pair giving the ratio of Tools' time to the baseline's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/os/atomic-file.h"
#include "tools/tools.h"

namespace {

constexpr int kFillerBlocks = 5'000; // tracked blocks that occupy the lock table meanwhile
constexpr int kListRecords = 64;     // the messages of one engine request
constexpr int kIniKeys = 200;
constexpr size_t kCsvBytes = 1 << 20;

std::filesystem::path g_folder;
std::string g_iniName = "bench.ini";
std::string g_lastKey;
std::vector<std::string> g_csvLines;

std::string lockName() {
    return "TOOLS_BENCH_" + std::to_string(::getpid());
}

// --- Lock entry and leave -------------------------------------------------------------------

void BM_Tools_SemaphoreEntryLeave(benchmark::State& state) {
    const std::string name = lockName();
    SemaphoreCreate(name.c_str(), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SemaphoreEntry(name.c_str(), 0, 60));
        SemaphoreLeave(name.c_str(), 0);
    }
}
BENCHMARK(BM_Tools_SemaphoreEntryLeave);

void BM_Base_MutexLockUnlock(benchmark::State& state) {
    static std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_Base_MutexLockUnlock);

// --- Record list append and fetch -----------------------------------------------------------

struct Message {
    int reserved;
    int code;
    void* data;
};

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

void BM_Base_ListAppendFetch(benchmark::State& state) {
    Message message = {0, 0x10000, nullptr};
    for (auto _ : state) {
        std::list<std::vector<char>> list;
        for (int i = 0; i < kListRecords; ++i) {
            message.code = 0x10000 + i;
            const char* bytes = reinterpret_cast<const char*>(&message);
            list.emplace_back(bytes, bytes + sizeof message);
        }
        Message out;
        while (!list.empty()) {
            std::memcpy(&out, list.front().data(), sizeof out);
            benchmark::DoNotOptimize(out);
            list.pop_front();
        }
    }
}
BENCHMARK(BM_Base_ListAppendFetch);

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

// --- Set-up and the ratio summary ---------------------------------------------------------------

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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_Tools_SemaphoreEntryLeave", "BM_Base_MutexLockUnlock"},
            {"BM_Tools_RecordListAppendFetch", "BM_Base_ListAppendFetch"},
            {"BM_Tools_GetFileValueString", "BM_Base_IniLineScan"},
            {"BM_Tools_GetCSVOneItem", "BM_Base_CsvFieldScan"},
        };
        std::printf("\nRatio of Tools to its baseline (time per iteration):\n");
        for (const auto& [tools, base] : pairs) {
            auto t = m_times.find(tools);
            auto b = m_times.find(base);
            if (t == m_times.end() || b == m_times.end() || b->second <= 0) {
                continue;
            }
            std::printf("ratio %-32s / %-26s = %8.2f\n", tools, base, t->second / b->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    SemaphoreControlBegin();
    prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    GlobalAreaLumpFree();
    SemaphoreControlEnd();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return 0;
}
