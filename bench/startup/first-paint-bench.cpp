// The first paint of every Qt program of the suite beside a Qt Widgets hello-world built the
// same way, in one run: each program is started as a whole, again and again, and timed from its
// start until the first frame of a window has been painted (told by a small Qt plugin the run
// loads into it, see first-paint-plugin.cpp, together with the processor time the program had
// used by then); then it is ended. The starts share one runtime folder on a memory file system,
// as the programs of a desktop session do, and each program is started once untimed first, so
// that no start pays for what only the first program of a session does (the lock table's
// mapping).
//
// The starts run in rounds: each round starts every program and the hello-world once, in an
// order shuffled anew. A program's ratio is the median over the rounds of its time over the
// hello-world's time of the same round, so that a machine that grows busier or quieter weighs on
// both sides of each ratio alike. The times shown beside it are the medians of all starts.
//
// Two sets of starts, all on a private X server of the run's own (Xvfb, no window manager: a
// window is mapped as soon as it is shown), in suite folders of links to the built suite (its INI
// files copied):
// - without a device: no device answers before the first window. The setup tool has nothing to
//   search; the device manager starts without an engine; the colour tool is started as the setup
//   tool starts it towards an address where a connection is refused at once, and shows that it
//   cannot reach the device; the menu-setting program finds no printer in the spooler and says
//   so in its first window.
// - with a device: the device simulator answers on a loopback address, behind a relay of this
//   program that keeps the time of each connection. The setup tool searches that address (after
//   its first frame); the device manager starts with the e-mail address-book engine for the
//   device; the colour tool and the menu-setting program start for it. The time of the device
//   exchanges before the first paint (the union of the connections' times) is shown apart, and
//   the wall time to the first paint without it.
//
// The goals are on the wall time a start without a device takes to its first paint, what the user
// waits for, and on its processor time beside it (on a shared machine the wall time also holds
// the waits for a processor, which fall on each start unevenly; the ratio of each round weighs
// them on both sides). The starts with a device are shown beside the same baseline without goals:
// their processor time also holds what the device exchanges need loaded (the spooler's client
// library, the device library and its port libraries).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/xvfb-fixture.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kPaintTimeoutMs = 30'000; // the most one start may take to paint
constexpr int kRounds = 60;             // starts of each program

