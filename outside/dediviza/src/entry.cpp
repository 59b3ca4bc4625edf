// The exports: one search at a time per process, on a thread of its own.
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "dediviza/dediviza.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "search.h"

namespace dediviza {
namespace {

// Checks the arguments of a search, starts its thread and turns each found device into a callback.
// The Run object ties the sides together: the exports set stop and signal wakeFd, and the thread
// answers by leaving the search and setting ended. g_run holds the current Run under g_lock, while
// the thread has its own reference, so plan, flags and descriptor outlast either side. A search
// that ended by itself stays in g_run until it is closed or the next start clears it away.
constexpr uint32_t kDefaultLimitMs = 60000;
constexpr uint32_t kMaxLimitMs = 600000;
constexpr uint32_t kErrorInvalidThreadId = 1444;

enum class Mode { Ip, Ipx };

// One search. Shared by its thread and the exports; the thread keeps it alive while it runs.
struct Run {
    SearchPlan plan;
    Mode mode = Mode::Ip;
    QOR_DISCOVERY_CALLBACK callback = nullptr;
    void* context = nullptr;
    int wakeFd = -1;
    std::atomic<bool> stop{false};
    // Set as the thread's last step, so a Run marked ended can be joined with almost no wait.
    std::atomic<bool> ended{false};
    std::thread thread;

    // The descriptor is closed with the last reference, so the search thread cannot be left
    // polling a closed one. The thread member must be joined or detached by then, because
    // destroying a joinable std::thread ends the process.
    ~Run() {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

std::mutex g_lock;
std::shared_ptr<Run> g_run; // the search started last, until closed

// The pointers in hit lead into f, which is why the texts are valid during the callback only. A
// missing MAC address becomes a null pointer, while the other texts may be empty strings.
void deliver(Run& run, const FoundDevice& f) {
    if (run.stop)
        return;
    QOR_DISCOVERY_HIT hit{};
    hit.address = f.address.c_str();
    hit.extra = f.mac.empty() ? nullptr : f.mac.c_str();
    hit.model = f.model.c_str();
    hit.description = f.description.c_str();
    hit.manufacturer = f.manufacturer.c_str();
    hit.maker = f.maker;
    platform::os::logMessage(platform::os::LogLevel::Info, "dediviza",
                             "found " + f.address + " (" + f.manufacturer + " " + f.model + ")");
    run.callback(&hit, run.context);
}

void runThread(std::shared_ptr<Run> run) {
    // Stays true when the search throws, so the caller still gets the finish notice and is not
    // left waiting. Ipx mode goes straight to that notice.
    bool completed = true;
    try {
        if (run->mode == Mode::Ip)
            completed = runSearch(run->plan, run->wakeFd, run->stop,
                                  [&](const FoundDevice& f) { deliver(*run, f); });
    } catch (...) {
        platform::os::logMessage(platform::os::LogLevel::Error, "dediviza", "search failed");
    }
    if (completed && !run->stop)
        run->callback(nullptr, run->context);
    // Set after the finish notice on purpose: a start made from inside that callback finds the
    // search still running and gets kErrorBusy, where otherwise it would try to join its own
    // thread.
    run->ended = true;
}

BOOL start(Mode mode, int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
           void* context, const DWORD* params) {
    using namespace platform::os;
    if (kind != QOR_DISCOVERY_SNMP || callback == nullptr || targets == nullptr) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    auto run = std::make_shared<Run>();
    run->mode = mode;
    run->callback = callback;
    run->context = context;
    // Only Ip mode reads the target text and the settings. In Ipx mode the plan stays without
    // targets, though a null list was already refused above.
    if (mode == Mode::Ip) {
        const std::vector<std::string> entries = splitTargetList(targets);
        run->plan.targets = targetAddresses(
            entries, asksLocalNetworks(entries) ? localBroadcastAddresses() : std::vector<Ipv4>());
        if (run->plan.targets.empty()) {
            setLastError(kErrorInvalidParameter);
            return 0;
        }
        run->plan.settings = snmpsettings::read("dediviza.ini");
    }
    // A first value of 0 is also the end of the list, so it means no limit was given. Longer
    // limits are cut: 900000 becomes 600000.
    const uint32_t limit = params && params[0] ? params[0] : kDefaultLimitMs;
    run->plan.limitMs = std::min(limit, kMaxLimitMs);
    // Non-blocking, so the signalling write in QorDiscovery_Close cannot hang.
    run->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->wakeFd < 0) {
        setLastError(kErrorNotEnoughMemory);
        return 0;
    }

    // Held until g_run is set, so a QorDiscovery_Close from a very early callback waits here and
    // then finds the new search.
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_run && !g_run->ended) {
        setLastError(kErrorBusy);
        return 0;
    }
    if (g_run) {
        // The previous search ended by itself and was never closed.
        if (g_run->thread.joinable())
            g_run->thread.join();
        g_run.reset();
    }
    try {
        // The thread gets its own copy of the shared pointer. If creation fails, g_run stays empty
        // and the new Run is freed on return.
        run->thread = std::thread(runThread, run);
    } catch (const std::system_error& e) {
        setLastError(static_cast<uint32_t>(e.code().value()));
        return 0;
    }
    g_run = std::move(run);
    setLastError(kErrorSuccess);
    return 1;
}

} // namespace
} // namespace dediviza

using namespace dediviza;

SUITE_API BOOL QorDiscovery_IP(int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
                               void* context, const DWORD* params) {
    return platform::os::guarded<BOOL>(
        0, [&]() -> BOOL { return start(Mode::Ip, kind, targets, callback, context, params); });
}

SUITE_API BOOL QorDiscovery_IPX(int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
                                void* context, const DWORD* params) {
    return platform::os::guarded<BOOL>(
        0, [&]() -> BOOL { return start(Mode::Ipx, kind, targets, callback, context, params); });
}

SUITE_API BOOL QorDiscovery_Close(void) {
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        std::shared_ptr<Run> run;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            // Taken out under the lock, but joined after it is released: a callback that calls an
            // export needs g_lock, and joining while holding it would block both threads for good.
            // A second close finds nothing and gets 1444.
            run = std::move(g_run);
        }
        if (!run) {
            platform::os::setLastError(kErrorInvalidThreadId);
            return 0;
        }
        // The flag comes before the wake-up: the flag stops further reports and the finish notice,
        // and the write ends a poll in progress.
        run->stop = true;
        // An eventfd takes writes of eight bytes, so the value must be 64 bits wide. Nothing reads
        // it back, so the descriptor stays readable for any later poll.
        const uint64_t one = 1;
        (void)!::write(run->wakeFd, &one, sizeof one);
        if (run->thread.joinable()) {
            if (run->thread.get_id() == std::this_thread::get_id())
                run->thread.detach(); // closed from its own callback: it ends on its return
            else
                run->thread.join();
        }
        platform::os::setLastError(platform::os::kErrorSuccess);
        return 1;
    });
}
