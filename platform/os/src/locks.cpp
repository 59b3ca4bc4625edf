// Named semaphores and mutexes shared by the processes of the user's desktop.
//
// Every open name has, per process, one state shared by all its handles (kept in a process-wide
// table): the name's lock word in the per-user lock table (lock-table.h), the number of open
// handles and, for mutex use, the owning thread and its recursion count. The word holds the id
// of the holding process, so any thread of that process may release a semaphore, and a thread
// of it that waits for a name another process holds holds nothing meanwhile. Taking a free lock
// and releasing one are single atomic operations, made inline by the handles (SemaphoreWord, the
// state's base); waits sleep on the word until a release, and
// a holder that died is taken over from (the wait reports Acquired, not Abandoned).
//
// A forked child inherits the states but not the parent's locks: at its first use of a state,
// the child registers the name again under its own id.
#include "platform/os/locks.h"

#include <atomic>
#include <string>
#include <thread>
#include <unordered_map>

#include "lock-table.h"
#include "platform/os/lasterror.h"

namespace platform::os {

using detail::kLockWaiters;
using detail::LockTable;
using detail::WordWait;

namespace {

struct LockState : SemaphoreWord {
    explicit LockState(LockTable* t) : table(t) { m_self = &t->selfId(); }
    using SemaphoreWord::m_boundAs;
    using SemaphoreWord::m_word;

    std::string name;
    LockTable* const table;
    uint32_t record = 0;
    size_t handles = 0;                   // open handles of this process
    std::atomic<std::thread::id> owner{}; // owning thread (mutex use)
    unsigned long recursion = 0;          // recursion count (mutex use)
};

// Registers the state's name again for a process that forked since. The caller holds
// LockTable::mutex().
bool rebindLocked(LockState& s) {
    if (!s.table->ensureAttached()) {
        return false;
    }
    const uint32_t me = s.table->self();
    if (s.m_boundAs.load() == me) {
        return true;
    }
    auto binding = s.table->bind(s.name, false);
    if (!binding) {
        return false;
    }
    s.record = binding->record;
    s.m_word.store(binding->word);
    s.owner.store(std::thread::id());
    s.recursion = 0;
    s.m_boundAs.store(me, std::memory_order_release);
    return true;
}

// wordOf for a state bound under another id (a forked child), or a table not attached.
[[gnu::noinline]] uint32_t* rebindWordOf(LockState& s, uint32_t& me) {
    std::lock_guard<std::mutex> guard(LockTable::mutex());
    if (!rebindLocked(s)) {
        return nullptr;
    }
    me = s.table->self();
    return s.m_word.load();
}

// The word of s and this process's id, registering the name again first in a forked child.
// Null on failure (last error set).
inline uint32_t* wordOf(LockState& s, uint32_t& me) {
    me = s.table->self();
    if (me != 0 && s.m_boundAs.load(std::memory_order_acquire) == me) [[likely]] {
        return s.m_word.load(std::memory_order_relaxed);
    }
    return rebindWordOf(s, me);
}

// The states of this process by name. Every member needs LockTable::mutex().
class StateTable {
public:
    // The state of name with one more handle, registering the name when this process has no
    // handle of it. When takeIfNew and no other process had the name open, the calling thread
    // also takes the lock before any other process can see the name (as a creator's initial
    // ownership is given at once).
    LockState* acquire(std::string_view name, bool* existed, bool takeIfNew) {
        auto it = m_states.find(std::string(name));
        if (it != m_states.end()) {
            LockState& s = *it->second;
            if (s.m_boundAs.load() != s.table->self() && !rebindLocked(s)) {
                return nullptr;
            }
            ++s.handles;
            *existed = true;
            return &s;
        }
        LockTable* table = LockTable::current();
        if (!table) {
            return nullptr;
        }
        auto binding = table->bind(name, takeIfNew);
        if (!binding) {
            return nullptr;
        }
        auto state = std::make_unique<LockState>(table);
        state->name = std::string(name);
        state->m_word.store(binding->word);
        state->record = binding->record;
        state->m_boundAs.store(table->self());
        state->handles = 1;
        if (binding->taken) {
            state->owner.store(std::this_thread::get_id());
            state->recursion = 1;
        }
        LockState* raw = state.get();
        m_states.emplace(raw->name, std::move(state));
        *existed = binding->others;
        return raw;
    }

    // Drops one handle; the last one ends this process's use of the name, which gives back a
    // lock this process still holds.
    void release(LockState* s) {
        if (--s->handles != 0) {
            return;
        }
        if (s->m_boundAs.load() == s->table->self()) {
            s->table->unbind(s->record);
        }
        m_states.erase(s->name);
    }