int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Accepts the connections of the programs on a device's address and port 9100 and relays each
// to the device simulator, keeping when each began and ended.
class Relay {
public:
    // Listens on address:9100; false when that cannot be had.
    bool listen(const std::string& address) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(9100);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (m_listener < 0 || ::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(m_listener, 16) != 0) {
            if (m_listener >= 0) {
                ::close(m_listener);
            }
            m_listener = -1;
            return false;
        }
        m_address = address;
        return true;
    }

    // Relays to the simulator on the same address at port.
    void start(uint16_t port) {
        m_target = port;
        [[maybe_unused]] const int piped = ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK);
        m_thread = std::thread([this] { run(); });
    }

    ~Relay() {
        if (m_thread.joinable()) {
            m_stop = true;
            [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
            m_thread.join();
            ::close(m_wake[0]);
            ::close(m_wake[1]);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    // The time within [from, to] during which at least one connection was open.
    int64_t busyNs(int64_t from, int64_t to) const {
        std::vector<std::pair<int64_t, int64_t>> spans;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [begin, end] : m_spans) {
                const int64_t b = std::max(begin, from);
                const int64_t e = std::min(end < 0 ? to : end, to);
                if (b < e) {
                    spans.emplace_back(b, e);
                }
            }
        }
        std::sort(spans.begin(), spans.end());
        int64_t total = 0;
        int64_t reached = from;
        for (const auto& [b, e] : spans) {
            if (e > reached) {
                total += e - std::max(b, reached);
                reached = e;
            }
        }
        return total;
    }

private:
    struct Pair {
        int program = -1;
        int device = -1;
        size_t span = 0;
        bool deviceDone = false;
    };

    static bool sendAll(int fd, const char* data, ssize_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    void accept() {
        const int program = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (program < 0) {
            return;
        }
        const int64_t begun = monotonicNs();
        const int device = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(m_target);
        ::inet_pton(AF_INET, m_address.c_str(), &at.sin_addr);
        if (device < 0 || ::connect(device, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            ::close(program);
            if (device >= 0) {
                ::close(device);
            }
            return;
        }
        std::lock_guard lock(m_mutex);
        m_spans.emplace_back(begun, -1);
        m_pairs.push_back({program, device, m_spans.size() - 1, false});
    }

    void end(Pair& pair) {
        {
            std::lock_guard lock(m_mutex);
            m_spans[pair.span].second = monotonicNs();
        }
        ::close(pair.program);
        ::close(pair.device);
        pair.program = -1;
    }

    void run() {
        char buffer[65536];
        while (!m_stop) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Pair& pair : m_pairs) {
                fds.push_back({pair.program, POLLIN, 0});
                fds.push_back({pair.deviceDone ? -1 : pair.device, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) <= 0) {
                continue;
            }
            if (fds[1].revents & POLLIN) {
                accept();
            }
            for (size_t i = 0; i < m_pairs.size() && 2 + 2 * i < fds.size(); ++i) {
                Pair& pair = m_pairs[i];
                if (fds[3 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(pair.device, buffer, sizeof buffer, 0);
                    if (n <= 0 || !sendAll(pair.program, buffer, n)) {
                        // The device is done: the program reads to the end of its reply.
                        pair.deviceDone = true;
                        ::shutdown(pair.program, SHUT_WR);
                    }
                }
                if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(pair.program, buffer, sizeof buffer, 0);
                    if (n <= 0 || !sendAll(pair.device, buffer, n)) {
                        end(pair); // the program closed its connection: the exchange is over
                    }
                }
            }
            m_pairs.erase(std::remove_if(m_pairs.begin(), m_pairs.end(),
                                         [](const Pair& p) { return p.program < 0; }),
                          m_pairs.end());
        }
        for (Pair& pair : m_pairs) {
            end(pair);
        }
    }

    int m_listener = -1;
    std::string m_address;
    uint16_t m_target = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<Pair> m_pairs; // the relay thread's own
    mutable std::mutex m_mutex;
    std::vector<std::pair<int64_t, int64_t>> m_spans; // begin, end (-1 while open)
};

// A simulated device on a loopback address of its own, reached through a relay.
struct Device {
    std::string address;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<testsupport::Devsim> devsim;

    explicit Device(const std::string& stateJson) {
        for (int attempt = 0; attempt < 20 && !devsim; ++attempt) {
            auto candidate = std::make_unique<Relay>();
            const std::string at = testsupport::uniqueLoopbackAddress();
            if (!candidate->listen(at)) {
                continue;
            }
            testsupport::DevsimOptions options;
            options.stateJson = stateJson;
            options.address = at;
            options.port = 0;
            devsim = std::make_unique<testsupport::Devsim>(options);
            candidate->start(devsim->port());
            relay = std::move(candidate);
            address = at;
        }
        if (!devsim) {
            throw std::runtime_error("no loopback address with port 9100 free for the device");
        }
    }
};

fs::path g_plugins; // the folder holding generic/<the first-paint plugin>
fs::path g_helloWorld;
fs::path g_scratch;    // the suite and configuration folders of the starts
fs::path g_runtime;    // their runtime folder, on a memory file system as a session's is
std::string g_display; // the X server's display

struct Start {
    int64_t wallNs = -1;  // from the start to the first paint; -1 when nothing was painted in time
    int64_t cpuNs = 0;    // the processor time the program had used by then, all its threads
    int64_t deviceNs = 0; // the time of the device exchanges meanwhile
};

// What one benchmark starts: a program of a suite folder with its arguments, and the device its
// exchanges are timed at (or none).
struct Run {
    std::string name;
    fs::path program;
    std::vector<std::string> arguments;
    fs::path suite;
    const Device* device = nullptr;
};

// Starts the run's program and times it to its first paint. The program is ended then.
Start timeFirstPaint(const Run& run) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool own = false;
        for (const char* name : {"XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "VERIRID_SUITE_DIR=",
                                 "QT_QPA_PLATFORM=", "QT_PLUGIN_PATH=", "QT_QPA_GENERIC_PLUGINS=",
                                 "FIRST_PAINT_FD=", "DISPLAY=", "WAYLAND_DISPLAY="}) {
            own = own || entry.rfind(name, 0) == 0;
        }
        if (!own) {
            env.push_back(entry);
        }
    }
    env.push_back("XDG_RUNTIME_DIR=" + g_runtime.string());
    env.push_back("XDG_CONFIG_HOME=" + (g_scratch / "config").string());
    if (!run.suite.empty()) {
        env.push_back("VERIRID_SUITE_DIR=" + run.suite.string());
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + g_display);
    env.push_back("QT_PLUGIN_PATH=" + g_plugins.string());
    env.push_back("QT_QPA_GENERIC_PLUGINS=firstpaint");
    env.push_back("FIRST_PAINT_FD=3");
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args{run.program.string()};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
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
    Start result;
    if (spawned == 0) {
        int64_t painted[2] = {-1, 0};
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, kPaintTimeoutMs) != 1 ||
            ::read(fds[0], painted, sizeof painted) != sizeof painted) {
            painted[0] = -1;
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (painted[0] >= 0) {
            result.wallNs = painted[0] - start;
            result.cpuNs = painted[1];
            result.deviceNs = run.device ? run.device->relay->busyNs(start, painted[0]) : 0;
        }
    }
    ::close(fds[0]);
    return result;
}

