// The host timer service and the built-in one: a detached thread per timer that waits out each
// period and hands the tick to the UI thread through the UI services, so the tick runs on the
// host's UI thread (where the setup tool starts its discoveries).
#include "host-timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui/services.h"

namespace devora {

namespace {

struct ThreadTimer {
    UINT elapseMs = 0;
    DevoraTimerProc proc = nullptr;
    void* procContext = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> killed{false};
};

// The shortest period of a timer (a period of 0 would spin).
constexpr UINT kMinimumElapseMs = 10;

class BuiltInTimers {
public:
    UINT_PTR start(UINT elapseMs, DevoraTimerProc proc, void* procContext) {
        auto timer = std::make_shared<ThreadTimer>();
        timer->elapseMs = std::max(elapseMs, kMinimumElapseMs);
        timer->proc = proc;
        timer->procContext = procContext;
        std::lock_guard<std::mutex> guard(m_mutex);
        UINT_PTR id = ++m_lastId;
        m_timers[id] = timer;
        std::thread(run, timer).detach();
        return id;
    }

    // Stops the timer's thread without waiting for it: a tick that runs may need locks its killer
    // holds. The thread keeps the timer's state alive until it has ended.
    void kill(UINT_PTR id) {
        std::shared_ptr<ThreadTimer> timer;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            auto it = m_timers.find(id);
            if (it == m_timers.end()) {
                return;
            }
            timer = it->second;
            m_timers.erase(it);
        }
        {
            std::lock_guard<std::mutex> guard(timer->mutex);
            timer->killed = true;
        }
        timer->wake.notify_all();
    }

private:
    static void run(std::shared_ptr<ThreadTimer> timer) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(timer->mutex);
                if (timer->wake.wait_for(lock, std::chrono::milliseconds(timer->elapseMs),
                                         [&] { return timer->killed.load(); })) {
                    return;
                }
            }
            auto tick = [timer] {
                if (!timer->killed) {
                    timer->proc(timer->procContext);
                }
            };
            platform::ui::services().runOnUiThread(tick, false);
        }
    }

    std::mutex m_mutex;
    UINT_PTR m_lastId = 0;
    std::map<UINT_PTR, std::shared_ptr<ThreadTimer>> m_timers;
};

struct ServiceState {
    std::mutex mutex;
    bool installed = false;
    DEVORA_TIMER_SERVICE service = {};
    BuiltInTimers builtIn;
};

ServiceState& serviceState() {
    static ServiceState* s = new ServiceState; // outlives every timer thread
    return *s;
}

bool installedService(DEVORA_TIMER_SERVICE& out) {
    ServiceState& s = serviceState();
    std::lock_guard<std::mutex> guard(s.mutex);
    out = s.service;
    return s.installed;
}

} // namespace

UINT_PTR startHostTimer(UINT elapseMs, DevoraTimerProc proc, void* procContext) {
    DEVORA_TIMER_SERVICE service;
    if (installedService(service)) {
        return service.setTimer ? service.setTimer(service.context, elapseMs, proc, procContext)
                                : 0;
    }
    return serviceState().builtIn.start(elapseMs, proc, procContext);
}

void killHostTimer(UINT_PTR timerId) {
    if (timerId == 0) {
        return;
    }
    DEVORA_TIMER_SERVICE service;
    if (installedService(service)) {
        if (service.killTimer) {
            service.killTimer(service.context, timerId);
        }
        return;
    }
    serviceState().builtIn.kill(timerId);
}

void processHostPending() {
    DEVORA_TIMER_SERVICE service;
    if (installedService(service)) {
        if (service.processPending) {
            service.processPending(service.context);
        }
        return;
    }
    platform::ui::services().processPendingWork();
}

void installTimerService(const DEVORA_TIMER_SERVICE* service) {
    ServiceState& s = serviceState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.installed = service != nullptr;
    s.service = service ? *service : DEVORA_TIMER_SERVICE{};
}

} // namespace devora
