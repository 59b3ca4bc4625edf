// The discovery library beside plain baselines, in one run:
// - the end of a search: the time EndDiscovery takes after the last answer of a search that is
//   still under way (the setup tool ends a discovery when its time is up), against stopping a
//   plain thread that waits on a condition for its stop and joining it. It runs with the
//   stand-in network library of the discovery tests, which reports one hit and then waits to be
//   closed;
// - a whole search: from DeviceDiscovery to its end callback, through the suite's network
//   library, for 1 and 16 devices (a private SNMP agent each on a loopback address of its own,
//   one UDP port for all, as real devices have), against a one-socket fan-out of the same
//   queries written by hand: the device ID and the system description of every device, then
//   its interface address, each answer awaited. A search starts two threads (the discovery's
//   and the network library's); on a machine whose processors are all busy a new thread waits
//   for one a whole time slice (milliseconds), where a woken thread runs at once, so the same
//   search takes ten times as long there. The run measures that wait beside each search and
//   states it when it is what keeps a search from its goal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench-summary.h"
#include "devfinder/devfinder.h"
#include "platform/os/loader.h"
#include "porttest/temp-suite.h"
#include "testsupport/peer-process.h"
#include "testsupport/snmpd-fixture.h"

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

// ---- A whole search ----------------------------------------------------------------------

constexpr int kFewDevices = 1;
constexpr int kManyDevices = 16;

// The agents of the search runs, and the end of the search of the moment.
std::vector<std::unique_ptr<testsupport::Snmpd>> g_agents;
uint16_t g_agentPort = 0;
PFN_DeviceDiscovery g_searchStart = nullptr;
PFN_EndDiscovery g_searchEnd = nullptr;

struct SearchEnd {
    std::mutex mutex;
    std::condition_variable changed;
    int hits = 0;
    bool ended = false;
} g_search;

void onSearchRecord(const DISCOVERY_RECORD* record, DWORD) {
    std::lock_guard<std::mutex> guard(g_search.mutex);
    if (record) {
        ++g_search.hits;
    } else {
        g_search.ended = true;
        g_search.changed.notify_all();
    }
}

std::string targetsOf(int devices) {
    std::string targets;
    for (int i = 0; i < devices; ++i) {
        targets += g_agents[static_cast<size_t>(i)]->address() + '\0';
    }
    return targets + '\0';
}

// How long a new thread waits before it runs: from its creation to its first statement.
double threadStartNs() {
    const Clock::time_point created = Clock::now();
    Clock::time_point running;
    std::thread([&] { running = Clock::now(); }).join();
    return std::chrono::duration<double, std::nano>(running - created).count();
}

// From DeviceDiscovery to the end callback, every device found; EndDiscovery is not timed.
// Beside each search (untimed), the start of a plain thread: a search starts two threads of its
// own (the discovery's and the network library's), which a loaded machine keeps waiting for a
// processor longer than it keeps a woken one.
void BM_Devfinder_EndCallback(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    const std::string targets = targetsOf(devices);
    static const DWORD params[2] = {30'000, 0};
    double threadStarts = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(g_search.mutex);
            g_search.hits = 0;
            g_search.ended = false;
        }
        const Clock::time_point start = Clock::now();
        if (!g_searchStart(DISCOVERY_NETWORK_IP, onSearchRecord, targets.c_str(), 0, params)) {
            state.SkipWithError("DeviceDiscovery failed");
            return;
        }
        std::unique_lock<std::mutex> lock(g_search.mutex);
        if (!g_search.changed.wait_for(lock, std::chrono::seconds(30),
                                       [] { return g_search.ended; })) {
            state.SkipWithError("no end callback");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const int hits = g_search.hits;
        lock.unlock();
        g_searchEnd();
        if (hits != devices) {
            state.SkipWithError("not every device was found");
            return;
        }
        threadStarts += threadStartNs();
    }
    state.counters["thread_start_ns"] =
        benchmark::Counter(threadStarts, benchmark::Counter::kAvgIterations);
}

// An SNMPv1 get of one object: BER by hand.
std::string berLength(size_t n) {
    return n < 128 ? std::string(1, static_cast<char>(n))
                   : std::string{static_cast<char>(0x81), static_cast<char>(n)};
}