    bool openHere(std::string_view name) const { return m_states.count(std::string(name)) != 0; }

private:
    std::unordered_map<std::string, std::unique_ptr<LockState>> m_states;
};

StateTable& states() {
    static auto* table = new StateTable; // lives until exit, also for late destructors
    return *table;
}

void closeState(LockState* s) {
    std::lock_guard<std::mutex> guard(LockTable::mutex());
    states().release(s);
}

// Takes the lock of s within timeoutMs of real time.
WaitResult takeLock(LockState& s, uint32_t timeoutMs) {
    uint32_t me = 0;
    uint32_t* word = wordOf(s, me);
    if (!word) {
        return WaitResult::Failed;
    }
    // A free word is taken here, without the call.
    uint32_t seen = 0;
    if (std::atomic_ref<uint32_t>(*word).compare_exchange_strong(
            seen, me, std::memory_order_acquire, std::memory_order_relaxed)) [[likely]] {
        return WaitResult::Acquired;
    }
    if (s.table->acquireHeld(word, me, timeoutMs, seen) == WordWait::Timeout) {
        setLastError(kErrorWaitTimeout);
        return WaitResult::Timeout;
    }
    return WaitResult::Acquired;
}

class SemaphoreImpl final : public NamedSemaphore {
public:
    explicit SemaphoreImpl(LockState* state) : NamedSemaphore(*state), m_state(state) {}
    ~SemaphoreImpl() override { closeState(m_state); }

    bool heldHere() const override {
        uint32_t me = 0;
        uint32_t* word = wordOf(*m_state, me);
        return word && (std::atomic_ref<uint32_t>(*word).load() & ~kLockWaiters) == me;
    }

private:
    WaitResult waitAfterTry(uint32_t timeoutMs) override { return takeLock(*m_state, timeoutMs); }

    bool releaseAfterTry(long* previousCount) override {
        uint32_t me = 0;
        uint32_t* word = wordOf(*m_state, me);
        if (!word || !LockTable::release(word, me)) {
            // Not taken here: the count is already at its emulated maximum of one.
            setLastError(kErrorInvalidParameter);
            return false;
        }
        if (previousCount) {
            *previousCount = 0;
        }
        return true;
    }

    LockState* m_state;
};

class MutexImpl final : public NamedMutex {
public:
    explicit MutexImpl(LockState* state) : m_state(state) {}
    ~MutexImpl() override { closeState(m_state); }

    WaitResult wait(uint32_t timeoutMs) override {
        const auto self = std::this_thread::get_id();
        uint32_t me = 0;
        if (!wordOf(*m_state, me)) {
            return WaitResult::Failed;
        }
        if (m_state->owner.load(std::memory_order_relaxed) == self) {
            ++m_state->recursion;
            return WaitResult::Acquired;
        }
        WaitResult result = takeLock(*m_state, timeoutMs);
        if (result == WaitResult::Acquired) {
            m_state->owner.store(self, std::memory_order_relaxed);
            m_state->recursion = 1;
        }
        return result;
    }

    bool release() override {
        uint32_t me = 0;
        uint32_t* word = wordOf(*m_state, me);
        if (!word || m_state->owner.load(std::memory_order_relaxed) != std::this_thread::get_id() ||
            m_state->recursion == 0) {
            setLastError(kErrorNotOwner);
            return false;
        }
        if (--m_state->recursion == 0) {
            m_state->owner.store(std::thread::id(), std::memory_order_relaxed);
            LockTable::release(word, me);
        }
        return true;
    }

private:
    LockState* m_state;
};

// Opens the state of name and wraps it in a handle made by make; a name that no process had
// open is taken at once by the calling thread when takeIfNew.
template <typename Make>
auto openHandle(std::string_view name, bool* existed, bool takeIfNew, Make make)
    -> decltype(make(nullptr)) {
    try {
        bool found = false;
        LockState* state = nullptr;
        {
            std::lock_guard<std::mutex> guard(LockTable::mutex());
            state = states().acquire(name, &found, takeIfNew);
        }
        if (!state) {
            return nullptr;
        }
        decltype(make(nullptr)) handle;
        try {
            handle = make(state);
        } catch (...) {
            closeState(state);
            throw;
        }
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

NamedSemaphore::~NamedSemaphore() = default;
NamedMutex::~NamedMutex() = default;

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
        std::lock_guard<std::mutex> guard(LockTable::mutex());
        if (states().openHere(name)) {
            return true;
        }
        LockTable* table = LockTable::current();
        return table && table->openElsewhere(name);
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
