// Device discovery: binding of the discovery library, forwarding of its hits, the timer that
// ends a discovery on the host thread, and a bounded stop.
//
// The discovery library's thread may still run after EndDiscovery was asked for: while it is
// inside a caller's callback that waits for the UI thread, for example. The stop therefore calls
// EndDiscovery on a helper thread and waits for it boundedly while running the host's queued
// work; the library is unloaded only once EndDiscovery has returned. A stop that runs out of time
// leaves the discovery ending (Devora_PrinterIsDiscovering stays 1, opens are refused) and a
// later stop, start or timer tick finishes the cleanup.
#include "discovery.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device.h"
#include "devora/devora.h"
#include "devora/host-timer.h"
#include "exports.h"
#include "host-timer.h"

namespace devora {

namespace {

constexpr int64_t kExtraFinderTimeMs = 30'000;
constexpr auto kStopWaitLimit = std::chrono::milliseconds(15'000);
constexpr auto kStopPollSlice = std::chrono::milliseconds(200);

struct DiscoveryState {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;                    // a discovery runs or has not finished ending
    bool stopping = false;                   // a stop is waiting
    bool ending = false;                     // EndDiscovery was asked for
    bool ended = false;                      // EndDiscovery has returned
    DiscoveryResultProc callback = nullptr;  // the caller's, while hits are forwarded
    DiscoveryResultProc endNotice = nullptr; // the caller's, for a (0, 0) still owed by the timer
    UINT_PTR timer = 0;
    EndDiscoveryEntry end = nullptr;
};

DiscoveryState& discovery() {
    static DiscoveryState* s = new DiscoveryState; // outlives the discovery library's threads
    return *s;
}

// DiscoveryResultCallback: every hit is forwarded as it is. The library's finish notice (NULL)
// is not: the end is known from EndDiscovery returning, and the caller hears of it from the timer.
void finderCallback(const void* record, DWORD userData) {
    if (!record) {
        return;
    }
    DiscoveryState& s = discovery();
    DiscoveryResultProc forward = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        forward = s.callback;
    }
    if (forward) {
        forward(record, userData);
    }
}

// Releases the discovery library once EndDiscovery has returned. Caller holds s.mutex.
void finishCleanup(DiscoveryState& s, std::unique_lock<std::mutex>& lock) {
    UINT_PTR timer = s.timer;
    s.timer = 0;
    s.running = false;
    s.ending = false;
    s.ended = false;
    s.callback = nullptr;
    s.end = nullptr;
    lock.unlock();
    killHostTimer(timer);
    {
        DeviceLock device;
        setDiscoveryPinned(false);
        unbindDiscoveryLibrary();
    }
    lock.lock();
}

// Asks the discovery library to end, on a helper thread, so a thread that waits for the UI
// thread inside a callback cannot hold the stopping thread.
void requestEnd(DiscoveryState& s) {
    s.ending = true;
    EndDiscoveryEntry end = s.end;
    std::thread([end] {
        if (end) {
            end();
        }
        DiscoveryState& st = discovery();
        std::lock_guard<std::mutex> guard(st.mutex);
        st.ended = true;
        st.changed.notify_all();
    }).detach();
}

// The stop (Devora_StopPrinterDiscovery); see the file comment.
BOOL stopDiscovery() {
    if (anyWorkerActive()) {
        return 0;
    }
    DiscoveryState& s = discovery();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.stopping) {
        return 1;
    }
    if (!s.end) {
        return 0;
    }
    s.stopping = true;
    s.callback = nullptr;
    if (!s.ending) {
        requestEnd(s);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStopWaitLimit;
    while (!s.ended && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        processHostPending();
        lock.lock();
        s.changed.wait_for(lock, kStopPollSlice, [&] { return s.ended; });
    }
    s.stopping = false;
    if (!s.ended) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "devora",
                                 "the discovery library has not ended yet");
        return 0;
    }
    finishCleanup(s, lock);
    return 1;
}

