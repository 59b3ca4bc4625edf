// The first paint of every Qt program of the suite beside a Qt Widgets hello-world built the
// same way, in one run: each program is started as a whole, again and again, and timed from its
// start to the first paint of a window (told by a small Qt plugin the run loads into it, see
// first-paint-plugin.cpp); then it is ended. The starts share one runtime folder on a memory file
// system, as the programs of a desktop session do, and each program is started once untimed
// first, so that no start pays for what only the first program of a session does (the lock
// table's mapping). The repetitions of all programs run shuffled among each other.
//
// All run offscreen in one suite folder of links to the built suite (its INI files copied) where
// no device exchange stands before the first window: the setup tool has nothing to search (its
// device exchanges come after its window in any case), the colour tool is started as the setup
// tool starts it towards an address where a connection is refused at once, and the menu-setting
// program finds no printer in the spooler and says so in its first window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench-summary.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 10;               // starts per repetition
constexpr int kPaintTimeoutMs = 30'000; // the most one start may take to paint

fs::path g_suite;   // the run's suite folder
fs::path g_plugins; // the folder holding generic/<the first-paint plugin>
fs::path g_helloWorld;
fs::path g_scratch; // the suite and configuration folders of the starts
fs::path g_runtime; // their runtime folder, on a memory file system as a session's is

int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

struct Start {
    int64_t wallNs = -1; // from the start to the first paint; -1 when nothing was painted in time
    int64_t cpuNs = 0;   // the processor time the program used meanwhile, all its threads
};

// Starts program with arguments and times it to its first paint. The program is ended then.
Start timeFirstPaint(const fs::path& program, const std::vector<std::string>& arguments) {
    const fs::path& runtime = g_runtime;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        for (const char* own : {"XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "VERIRID_SUITE_DIR=",
                                "QT_QPA_PLATFORM=", "QT_PLUGIN_PATH=", "QT_QPA_GENERIC_PLUGINS=",
                                "FIRST_PAINT_FD=", "DISPLAY=", "WAYLAND_DISPLAY="}) {
            if (entry.rfind(own, 0) == 0) {
                goto skip;
            }
        }
        env.push_back(entry);
    skip:;
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("XDG_CONFIG_HOME=" + (g_scratch / "config").string());
    env.push_back("VERIRID_SUITE_DIR=" + g_suite.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QT_PLUGIN_PATH=" + g_plugins.string());
    env.push_back("QT_QPA_GENERIC_PLUGINS=firstpaint");
    env.push_back("FIRST_PAINT_FD=3");
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int64_t start = monotonicNs();
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    int64_t painted = -1;
    Start result;
    if (spawned == 0) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, kPaintTimeoutMs) == 1 &&
            ::read(fds[0], &painted, sizeof painted) != sizeof painted) {
            painted = -1;
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        auto ns = [](const timeval& t) {
            return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_usec * 1000;
        };
        result.cpuNs = ns(usage.ru_utime) + ns(usage.ru_stime);
    }
    ::close(fds[0]);
    result.wallNs = painted < 0 ? -1 : painted - start;
    return result;
}

void timeStarts(benchmark::State& state, const fs::path& program,
                const std::vector<std::string>& arguments) {
    double cpuNs = 0;
    for (auto _ : state) {
        const Start start = timeFirstPaint(program, arguments);
        if (start.wallNs < 0) {
            state.SkipWithError("no window was painted");
            return;
        }
        state.SetIterationTime(static_cast<double>(start.wallNs) / 1e9);
        cpuNs += static_cast<double>(start.cpuNs);
    }
    state.counters["cpu_ns"] = benchmark::Counter(cpuNs, benchmark::Counter::kAvgIterations);
}

struct Program {
    const char* name;
    std::vector<std::string> arguments;
};
const Program kPrograms[] = {
    {"Brisolt", {}},
    {"Corvane", {}},
    {"Tintora", {"Arvel MFP 4200,127.0.0.1"}},
    {"Velmora", {}},
};

