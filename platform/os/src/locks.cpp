// Named semaphores and mutexes shared by the processes of the user's desktop.
//
// Every open name has, per process, one shared state (refcounted by the open handles, kept in a
// process-wide table): a process-local binary lock (flag and condition variable) and one open
// file description of <runtimeFolder>/lock-<escaped name>, on which OFD byte locks carry the
// cross-process part:
//   byte 0  write-locked while a thread of this process holds the lock;
//   byte 1  read-locked while this process has the name open (presence);
//   byte 2  write-locked for a moment while a process checks presence, so that two checks (or a
//           check and an open) never run at once and two simultaneous first opens cannot both
//           see themselves as first.
// A waiter first takes the local part, then polls byte 0 with short real sleeps until its
// deadline. The kernel drops the OFD locks of a process that dies, so a lock whose holder was
// killed is simply free for the next waiter: the wait reports Acquired (a dead mutex owner is
// not reported as Abandoned).
#include "platform/os/locks.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/os/lasterror.h"
#include "posix-util.h"

namespace platform::os {

using detail::LockKind;
using detail::UniqueFd;

namespace {

constexpr off_t kHoldByte = 0;
constexpr off_t kPresenceByte = 1;
constexpr off_t kCheckByte = 2;
constexpr uint32_t kCheckWaitMs = 5'000;
constexpr const char* kLockPrefix = "lock-";

struct LockState {
    std::string name;
    UniqueFd fd;
    std::mutex mutex;
    std::condition_variable freed;
    bool busy = false;           // the process-local part is taken (held, or being taken)
    bool held = false;           // both parts are taken: a thread of this process holds it
    std::thread::id owner;       // owning thread (mutex use)
    unsigned long recursion = 0; // recursion count (mutex use)
    size_t handles = 0;          // open handles of this process
};

// True when a process other than this one has the name open. The caller holds the check byte.
bool otherProcessPresent(std::string_view name) {
    UniqueFd probe = detail::openRuntimeObjectFile(kLockPrefix, name, false);
    if (!probe.valid()) {
        return false;
    }
    return detail::tryByteLock(probe.get(), kPresenceByte, LockKind::Write) == 0;
}

class LockTable {
public:
    // The state of name with one more handle, opening it when this process has none. When
    // takeIfNew and no process had the name open, the calling thread also takes the lock before
    // any other process can see the name (as a creator's initial ownership is given at once).
    LockState* acquire(std::string_view name, bool* existed, bool takeIfNew) {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_states.find(std::string(name));
        if (it != m_states.end()) {
            ++it->second->handles;
            if (existed) {
                *existed = true;
            }
            return it->second.get();
        }
        UniqueFd fd = detail::openRuntimeObjectFile(kLockPrefix, name, true);
        if (!fd.valid()) {
            return nullptr;
        }
        if (detail::waitByteLock(fd.get(), kCheckByte, LockKind::Write, kCheckWaitMs) != 1) {
            setLastError(kErrorWaitTimeout);
            return nullptr;
        }
        bool others = otherProcessPresent(name);
        // The hold byte is taken ahead of presence: a process that sees the name present can
        // never take the lock in between.
        bool taken =
            takeIfNew && !others && detail::tryByteLock(fd.get(), kHoldByte, LockKind::Write) == 1;
        int present = detail::waitByteLock(fd.get(), kPresenceByte, LockKind::Read, kCheckWaitMs);
        detail::tryByteLock(fd.get(), kCheckByte, LockKind::Unlock);
        if (present != 1) {
            setLastError(present == 0 ? kErrorWaitTimeout : detail::errorFromErrno(errno));
            return nullptr;
        }
        auto state = std::make_unique<LockState>();
        state->name = std::string(name);
        state->fd = std::move(fd);
        state->handles = 1;
        if (taken) {
            state->busy = state->held = true;
            state->owner = std::this_thread::get_id();
            state->recursion = 1;
        }
        LockState* raw = state.get();
        m_states.emplace(raw->name, std::move(state));
        if (existed) {
            *existed = others;
        }
        return raw;
    }

    // Drops one handle; the last one closes the file, which ends every OFD lock of the process.
    void release(LockState* state) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (--state->handles == 0) {
            m_states.erase(state->name);
        }
    }

    bool openHere(std::string_view name) {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_states.count(std::string(name)) != 0;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::unique_ptr<LockState>> m_states;
};

LockTable& lockTable() {
    static LockTable* table = new LockTable; // lives until exit, also for late destructors
    return *table;
}

// Takes the local part, then the OFD lock, within timeoutMs of real time.
WaitResult takeLock(LockState& s, uint32_t timeoutMs) {
    using std::chrono::steady_clock;
    const auto start = steady_clock::now();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (timeoutMs == kInfinite) {
            s.freed.wait(lock, [&] { return !s.busy; });
        } else if (!s.freed.wait_until(lock, start + std::chrono::milliseconds(timeoutMs),
                                       [&] { return !s.busy; })) {
            setLastError(kErrorWaitTimeout);
            return WaitResult::Timeout;
        }
        s.busy = true;
    }
    uint32_t left = kInfinite;
    if (timeoutMs != kInfinite) {
        auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start)
                .count();
        left = spent >= timeoutMs ? 0 : timeoutMs - static_cast<uint32_t>(spent);
    }
    int r = detail::waitByteLock(s.fd.get(), kHoldByte, LockKind::Write, left);
    int err = errno;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (r == 1) {
            // Only now may a release give it back: a release while the OFD lock is still being
            // waited for would let a second thread of this process share it.
            s.held = true;
            return WaitResult::Acquired;
        }
        s.busy = false;
    }
    s.freed.notify_one();
    if (r == 0) {
        setLastError(kErrorWaitTimeout);
        return WaitResult::Timeout;
    }
    detail::setLastErrorFromErrno(err);
    return WaitResult::Failed;
}