// The median of values; -1 for none.
double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One figure of a start.
using Figure = double (*)(const Start&);
double wallOf(const Start& s) {
    return double(s.wallNs);
}
double cpuOf(const Start& s) {
    return double(s.cpuNs);
}
double deviceOf(const Start& s) {
    return double(s.deviceNs);
}
double ownWallOf(const Start& s) {
    return double(s.wallNs - s.deviceNs);
}

// The starts of one run, by round (wallNs -1 where it painted nothing).
using Starts = std::vector<Start>;

std::vector<double> figures(const Starts& starts, Figure figure) {
    std::vector<double> values;
    for (const Start& s : starts) {
        if (s.wallNs >= 0) {
            values.push_back(figure(s));
        }
    }
    return values;
}

// Reports the medians of a run's starts as one benchmark run.
void reportStarts(benchmark::State& state, const Starts* starts, bool device) {
    for (auto _ : state) {
        state.SetIterationTime(median(figures(*starts, wallOf)) / 1e9);
    }
    state.counters["cpu_ns"] = median(figures(*starts, cpuOf));
    state.counters["starts"] = double(figures(*starts, wallOf).size());
    if (device) {
        state.counters["device_ns"] = median(figures(*starts, deviceOf));
        state.counters["own_wall_ns"] = median(figures(*starts, ownWallOf));
    }
}

// A row of the closing table: the medians of the program's and the baseline's figure, and the
// median over the rounds of their ratio in each round (of, with a base null, the median of the
// figure over the program's own wall time to its first paint).
void row(bench::Summary& summary, const std::string& what, const Starts& run, Figure figure,
         const Starts* base, Figure baseFigure, double goal) {
    std::vector<double> ratios;
    for (size_t r = 0; r < run.size(); ++r) {
        const Start& s = run[r];
        const Start& b = base ? (*base)[r] : s;
        const double denominator = base ? baseFigure(b) : wallOf(s);
        if (s.wallNs >= 0 && b.wallNs >= 0 && denominator > 0) {
            ratios.push_back(figure(s) / denominator);
        }
    }
    const double ratio = median(ratios);
    const double measured = median(figures(run, figure));
    const double baseline =
        base ? median(figures(*base, baseFigure)) : median(figures(run, wallOf));
    if (ratio < 0) {
        std::printf("%-48s %15s\n", what.c_str(), "no window");
        summary.note(true);
        return;
    }
    const bool met = goal <= 0 || ratio <= goal;
    summary.note(!met);
    char goalText[32] = "-";
    if (goal > 0) {
        std::snprintf(goalText, sizeof goalText, "<= %gx", goal);
    }
    std::printf("%-48s %15s %15s %9.2fx  %-10s %s\n", what.c_str(),
                bench::Summary::shown(measured).c_str(), bench::Summary::shown(baseline).c_str(),
                ratio, goalText, goal > 0 ? (met ? "met" : "MISSED") : "");
}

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