std::string ber(unsigned char tag, const std::string& content) {
    return std::string(1, static_cast<char>(tag)) + berLength(content.size()) + content;
}

std::string berInteger(uint32_t value) {
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    if (static_cast<unsigned char>(bytes[0]) & 0x80) {
        bytes.insert(bytes.begin(), '\0');
    }
    return ber(0x02, bytes);
}

std::string berOid(const std::string& dotted) {
    std::vector<uint32_t> arcs;
    for (size_t pos = 0; pos < dotted.size();) {
        size_t dot = dotted.find('.', pos);
        arcs.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(pos, dot - pos))));
        pos = dot == std::string::npos ? dotted.size() : dot + 1;
    }
    std::string bytes(1, static_cast<char>(arcs[0] * 40 + arcs[1]));
    for (size_t i = 2; i < arcs.size(); ++i) {
        std::string arc(1, static_cast<char>(arcs[i] & 0x7F));
        for (uint32_t v = arcs[i] >> 7; v != 0; v >>= 7) {
            arc.insert(arc.begin(), static_cast<char>(0x80 | (v & 0x7F)));
        }
        bytes += arc;
    }
    return ber(0x06, bytes);
}

std::string snmpGet(uint32_t requestId, const std::string& oid) {
    const std::string binding = ber(0x30, berOid(oid) + std::string("\x05\x00", 2));
    const std::string pdu =
        ber(0xA0, berInteger(requestId) + berInteger(0) + berInteger(0) + ber(0x30, binding));
    return ber(0x30, berInteger(0) + ber(0x04, "public") + pdu);
}

// The request id of an answer (its PDU's first integer); 0 when it reads otherwise.
uint32_t answerId(const unsigned char* p, size_t n) {
    size_t i = 0;
    auto header = [&](unsigned char tag) {
        if (i + 2 > n || p[i] != tag) {
            return false;
        }
        i += 1;
        size_t length = p[i++];
        if (length & 0x80) {
            const size_t bytes = length & 0x7F;
            length = 0;
            for (size_t k = 0; k < bytes && i < n; ++k) {
                length = length << 8 | p[i++];
            }
        }
        return true;
    };
    auto skip = [&](unsigned char tag) {
        const size_t at = i;
        if (!header(tag)) {
            return false;
        }
        const size_t lengthBytes = i - at - 1;
        size_t length = p[at + 1];
        if (length & 0x80) {
            length = 0;
            for (size_t k = 1; k < lengthBytes; ++k) {
                length = length << 8 | p[at + 1 + k];
            }
        }
        i += length;
        return i <= n;
    };
    if (!header(0x30) || !skip(0x02) || !skip(0x04) || !header(0xA2) || !header(0x02)) {
        return 0;
    }
    uint32_t id = 0;
    const size_t length = p[i - 1];
    for (size_t k = 0; k < length && i < n; ++k) {
        id = id << 8 | p[i++];
    }
    return id;
}

