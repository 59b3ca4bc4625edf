// The exports and the discovery thread. The state of a discovery lives in a Run shared by the
// exports, the thread and the network callback; the lock guarding it is taken for each check
// only, so the thread can always take it to mark its end. Waits for the state (the network
// phase for the end of the search, EndDiscovery for the end of the thread) sleep on one
// condition that every change signals, so each returns as soon as what it waits for happened.
#include <atomic>
#include <condition_variable>
#include <system_error>

#include "finder.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"

namespace devfinder {
namespace {

constexpr std::size_t kTargetsLimit = DISCOVERY_TARGETS_MAX;
constexpr std::size_t kParamsLimit = 64;

// The run whose thread is the calling thread, or that the calling thread hands a network hit
// to; EndDiscovery from there cannot wait for the thread.
thread_local const Run* t_callbackRun = nullptr;

std::atomic<uint64_t> g_nextId{1};

// A run ended from one of its own callbacks: its thread finishes without the caller.
std::weak_ptr<Run> g_lingering;

// The targets up to and with their closing empty entry (bounded), and the params with their 0.
std::string copyTargets(const char* targets) {
    std::string copy;
    if (!targets)
        return std::string(2, '\0');
    std::size_t i = 0;
    while (i + 1 < kTargetsLimit && !(targets[i] == '\0' && (i == 0 || targets[i - 1] == '\0')))
        ++i;
    copy.assign(targets, i);
    copy.append(2, '\0');
    return copy;
}

std::vector<DWORD> copyParams(const DWORD* params) {
    std::vector<DWORD> copy;
    for (std::size_t i = 0; params && i + 1 < kParamsLimit && params[i] != 0; ++i)
        copy.push_back(params[i]);
    copy.push_back(0);
    return copy;
}

void threadMain(std::shared_ptr<Run> run) {
    t_callbackRun = run.get();
    try {
        if (run->localRequested)
            runLocalPhase(*run);
        if (run->networkRequested && !stopRequested(*run))
            runNetworkPhase(run);
    } catch (...) {
        platform::os::logMessage(platform::os::LogLevel::Error, "devfinder", "discovery failed");
    }
    deliver(*run, nullptr);
    std::lock_guard<std::mutex> guard(stateLock());
    run->running = false;
    stateChanged().notify_all();
}

} // namespace

std::mutex& stateLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::condition_variable& stateChanged() {
    static auto* changed = new std::condition_variable;
    return *changed;
}

std::shared_ptr<Run>& currentRun() {
    static auto* run = new std::shared_ptr<Run>;
    return *run;
}

bool stopRequested(const Run& run) {
    std::lock_guard<std::mutex> guard(stateLock());
    return run.stopRequested;
}

void deliver(Run& run, const DISCOVERY_RECORD* record) {
    {
        std::lock_guard<std::mutex> guard(stateLock());
        if (!run.callbacksAllowed)
            return;
    }
    const Run* outer = t_callbackRun;
    t_callbackRun = &run;
    run.callback(record, run.userData);
    t_callbackRun = outer;
}

} // namespace devfinder

using namespace devfinder;

SUITE_API BOOL DeviceDiscovery(DWORD flags, DISCOVERY_CALLBACK callback, const char* targets,
                               DWORD userData, const DWORD* params) {
    using namespace platform::os;
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        if (!supportBinding().ensureBound()) {
            setLastError(kErrorDllNotFound);
            return 0;
        }
        const bool network = flags & (DISCOVERY_NETWORK_IP | DISCOVERY_NETWORK_IPX);
        if (!callback || flags == 0 ||
            (network && (!targets || targets[0] == '\0' || !params || params[0] == 0))) {
            setLastError(kErrorInvalidParameter);
            return 0;
        }
        auto run = std::make_shared<Run>();
        run->id = g_nextId++;
        run->flags = flags;
        run->callback = callback;
        run->userData = userData;
        run->targets = copyTargets(targets);
        run->params = copyParams(params);
        run->localRequested = flags & (DISCOVERY_LOCAL_USB | DISCOVERY_LOCAL_LPT);
        run->networkRequested = network;
        run->running = true;

        std::lock_guard<std::mutex> guard(stateLock());
        if (currentRun() || !g_lingering.expired()) {
            setLastError(kErrorBusy);
            return 0;
        }
        try {
            run->thread = std::thread(threadMain, run);
        } catch (const std::system_error& e) {
            setLastError(static_cast<uint32_t>(e.code().value()));
            return 0;
        }
        currentRun() = std::move(run);
        setLastError(kErrorSuccess);
        return 1;
    });
}

SUITE_API BOOL EndDiscovery(void) {
    using namespace platform::os;
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        std::shared_ptr<Run> run;
        {
            std::lock_guard<std::mutex> guard(stateLock());
            run = currentRun();
            if (!run) {
                setLastError(kErrorInvalidThreadId);
                return 0;
            }
            run->stopRequested = true;
            stateChanged().notify_all();
            if (t_callbackRun == run.get()) {
                // Ended from one of its own callbacks: nothing more reaches the caller, and the
                // thread finishes by itself.
                run->callbacksAllowed = false;
                currentRun().reset();
                g_lingering = run;
            }
        }
        if (t_callbackRun == run.get()) {
            run->thread.detach();
            setLastError(kErrorSuccess);
            return 1;
        }
        std::thread ended;
        {
            std::unique_lock<std::mutex> lock(stateLock());
            stateChanged().wait(lock, [&] { return !run->running; });
            if (currentRun() == run) {
                currentRun().reset();
                ended = std::move(run->thread);
            }
        }
        if (ended.joinable())
            ended.join();
        setLastError(kErrorSuccess);
        return 1;
    });
}
