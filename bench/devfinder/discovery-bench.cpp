// The end of a discovery beside a plain baseline, in one run: the time EndDiscovery takes after
// the last answer of a search that is still under way (the setup tool ends a discovery when its
// time is up), against stopping a plain thread that waits on a condition for its stop and
// joining it. The discovery runs in a suite folder of its own with
// the stand-in network library of the discovery tests, which reports one hit and then waits to
// be closed.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "devfinder/devfinder.h"
#include "platform/os/loader.h"
#include "porttest/temp-suite.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 50; // discoveries per repetition

struct Notice {
    std::mutex mutex;
    std::condition_variable changed;
    bool told = false;

    void tell() {
        std::lock_guard<std::mutex> guard(mutex);
        told = true;
        changed.notify_all();
    }
    void await() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return told; });
        told = false;
    }
} g_notice;

// The one hit is the last answer.
void onRecord(const DISCOVERY_RECORD* record, DWORD) {
    if (record) {
        g_notice.tell();
    }
}

PFN_DeviceDiscovery g_start = nullptr;
PFN_EndDiscovery g_end = nullptr;

// From the last answer to EndDiscovery's return.
void BM_Devfinder_EndAfterLastAnswer(benchmark::State& state) {
    static const char targets[] = "127.0.0.5\0";
    static const DWORD params[2] = {30'000, 0};
    for (auto _ : state) {
        if (!g_start(DISCOVERY_NETWORK_IP, onRecord, targets, 0, params)) {
            state.SkipWithError("DeviceDiscovery failed");
            return;
        }
        g_notice.await();
        const Clock::time_point asked = Clock::now();
        g_end();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - asked).count());
    }
}
BENCHMARK(BM_Devfinder_EndAfterLastAnswer)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// A thread that answers once and then waits on a condition for its stop, stopped and joined.
void BM_Base_StopWaitingThread(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        bool stop = false;
        std::thread worker([&] {
            g_notice.tell();
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop; });
        });
        g_notice.await();
        const Clock::time_point asked = Clock::now();
        {
            std::lock_guard<std::mutex> guard(mutex);
            stop = true;
            changed.notify_all();
        }
        worker.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - asked).count());
    }
}
BENCHMARK(BM_Base_StopWaitingThread)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::string settings = porttest::TempSuite::shippedSettings();
    settings = porttest::TempSuite::withSetting(settings, "DLLFileName", "MODULE_DISCVR_DLL",
                                                "FAKESEARCH.DLL");
    porttest::TempSuite suite(settings, {"fakesearch"});
    ::setenv("FAKE_SEARCH_HITS", "127.0.0.5,,Arvel MFP 4200,office,Veririd,0", 1);
    ::setenv("FAKE_SEARCH_MODE", "silent", 1);
    ::unsetenv("FAKE_SEARCH_LOG");
    platform::os::Module module("DEVFINDER.DLL");
    g_start = module.symbol<PFN_DeviceDiscovery>("DeviceDiscovery");
    g_end = module.symbol<PFN_EndDiscovery>("EndDiscovery");
    if (!g_start || !g_end) {
        std::fprintf(stderr, "discovery_bench: DEVFINDER.DLL did not load: %s\n",
                     platform::os::moduleLoadError().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::Summary s(reporter, "Discovery beside its baseline");
    s.ratio("EndDiscovery after the last answer", "BM_Devfinder_EndAfterLastAnswer",
            "BM_Base_StopWaitingThread", 4);
    const int status = s.finish();
    benchmark::Shutdown();
    return status;
}