void BM_Base_HelloWorld(benchmark::State& state) {
    timeStarts(state, g_helloWorld, {});
}
void BM_Start_Brisolt(benchmark::State& state) {
    timeStarts(state, g_suite / kPrograms[0].name, kPrograms[0].arguments);
}
void BM_Start_Corvane(benchmark::State& state) {
    timeStarts(state, g_suite / kPrograms[1].name, kPrograms[1].arguments);
}
void BM_Start_Tintora(benchmark::State& state) {
    timeStarts(state, g_suite / kPrograms[2].name, kPrograms[2].arguments);
}
void BM_Start_Velmora(benchmark::State& state) {
    timeStarts(state, g_suite / kPrograms[3].name, kPrograms[3].arguments);
}

void startRuns(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(kRuns)->Repetitions(9)->ReportAggregatesOnly(true);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Base_HelloWorld)->Apply(startRuns);
BENCHMARK(BM_Start_Brisolt)->Apply(startRuns);
BENCHMARK(BM_Start_Corvane)->Apply(startRuns);
BENCHMARK(BM_Start_Tintora)->Apply(startRuns);
BENCHMARK(BM_Start_Velmora)->Apply(startRuns);

// The text with the value of key (at the start of a line) replaced.
std::string withValue(std::string text, const std::string& key, const std::string& value) {
    const std::string line = "\n" + key + "=";
    const size_t at = text.find(line);
    if (at != std::string::npos) {
        const size_t from = at + line.size();
        text.replace(from, text.find_first_of("\r\n", from) - from, value);
    }
    return text;
}

// A suite folder of links to the built suite, its INI files copied; the setup tool's settings
// have nothing to search.
fs::path makeSuite(const fs::path& built, const fs::path& at) {
    fs::create_directories(at);
    for (const auto& entry : fs::directory_iterator(built)) {
        const std::string ext = entry.path().extension().string();
        const fs::path target = at / entry.path().filename();
        if (ext == ".ini" || ext == ".INI") {
            fs::copy_file(entry.path(), target);
        } else {
            fs::create_symlink(entry.path(), target);
        }
    }
    const fs::path settings = at / "Brisolt.ini";
    std::ifstream in(settings, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    text = withValue(text, "DiscoveryIPAddress", "");
    text = withValue(text, "LocalSubnet", "0");
    text = withValue(text, "USB", "0");
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << text;
    return at;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    g_helloWorld = self / "hello_world";
    g_plugins = self / "plugins";
    char pattern[] = "/tmp/first-paint-bench-XXXXXX";
    g_scratch = ::mkdtemp(pattern);
    g_suite = makeSuite(SUITE_DIR, g_scratch / "suite");
    char runtimePattern[] = "/dev/shm/first-paint-bench-XXXXXX";
    const char* runtime = ::mkdtemp(runtimePattern);
    g_runtime = runtime ? fs::path(runtime) : g_scratch / "runtime";
    fs::create_directories(g_runtime);
    fs::permissions(g_runtime, fs::perms::owner_all, fs::perm_options::replace);
    // The untimed first starts (the first sets the session's lock table up).
    timeFirstPaint(g_helloWorld, {});
    for (const Program& program : kPrograms) {
        if (timeFirstPaint(g_suite / program.name, program.arguments).wallNs < 0) {
            std::fprintf(stderr, "startup_bench: %s painted no window\n", program.name);
        }
    }
    // The repetitions of all programs and of the baseline run in a shuffled order, so that a
    // machine that grows busier or quieter meanwhile weighs on all of them alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::Summary s(reporter, "First paint of each program beside a Qt Widgets hello-world");
    // The goal is on the processor time a start takes to its first paint: on a shared machine
    // the wall time also holds the waits for a processor, which fall on each start unevenly. The
    // wall time is shown beside it (a start that slept or waited would show there).
    for (const char* program : {"Brisolt", "Corvane", "Tintora", "Velmora"}) {
        const std::string run = std::string("BM_Start_") + program;
        const std::string cpu = std::string(program) + ": processor time to first paint";
        s.ratio(cpu.c_str(), run + "@cpu_ns", "BM_Base_HelloWorld@cpu_ns", 1.5);
        const std::string wall = std::string(program) + ": wall time to first paint";
        s.ratio(wall.c_str(), run, "BM_Base_HelloWorld", 0);
    }
    const int status = s.finish();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
    fs::remove_all(g_runtime, ec);
    return status;
}