// The same queries from one socket: the device ID and the system description of every device at
// once, then each device's interface address once both have come, every answer awaited.
void BM_Base_SocketFanOut(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<sockaddr_in> peers(static_cast<size_t>(devices));
    for (int d = 0; d < devices; ++d) {
        sockaddr_in& at = peers[static_cast<size_t>(d)];
        at.sin_family = AF_INET;
        at.sin_port = htons(g_agentPort);
        ::inet_pton(AF_INET, g_agents[static_cast<size_t>(d)]->address().c_str(), &at.sin_addr);
    }
    const char* const oids[] = {testsupport::kDeviceIdOid, "1.3.6.1.2.1.1.1.0",
                                "1.3.6.1.2.1.2.2.1.6.1"};
    uint32_t round = 0;
    for (auto _ : state) {
        ++round;
        // The id of device d's k-th query in this round.
        auto idOf = [&](int d, int k) {
            return static_cast<uint32_t>((round << 12) | (static_cast<uint32_t>(d) << 2) |
                                         static_cast<uint32_t>(k));
        };
        auto send = [&](int d, int k) {
            const std::string get = snmpGet(idOf(d, k), oids[k]);
            ::sendto(fd, get.data(), get.size(), 0,
                     reinterpret_cast<const sockaddr*>(&peers[static_cast<size_t>(d)]),
                     sizeof(sockaddr_in));
        };
        std::vector<int> answered(static_cast<size_t>(devices), 0); // bits of the queries
        for (int d = 0; d < devices; ++d) {
            send(d, 0);
            send(d, 1);
        }
        int done = 0;
        while (done < devices) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5'000) != 1) {
                state.SkipWithError("an agent did not answer");
                ::close(fd);
                return;
            }
            unsigned char answer[2048];
            const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
            const uint32_t id = n > 0 ? answerId(answer, static_cast<size_t>(n)) : 0;
            if ((id >> 12) != round) {
                continue;
            }
            const int d = static_cast<int>((id >> 2) & 0x3FF);
            const int k = static_cast<int>(id & 3);
            if (d >= devices || k > 2) {
                continue;
            }
            int& bits = answered[static_cast<size_t>(d)];
            if (bits & (1 << k)) {
                continue;
            }
            bits |= 1 << k;
            if (k < 2 && (bits & 3) == 3) {
                send(d, 2);
            }
            if (bits == 7) {
                ++done;
            }
        }
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::SummaryReporter reporter;
    bool failed = false;
    {
        // The end of a search, with the stand-in network library.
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
        for (auto [name, run] :
             {std::pair{"BM_Devfinder_EndAfterLastAnswer", &BM_Devfinder_EndAfterLastAnswer},
              std::pair{"BM_Base_StopWaitingThread", &BM_Base_StopWaitingThread}}) {
            benchmark::RegisterBenchmark(name, run)
                ->UseManualTime()
                ->Iterations(kRounds)
                ->Repetitions(9)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
    }
    try {
        // Whole searches through the suite's network library, against private SNMP agents.
        const std::string first = testsupport::uniqueLoopbackAddress();
        g_agentPort = testsupport::freeUdpPort(first);
        for (int i = 0; i < kManyDevices; ++i) {
            testsupport::SnmpdOptions o;
            o.address = i == 0 ? first : testsupport::uniqueLoopbackAddress();
            o.port = g_agentPort;
            o.macAddress =
                "00:80:92:00:00:" + std::string(i < 16 ? "0" : "") + "0123456789abcdef"[i % 16];
            g_agents.push_back(std::make_unique<testsupport::Snmpd>(o));
        }
        ::setenv("VERIRID_SNMP_PORT", std::to_string(g_agentPort).c_str(), 1);
        porttest::TempSuite suite(porttest::TempSuite::shippedSettings(), {});
        platform::os::Module module("DEVFINDER.DLL");
        g_searchStart = module.symbol<PFN_DeviceDiscovery>("DeviceDiscovery");
        g_searchEnd = module.symbol<PFN_EndDiscovery>("EndDiscovery");
        if (!g_searchStart || !g_searchEnd) {
            throw std::runtime_error("DEVFINDER.DLL did not load: " +
                                     platform::os::moduleLoadError());
        }
        for (auto [name, run, manual] :
             {std::tuple{"BM_Devfinder_EndCallback", &BM_Devfinder_EndCallback, true},
              std::tuple{"BM_Base_SocketFanOut", &BM_Base_SocketFanOut, false}}) {
            benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, run)
                                                    ->Arg(kFewDevices)
                                                    ->Arg(kManyDevices)
                                                    ->Unit(benchmark::kMillisecond)
                                                    ->Repetitions(5)
                                                    ->ReportAggregatesOnly(true);
            if (manual) {
                b->UseManualTime();
            }
        }
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "discovery_bench: the searches did not run: %s\n", e.what());
        failed = true;
    }
    g_agents.clear();
    bench::Summary s(reporter, "Discovery beside its baselines");
    s.ratio("EndDiscovery after the last answer", "BM_Devfinder_EndAfterLastAnswer",
            "BM_Base_StopWaitingThread", 4);
    for (int devices : {kFewDevices, kManyDevices}) {
        const std::string n = std::to_string(devices);
        const std::string search = "BM_Devfinder_EndCallback/" + n;
        s.explained(
            ("search to its end callback, " + n + (devices == 1 ? " device" : " devices")).c_str(),
            search, "BM_Base_SocketFanOut/" + n, 3, 2 * reporter.time(search + "@thread_start_ns"),
            "the search's two new threads (the discovery's and the network library's) "
            "waited this long for a processor");
    }
    s.note(failed);
    const int status = s.finish();
    benchmark::Shutdown();
    return status;
}