// DiscoveryTimerProc: ends the discovery and tells the caller the time has run out. A stop that
// cannot finish yet keeps the notice for the timer's next tick.
void timerProc(void*) {
    DiscoveryState& s = discovery();
    DiscoveryResultProc notify = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        notify = s.callback ? s.callback : s.endNotice;
        s.endNotice = nullptr;
    }
    BOOL stopped = stopDiscovery();
    if (stopped && notify) {
        notify(nullptr, 0);
    } else if (!stopped && notify) {
        std::lock_guard<std::mutex> guard(s.mutex);
        s.endNotice = notify;
    }
}

} // namespace

bool discoveryActive() {
    DiscoveryState& s = discovery();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.running || s.callback != nullptr;
}

} // namespace devora

using namespace devora;

SUITE_API BOOL Devora_StartPrinterDiscovery(DWORD flags, DiscoveryResultProc callback,
                                            const char* targets, DWORD /*unused*/,
                                            const int32_t* durationMs) {
    return guarded("Devora_StartPrinterDiscovery", [&] {
        if (anyWorkerActive() || !callback || !durationMs) {
            return false;
        }
        // The device lock first: the discovery state's mutex is never held while waiting for it.
        DeviceLock device;
        if (!device.owns()) {
            return false;
        }
        DiscoveryState& s = discovery();
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.running && s.ended && !s.stopping) {
            finishCleanup(s, lock); // a stop that ran out of time has ended meanwhile
        }
        if (s.running || s.callback || s.stopping) {
            return false;
        }
        DeviceDiscoveryEntry start = nullptr;
        EndDiscoveryEntry end = nullptr;
        if (!bindDiscoveryLibrary(start, end)) {
            unbindDiscoveryLibrary();
            return false;
        }
        setDiscoveryPinned(true);
        s.callback = callback;
        s.endNotice = nullptr;
        s.end = end;
        const int32_t duration = std::max<int32_t>(*durationMs, 0);
        const DWORD params[2] = {static_cast<DWORD>(std::min<int64_t>(
                                     int64_t{duration} + kExtraFinderTimeMs, INT32_MAX)),
                                 0};
        lock.unlock();
        BOOL started = start(flags, finderCallback, targets, 0, params);
        lock.lock();
        if (!started) {
            s.callback = nullptr;
            s.end = nullptr;
            lock.unlock();
            setDiscoveryPinned(false);
            unbindDiscoveryLibrary();
            return false;
        }
        s.running = true;
        UINT_PTR previous = s.timer;
        s.timer = 0;
        lock.unlock();
        killHostTimer(previous);
        lock.lock();
        // Started under the state's lock, so its first tick finds its identifier stored.
        UINT_PTR timer = startHostTimer(static_cast<UINT>(duration), timerProc, nullptr);
        s.timer = timer;
        if (timer == 0) {
            lock.unlock();
            platform::os::logMessage(platform::os::LogLevel::Error, "devora",
                                     "no timer for the discovery; it is stopped");
            stopDiscovery();
            return false;
        }
        return true;
    });
}

SUITE_API BOOL Devora_StopPrinterDiscovery(void) {
    return guarded("Devora_StopPrinterDiscovery", [] { return stopDiscovery() != 0; });
}

SUITE_API BOOL Devora_PrinterIsDiscovering(void) {
    return guarded("Devora_PrinterIsDiscovering", [] {
        DiscoveryState& s = discovery();
        std::lock_guard<std::mutex> guard(s.mutex);
        return s.running;
    });
}

SUITE_API BOOL Devora_SetTimerService(const DEVORA_TIMER_SERVICE* service) {
    return guarded("Devora_SetTimerService", [&] {
        if (discoveryActive()) {
            return false;
        }
        if (service && (!service->setTimer || !service->killTimer)) {
            return false;
        }
        installTimerService(service);
        return true;
    });
}
