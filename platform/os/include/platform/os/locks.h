// Named locks shared by every process of the user's desktop, in place of named kernel
// semaphores and mutexes. Each is a lock word in a table that the user's processes share (a
// mapping in the per-user runtime folder): taking a free lock and giving it back stay in user
// space, a waiter sleeps until the release wakes it, and a lock whose holder died is free for
// the next waiter (as an abandoned object is released). A process keeps two files open for all
// its names together. Within one process, every open of one name shares one object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/os/export.h"

namespace platform::os {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult {
    Acquired,  // the lock is now held
    Abandoned, // held; its previous holder (a mutex owner) died without releasing it. Not
               // reported by this implementation: a dead holder's lock is simply free, and the
               // next wait returns Acquired. Callers still treat Abandoned as held.
    Timeout,   // not taken within the time-out
    Failed,    // the lock could not be waited on (the last error tells why)
};

// The lock word of a name as every handle of this process shares it: a take of a free lock and a
// give-back that no thread waits for are one atomic operation on it, made inline by the handles
// (a lock taken and given back often need not pay a call for it). Kept by the lock layer.
class SemaphoreWord {
public:
    // Takes the word when it is free. False when it is held, or when this process must register
    // the name again first (a forked child): the handle's wait then decides.
    bool takeIfFree() const noexcept {
        uint32_t me = 0;
        uint32_t* word = mine(me);
        uint32_t free = 0;
        return word && std::atomic_ref<uint32_t>(*word).compare_exchange_strong(
                           free, me, std::memory_order_acquire, std::memory_order_relaxed);
    }
    // Gives the word back when this process holds it and no thread sleeps on it. False when it
    // changed nothing (not held here, a sleeper to wake, or the name to register again): the
    // handle's release then decides.
    bool giveBackIfUncontended() const noexcept {
        uint32_t me = 0;
        uint32_t* word = mine(me);
        uint32_t held = me;
        return word && std::atomic_ref<uint32_t>(*word).compare_exchange_strong(
                           held, 0, std::memory_order_release, std::memory_order_relaxed);
    }

protected:
    SemaphoreWord() = default;
    ~SemaphoreWord() = default;
    SemaphoreWord(const SemaphoreWord&) = delete;
    SemaphoreWord& operator=(const SemaphoreWord&) = delete;

    std::atomic<uint32_t*> m_word{nullptr}; // the name's word in the shared table
    std::atomic<uint32_t> m_boundAs{0};     // the id of this process the name is registered under
    // The id under which this process now holds words of the table (0 in a forked child until it
    // uses the table again).
    const std::atomic<uint32_t>* m_self = nullptr;

private:
    // The word and this process's id; null while the name is registered under another id.
    uint32_t* mine(uint32_t& me) const noexcept {
        me = m_self->load(std::memory_order_acquire);
        if (me == 0 || m_boundAs.load(std::memory_order_acquire) != me) {
            return nullptr;
        }
        return m_word.load(std::memory_order_relaxed);
    }
};

// A binary semaphore: one holder at a time, released by any thread of the holding process.
// Counts are emulated: the initial count is 0 or 1 and a release while the semaphore is free
// fails (so an unmatched release never lets two holders in). The maximum a caller gives is kept
// only for release results.
class PLATFORM_API NamedSemaphore {
public:
    // Creates or opens the semaphore of that name. existed (when given) tells whether another
    // handle of the name was open in any process; the last error is then kErrorAlreadyExists
    // (else 0). Null on failure (last error set).
    static std::unique_ptr<NamedSemaphore> open(std::string_view name, long initialCount = 1,
                                                long maximumCount = 1, bool* existed = nullptr);
    virtual ~NamedSemaphore();

    // Takes the semaphore, waiting at most timeoutMs (kInfinite: no limit; 0: one try).
    WaitResult wait(uint32_t timeoutMs) {
        return m_word.takeIfFree() ? WaitResult::Acquired : waitAfterTry(timeoutMs);
    }
    // Gives it back. previousCount (when given) receives the count before the release (0). False,
    // with the last error kErrorInvalidParameter, when it was not taken.
    bool release(long* previousCount = nullptr) {
        if (!m_word.giveBackIfUncontended()) {
            return releaseAfterTry(previousCount);
        }
        if (previousCount) {
            *previousCount = 0;
        }
        return true;
    }
    // True while some thread of this process holds it (not a view of other processes).
    virtual bool heldHere() const = 0;
    // The shared word, for a caller that makes the inline take and give-back itself. It lives as
    // long as the handle.
    const SemaphoreWord& word() const { return m_word; }

protected:
    explicit NamedSemaphore(const SemaphoreWord& word) : m_word(word) {}

private:
    // wait and release after their inline try changed nothing.
    virtual WaitResult waitAfterTry(uint32_t timeoutMs) = 0;
    virtual bool releaseAfterTry(long* previousCount) = 0;

    const SemaphoreWord& m_word;
};

// A recursive mutex owned by one thread, as a named kernel mutex is. Releasing from a thread that
// does not own it fails with kErrorNotOwner. open sets the last error as NamedSemaphore::open.
class PLATFORM_API NamedMutex {
public:
    static std::unique_ptr<NamedMutex> open(std::string_view name, bool initialOwner = false,
                                            bool* existed = nullptr);
    virtual ~NamedMutex();
    virtual WaitResult wait(uint32_t timeoutMs) = 0;
    virtual bool release() = 0;
};

// True when a handle of that lock name is open in another process or in this one (the test of
// "does the named object exist" that single-instance checks make). Does not create anything.
PLATFORM_API bool namedObjectExists(std::string_view name);

// Holds a NamedMutex for a scope; waits boundedly. owns() tells whether it was taken.
class PLATFORM_API ScopedNamedLock {
public:
    ScopedNamedLock(NamedMutex& m, uint32_t timeoutMs);
    ~ScopedNamedLock();
    bool owns() const { return m_owns; }
    ScopedNamedLock(const ScopedNamedLock&) = delete;
    ScopedNamedLock& operator=(const ScopedNamedLock&) = delete;

private:
    NamedMutex& m_mutex;
    bool m_owns;
};

} // namespace platform::os
