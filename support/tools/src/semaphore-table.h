// The table of named locks behind the Semaphore* exports. Slots keep their order (the first free
// slot takes a new name, lookups find the first match), but names are found through an index
// (name -> slot) and free slots through an ordered set, so no operation scans the table.
//
// A slot's lock is either a desktop-wide NamedSemaphore under the slot's name, or a lock private
// to the process (tracked blocks: another process's block at the same address is another lock).
// Locks the library registers for itself are pinned: the public release leaves them alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/locks.h"

namespace tools {

// One lock object behind a slot.
class SlotLock {
public:
    virtual ~SlotLock() = default;
    virtual platform::os::WaitResult wait(uint32_t timeoutMs) = 0;
    // False when the lock was not taken (the release then changes nothing).
    virtual bool release() = 0;

    // The slot's entered mark: set by an entry, cleared by a leave.
    std::atomic<bool> entered{false};
    // Set when the lock's slot is unregistered (or the table ends): a wait that ends after it
    // gives the lock back and fails, as a wait on a closed handle does.
    std::atomic<bool> retired{false};
};

inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// Takes lock with waits of SemaphoreTable::kTryWaitMs and pauses of kTryPauseMs between them:
// at most tries waits (0: no limit) and never past deadline (process clock). While the process
// clock follows real time, each pause is a wait on the lock itself, so a holder that leaves
// ends it at once; under a clock that stands still (a test's), the pauses are slept on that
// clock. tries 0 without a deadline waits for the lock without limit.
bool takeWithin(SlotLock& lock, uint32_t tries, uint64_t deadline);

enum class LockKind {
    Caller, // a desktop-wide lock registered by a caller
    Pinned, // a desktop-wide lock of the library itself; unregistered only when the table ends
    Block,  // a tracked block's lock: private to the process, pinned
};

enum class EntryResult {
    Taken,   // the lock is now held
    Unknown, // no slot has the name: nothing was taken
    Failed,  // not taken within the tries, the table is off, or the slot went away meanwhile
};

class SemaphoreTable {
public:
    static constexpr uint32_t kSlotCount = 102'400;
    static constexpr size_t kNameMax = 63;
    // Waits of SemaphoreEntry and the pause between two of them.
    static constexpr uint32_t kTryWaitMs = 1;
    static constexpr uint32_t kTryPauseMs = 500;
    // The most the end of the table and a release wait for holders to leave.
    static constexpr uint64_t kCloseWaitMs = 30'000;

    explicit SemaphoreTable(uint32_t slotCount = kSlotCount);
    ~SemaphoreTable();
    SemaphoreTable(const SemaphoreTable&) = delete;
    SemaphoreTable& operator=(const SemaphoreTable&) = delete;

    // Switches the table on; a second call keeps the registered slots.
    void begin();
    // Switches it off and closes every lock (bounded wait for holders). False when it was off.
    bool end();
    bool ready() const;

    // Registers name; true when registered or already registered.
    bool create(std::string_view name, LockKind kind);
    // Unregisters a Caller lock after taking it (bounded wait); pinned locks stay.
    void release(std::string_view name);
    // Unregisters a lock the calling thread holds, releasing it (a tracked block being freed).
    void releaseHeld(std::string_view name);
    // tries 0: no limit; n: at most n waits of kTryWaitMs with kTryPauseMs pauses between
    // (takeWithin).
    EntryResult entry(std::string_view name, uint32_t tries);
    void leave(std::string_view name);
    bool isEntry(std::string_view name) const;
    bool isExist(std::string_view name) const;

    // The slot that holds name, or -1 (the table's order, for tests).
    int slotOf(std::string_view name) const;
    size_t registeredCount() const;

private:
    struct Slot {
        char name[64] = {};
        uint8_t nameLen = 0;
        std::shared_ptr<SlotLock> lock; // its entered mark is the slot's
        LockKind kind = LockKind::Caller;
    };
    // An entry of the name index: the name's hash and its slot + 1 (0: empty).
    struct IndexEntry {
        size_t hash = 0;
        uint32_t slot = 0;
    };

    // Callers hold m_mutex.
    int findLocked(std::string_view name) const;
    bool slotHoldsLocked(size_t index, std::string_view name) const;
    void indexInsertLocked(uint32_t slot);
    void indexEraseLocked(uint32_t slot);
    int firstFreeLocked() const;
    // The result of create when it is decided without a new slot (off, known, or full).
    std::optional<bool> decideCreateLocked(std::string_view name) const;
    void takeSlotLocked(uint32_t index);
    void freeSlotLocked(uint32_t index);
    std::shared_ptr<SlotLock> lockOfLocked(std::string_view name, int* index) const;

    const uint32_t m_slotCount;
    mutable std::mutex m_mutex;
    bool m_ready = false;
    std::vector<Slot> m_slots;      // grows up to the high-water mark, at most m_slotCount
    uint32_t m_highWater = 0;       // slots from here on have never been used since the last clear
    std::set<uint32_t> m_freeBelow; // free slots below the high-water mark
    // name -> slot: open addressing with linear probing over a power-of-two array, at most half
    // full; the names themselves are the slots'.
    std::vector<IndexEntry> m_index;
    size_t m_indexCount = 0;
    mutable uint32_t m_lastFound = 0; // the slot of the last look-up (checked by its name)
};

// Opens the lock object of a kind for name; null on failure.
std::shared_ptr<SlotLock> openSlotLock(std::string_view name, LockKind kind);

} // namespace tools

namespace tools {

// The process's table, used by the exports and by the library's own lists and blocks.
SemaphoreTable& processLockTable();

} // namespace tools