// A suite folder of links to the built suite, its INI files copied; the setup tool searches the
// addresses given (none: nothing).
fs::path makeSuite(const fs::path& built, const fs::path& at, const std::string& addresses) {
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
    text = withValue(text, "DiscoveryIPAddress", addresses);
    text = withValue(text, "LocalSubnet", "0");
    text = withValue(text, "USB", "0");
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << text;
    return at;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const kPrograms[] = {"Brisolt", "Corvane", "Tintora", "Velmora"};

} // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    g_helloWorld = self / "hello_world";
    g_plugins = self / "plugins";
    char pattern[] = "/tmp/first-paint-bench-XXXXXX";
    g_scratch = ::mkdtemp(pattern);
    char runtimePattern[] = "/dev/shm/first-paint-bench-XXXXXX";
    const char* runtime = ::mkdtemp(runtimePattern);
    g_runtime = runtime ? fs::path(runtime) : g_scratch / "runtime";
    fs::create_directories(g_runtime);
    fs::permissions(g_runtime, fs::perms::owner_all, fs::perm_options::replace);

    const testsupport::Xvfb server;
    if (!server.running()) {
        std::fprintf(stderr, "startup_bench: no X server: %s\n", server.why().c_str());
        return 1;
    }
    g_display = server.display();

    // The devices: the sample office device, and the menu-setting program's model.
    const Device office(readText(DEVSIM_SAMPLE_STATE));
    const Device emmert(readText(VELMORA_DEVICE_STATE));
    const fs::path suite = makeSuite(SUITE_DIR, g_scratch / "suite", "");
    const fs::path searching = makeSuite(SUITE_DIR, g_scratch / "searching", office.address);

    std::vector<Run> runs;
    runs.push_back({"Base_HelloWorld", g_helloWorld, {}, {}, nullptr});
    runs.push_back({"Brisolt", suite / "Brisolt", {}, suite, nullptr});
    runs.push_back({"Corvane", suite / "Corvane", {}, suite, nullptr});
    runs.push_back({"Tintora", suite / "Tintora", {"Arvel MFP 4200,127.0.0.1"}, suite, nullptr});
    runs.push_back({"Velmora", suite / "Velmora", {}, suite, nullptr});
    runs.push_back({"Brisolt_Device", searching / "Brisolt", {}, searching, &office});
    runs.push_back({"Corvane_Device",
                    suite / "Corvane",
                    {"Arvel MFP 4200," + office.address + ",MainProc_Jessent.dll"},
                    suite,
                    &office});
    runs.push_back({"Tintora_Device",
                    suite / "Tintora",
                    {"Arvel MFP 4200," + office.address},
                    suite,
                    &office});
    runs.push_back(
        {"Velmora_Device", suite / "Velmora", {"Emmert,IP_" + emmert.address}, suite, &emmert});

    // Only the runs the benchmark filter names are timed (the baseline always).
    std::regex filter(".*");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_filter=", 0) == 0) {
            filter = std::regex(arg.substr(std::strlen("--benchmark_filter=")));
        }
    }
    std::vector<size_t> timed;
    for (size_t i = 0; i < runs.size(); ++i) {
        // The name Google Benchmark gives the run's report below.
        const std::string reported = "BM_Start_" + runs[i].name + "/iterations:1/manual_time";
        if (i == 0 || std::regex_search(reported, filter)) {
            timed.push_back(i);
        }
    }

    // The untimed first starts (the first sets the session's lock table up), then the rounds.
    for (size_t i : timed) {
        if (timeFirstPaint(runs[i]).wallNs < 0) {
            std::fprintf(stderr, "startup_bench: %s painted no window\n", runs[i].name.c_str());
        }
    }
    std::vector<Starts> starts(runs.size(), Starts(kRounds));
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < kRounds; ++round) {
        std::vector<size_t> order = timed;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i : order) {
            starts[i][round] = timeFirstPaint(runs[i]);
        }
    }
    for (size_t i : timed) {
        const std::string name = (i == 0 ? "BM_" : "BM_Start_") + runs[i].name;
        benchmark::RegisterBenchmark(name.c_str(), reportStarts, &starts[i],
                                     runs[i].device != nullptr)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::Summary s(reporter, "First paint of each program beside a Qt Widgets hello-world");
    const Starts& base = starts[0];
    for (bool withDevice : {false, true}) {
        for (size_t i : timed) {
            const Run& run = runs[i];
            if (i == 0 || (run.device != nullptr) != withDevice) {
                continue;
            }
            const std::string program = run.name.substr(0, run.name.find('_'));
            if (!withDevice) {
                row(s, program + ": wall time to first paint", starts[i], wallOf, &base, wallOf,
                    1.5);
                row(s, program + ": processor time to first paint", starts[i], cpuOf, &base, cpuOf,
                    1.5);
                continue;
            }
            const std::string with = program + " with a device: ";
            row(s, with + "processor time", starts[i], cpuOf, &base, cpuOf, 0);
            row(s, with + "wall time", starts[i], wallOf, &base, wallOf, 0);
            row(s, with + "wall, exchanges apart", starts[i], ownWallOf, &base, wallOf, 0);
            // The device exchanges before the first paint, as a share of the wall time to it.
            row(s, with + "exchanges", starts[i], deviceOf, nullptr, nullptr, 0);
        }
    }
    const int status = s.finish();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
    fs::remove_all(g_runtime, ec);
    return status;
}
