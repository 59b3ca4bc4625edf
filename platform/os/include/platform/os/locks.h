// Named locks shared by every process of the user's desktop, in place of named kernel
// semaphores and mutexes. Each is a lock word in a table that the user's processes share (a
// mapping in the per-user runtime folder): taking a free lock and giving it back stay in user
// space, a waiter sleeps until the release wakes it, and a lock whose holder died is free for
// the next waiter (as an abandoned object is released). A process keeps two files open for all
// its names together. Within one process, every open of one name shares one object.
#pragma once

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
    virtual WaitResult wait(uint32_t timeoutMs) = 0;
    // Gives it back. previousCount (when given) receives the count before the release (0). False,
    // with the last error kErrorInvalidParameter, when it was not taken.
    virtual bool release(long* previousCount = nullptr) = 0;
    // True while some thread of this process holds it (not a view of other processes).
    virtual bool heldHere() const = 0;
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
