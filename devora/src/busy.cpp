// The busy registry on the suite's named locks.
#include "busy.h"

#include <memory>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/locks.h"
#include "platform/os/log.h"

namespace devora {

namespace os = platform::os;

namespace {

constexpr int kLockTries = 180;
constexpr uint32_t kLockTryWaitMs = 1;
constexpr uint32_t kLockTryPauseMs = 500;

// The mark and the count part ways on purpose: once clearWorkerActive has run, a new worker of the
// kind may be marked while the old thread is still in its callback, so threads can reach 2 while
// active stands for one worker.
struct KindSlot {
    bool active = false;
    int threads = 0; // worker threads in the library
    std::unique_ptr<os::NamedSemaphore> lock;
};

struct Registry {
    std::mutex mutex;
    KindSlot slots[2];
};

Registry& registry() {
    static Registry* r = new Registry; // outlives every worker thread
    return *r;
}

KindSlot& slotOf(Registry& r, WorkerKind kind) {
    return r.slots[kind == WorkerKind::SendReceive ? 0 : 1];
}

} // namespace

const char* workerName(WorkerKind kind) {
    return kind == WorkerKind::SendReceive ? "DATA_SEND_RCV_THREAD" : "PIN_INFO_GET_THREAD";
}

bool markWorkerActive(WorkerKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    KindSlot& slot = slotOf(r, kind);
    // Test and set happen under one hold of the mutex, so two simultaneous starts cannot both
    // succeed. A refused start is not counted and must not be paired with workerThreadEnded.
    if (slot.active) {
        return false;
    }
    slot.active = true;
    ++slot.threads;
    return true;
}

void clearWorkerActive(WorkerKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    slotOf(r, kind).active = false;
}

bool isWorkerActive(WorkerKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return slotOf(r, kind).active;
}

bool anyWorkerActive() {
    return isWorkerActive(WorkerKind::SendReceive) || isWorkerActive(WorkerKind::PinList);
}

void workerThreadEnded(WorkerKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    KindSlot& slot = slotOf(r, kind);
    slot.threads = slot.threads > 0 ? slot.threads - 1 : 0;
}

bool anyWorkerThread() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.slots[0].threads > 0 || r.slots[1].threads > 0;
}

bool enterWorkerLock(WorkerKind kind) {
    // The registry mutex covers only the lookup and first opening. Waiting under it would stall
    // every other registry call for the whole retry time. The raw pointer stays valid because a
    // slot never drops its lock once opened.
    os::NamedSemaphore* lock = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        KindSlot& slot = slotOf(r, kind);
        if (!slot.lock) {
            slot.lock = os::NamedSemaphore::open(workerName(kind), 1, 2);
        }
        lock = slot.lock.get();
    }
    if (!lock) {
        os::logMessage(os::LogLevel::Error, "devora",
                       std::string("cannot open the lock ") + workerName(kind));
        return false;
    }
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (attempt > 0) {
            os::sleepMs(kLockTryPauseMs);
        }
        os::WaitResult result = lock->wait(kLockTryWaitMs);
        // An abandoned lock counts as taken, so it too must be given back with leaveWorkerLock.
        if (result == os::WaitResult::Acquired || result == os::WaitResult::Abandoned) {
            return true;
        }
        if (result == os::WaitResult::Failed) {
            break;
        }
    }
    os::logMessage(os::LogLevel::Warning, "devora",
                   std::string("another program holds ") + workerName(kind));
    return false;
}

void leaveWorkerLock(WorkerKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    KindSlot& slot = slotOf(r, kind);
    // Ownership is not checked here, so call this only after enterWorkerLock returned true.
    if (slot.lock) {
        slot.lock->release();
    }
}

} // namespace devora