// Gives back both parts. The caller holds s.mutex through lock and has checked s.held.
void dropLock(LockState& s, std::unique_lock<std::mutex>& lock) {
    detail::tryByteLock(s.fd.get(), kHoldByte, LockKind::Unlock);
    s.held = false;
    s.busy = false;
    lock.unlock();
    s.freed.notify_one();
}

class SemaphoreImpl final : public NamedSemaphore {
public:
    explicit SemaphoreImpl(LockState* state) : m_state(state) {}
    ~SemaphoreImpl() override { lockTable().release(m_state); }

    WaitResult wait(uint32_t timeoutMs) override { return takeLock(*m_state, timeoutMs); }

    bool release(long* previousCount) override {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (!m_state->held) {
            // The count is already at its emulated maximum of one.
            setLastError(kErrorInvalidParameter);
            return false;
        }
        if (previousCount) {
            *previousCount = 0;
        }
        dropLock(*m_state, lock);
        return true;
    }

    bool heldHere() const override {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->held;
    }

private:
    LockState* m_state;
};

class MutexImpl final : public NamedMutex {
public:
    explicit MutexImpl(LockState* state) : m_state(state) {}
    ~MutexImpl() override { lockTable().release(m_state); }

    WaitResult wait(uint32_t timeoutMs) override {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            if (m_state->held && m_state->owner == self) {
                ++m_state->recursion;
                return WaitResult::Acquired;
            }
        }
        WaitResult result = takeLock(*m_state, timeoutMs);
        if (result == WaitResult::Acquired) {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->owner = self;
            m_state->recursion = 1;
        }
        return result;
    }

    bool release() override {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (!m_state->held || m_state->owner != std::this_thread::get_id() ||
            m_state->recursion == 0) {
            setLastError(kErrorNotOwner);
            return false;
        }
        if (--m_state->recursion == 0) {
            m_state->owner = std::thread::id();
            dropLock(*m_state, lock);
        }
        return true;
    }

private:
    LockState* m_state;
};

} // namespace

NamedSemaphore::~NamedSemaphore() = default;
NamedMutex::~NamedMutex() = default;

namespace {

// Opens the shared state of name and wraps it in a handle made by make; a name that no process
// had open is taken at once by the calling thread when takeIfNew.
template <typename Make>
auto openHandle(std::string_view name, bool* existed, bool takeIfNew, Make make)
    -> decltype(make(nullptr)) {
    try {
        bool found = false;
        LockState* state = lockTable().acquire(name, &found, takeIfNew);
        if (!state) {
            return nullptr;
        }
        auto handle = make(state);
        if (existed) {
            *existed = found;
        }
        setLastError(found ? kErrorAlreadyExists : kErrorSuccess);
        return handle;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
}

} // namespace

std::unique_ptr<NamedSemaphore> NamedSemaphore::open(std::string_view name, long initialCount,
                                                     long maximumCount, bool* existed) {
    if (existed) {
        *existed = false;
    }
    if (name.empty() || maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    // A new semaphore created with no count starts taken by its creator.
    return openHandle(name, existed, initialCount == 0,
                      [](LockState* state) -> std::unique_ptr<NamedSemaphore> {
                          return std::make_unique<SemaphoreImpl>(state);
                      });
}

std::unique_ptr<NamedMutex> NamedMutex::open(std::string_view name, bool initialOwner,
                                             bool* existed) {
    if (existed) {
        *existed = false;
    }
    if (name.empty()) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return openHandle(name, existed, initialOwner,
                      [](LockState* state) -> std::unique_ptr<NamedMutex> {
                          return std::make_unique<MutexImpl>(state);
                      });
}

bool namedObjectExists(std::string_view name) {
    try {
        if (name.empty()) {
            return false;
        }
        if (lockTable().openHere(name)) {
            return true;
        }
        UniqueFd fd = detail::openRuntimeObjectFile(kLockPrefix, name, false);
        if (!fd.valid()) {
            return false;
        }
        if (detail::waitByteLock(fd.get(), kCheckByte, LockKind::Write, kCheckWaitMs) != 1) {
            // Someone keeps checking for longer than any check takes: treat the name as taken.
            return true;
        }
        bool present = otherProcessPresent(name);
        detail::tryByteLock(fd.get(), kCheckByte, LockKind::Unlock);
        return present;
    } catch (...) {
        return false;
    }
}

ScopedNamedLock::ScopedNamedLock(NamedMutex& m, uint32_t timeoutMs) : m_mutex(m) {
    WaitResult r = m.wait(timeoutMs);
    m_owns = r == WaitResult::Acquired || r == WaitResult::Abandoned;
}

ScopedNamedLock::~ScopedNamedLock() {
    if (m_owns) {
        m_mutex.release();
    }
}

} // namespace platform::os
