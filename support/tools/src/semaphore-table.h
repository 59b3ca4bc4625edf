// The table of named locks behind the Semaphore* exports. Slots keep their order (the first free
// slot takes a new name, lookups find the first match), but names are found through an index
// (name -> entry) and free slots through an ordered set, so no operation scans the table.
//
// Entry, leave and the other look-ups take no lock of the table: they read the index while the
// calling thread is marked as reading (a per-thread counter, never shared between threads), and
// a change that unlinks an entry or replaces the index frees the old one only once every read
// that was under way has ended. Each thread keeps its last few look-ups with the table's
// generation of the time; while the generation stands, no entry was unlinked, so a name found
// again among them needs neither its hash nor the index. Changes (registration, release, begin,
// end) are serialised by the table's own mutex, which no look-up takes. A thread blocked on a lock
// holds a reference of its own to the lock object, not a read mark, so a long wait never holds up a
// change.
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

// One lock object behind a slot. Its entered mark, written by every entry and leave, has a cache
// line of its own, apart from what each entry reads (the object's type, its semaphore, its
// retired mark and the derived lock's own members), and apart from the marks of other names.
class alignas(64) SlotLock {
public:
    virtual ~SlotLock() = default;
    // A desktop-wide lock goes to its named semaphore directly, without a call of its own.
    platform::os::WaitResult wait(uint32_t timeoutMs) {
        return m_named ? m_named->wait(timeoutMs) : waitHere(timeoutMs);
    }
    // False when the lock was not taken (the release then changes nothing).
    bool release() { return m_named ? m_named->release() : releaseHere(); }
    // The shared word of a desktop-wide lock, for the inline take and give-back of entry and
    // leave; null for a lock the derived class keeps itself.
    const platform::os::SemaphoreWord* sharedWord() const {
        return m_named ? &m_named->word() : nullptr;
    }

protected:
    // named: the semaphore of a desktop-wide lock, owned by the derived lock; null for a lock
    // the derived class keeps itself.
    explicit SlotLock(platform::os::NamedSemaphore* named) : m_named(named) {}
    virtual platform::os::WaitResult waitHere(uint32_t) { return platform::os::WaitResult::Failed; }
    virtual bool releaseHere() { return false; }

private:
    platform::os::NamedSemaphore* const m_named;

public:
    // Set when the lock's slot is unregistered (or the table ends): a wait that ends after it
    // gives the lock back and fails, as a wait on a closed handle does.
    std::atomic<bool> retired{false};
    // The slot's entered mark: set by an entry, cleared by a leave.
    alignas(64) std::atomic<bool> entered{false};
};

inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// Takes lock with waits of SemaphoreTable::kTryWaitMs and pauses of kTryPauseMs between them:
// at most tries waits (0: no limit) and never past deadline (process clock). While the process
// clock follows real time, each pause is a wait on the lock itself, so a holder that leaves
// ends it at once; under a clock that stands still (a test's), the pauses are slept on that
// clock. tries 0 without a deadline waits for the lock without limit.
bool takeWithin(SlotLock& lock, uint32_t tries, uint64_t deadline);
// The same after its first wait, begun at before (process clock), timed out.
bool takeAfterFirstTry(SlotLock& lock, uint32_t tries, uint64_t deadline, uint64_t before);

enum class LockKind {
    Caller, // a desktop-wide lock registered by a caller
    Pinned, // a desktop-wide lock of the library itself; unregistered only when the table ends
    Block,  // a tracked block's lock: private to the process, pinned
};

enum class EntryResult {
    Taken,   // the lock is now held
    Unknown, // no slot has the name: nothing was taken
    Failed,  // not taken within the tries, the table is off, or the slot went away meanwhile
    // Inside the table only: the entry goes on waiting outside its read (never returned by
    // entry).
    Contended,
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
    // The same by the caller's text and value, named as LockName names them: a name among the
    // calling thread's last look-ups is found without measuring the text first.
    EntryResult entry(const char* text, uintptr_t value, uint32_t tries);
    void leave(const char* text, uintptr_t value);
    bool isEntry(std::string_view name) const;
    bool isExist(std::string_view name) const;

    // The slot that holds name, or -1 (the table's order, for tests).
    int slotOf(std::string_view name) const;
    size_t registeredCount() const;

private:
    // A registered name. Fixed from its registration on; unlinked by a change and freed once no
    // read can still see it.
    struct Entry {
        // The lock's shared word (lock->sharedWord()), read beside the name by entry and leave.
        const platform::os::SemaphoreWord* word = nullptr;
        size_t hash = 0;
        uint32_t slot = 0;
        LockKind kind = LockKind::Caller;
        uint8_t nameLen = 0;
        char name[64] = {};
        std::shared_ptr<SlotLock> lock; // its entered mark is the slot's
    };
    // name -> entry: open addressing with linear probing over a power-of-two array, at most half
    // full counting the cells of removed names (which stay marked so that no probe run is cut).
    // Only changes write to it; an index that is replaced is not written to any more.
    struct Index {
        explicit Index(size_t capacity);
        size_t mask;
        std::unique_ptr<std::atomic<Entry*>[]> cells;
    };
    // What a change leaves to be freed: its destructor waits for the reads under way to end,
    // then frees it. Declared before the change's lock guard, so the wait runs unlocked.
    struct Retired {
        std::vector<Entry*> entries;
        std::unique_ptr<Index> index;
        Retired() = default;
        Retired(const Retired&) = delete;
        Retired& operator=(const Retired&) = delete;
        ~Retired();
    };

    // Inside a read (or with m_mutex held).
    const Entry* find(std::string_view name, size_t hash) const;
    // Inside a read: the entry of name, from the calling thread's last look-ups when none of
    // them has been unlinked since, else from the index (and then kept among them).
    const Entry* lookUp(std::string_view name) const;
    const Entry* lookUpInIndex(std::string_view name, uint64_t generation) const;
    // Inside a read: the entry whose name a NUL-terminated text is, among the calling thread's
    // last look-ups; null when it is not among them.
    const Entry* keptEntryOfText(const char* text) const;
    // Inside a read: the entry LockName names, null for none.
    [[gnu::noinline]] const Entry* lookUpText(const char* text, uintptr_t value) const;
    // An entry that waits on past its read: a reference of its own to the lock, and whether the
    // first of its tries was waited for (and when it began).
    struct ContendedEntry {
        std::shared_ptr<SlotLock> lock;
        bool waited = false;
        uint64_t firstWait = 0;
    };
    // Inside a read: takes the entry's lock when it is free or within the first try (or fails as
    // an entry of it does); Contended, with contended set, when the entry has to wait on outside
    // the read.
    EntryResult tryEntryOf(const Entry* found, uint32_t tries, ContendedEntry& contended);
    // Outside a read.
    static EntryResult waitForEntry(ContendedEntry& contended, uint32_t tries);
    // Inside a read.
    void leaveOf(const Entry* found);
    // entry by text and value when its quick way (a kept look-up of a free desktop-wide lock)
    // did not take the lock: the whole way, from the look-up on.
    [[gnu::noinline]] EntryResult entryAnyWay(const char* text, uintptr_t value, uint32_t tries);

    // Callers hold m_mutex.
    Entry* findLocked(std::string_view name, size_t hash) const;
    // The result of create when it is decided without a new slot (off, known, or full).
    std::optional<bool> decideCreateLocked(std::string_view name, size_t hash) const;
    int firstFreeLocked() const;
    void takeSlotLocked(uint32_t index);
    void insertLocked(Entry* entry, Retired& retired);
    // Unlinks the entry, marks its lock retired and frees its slot; the entry goes to retired.
    void unlinkLocked(Entry* entry, Retired& retired);

    const uint32_t m_slotCount;
    mutable std::mutex m_mutex; // serialises changes; no look-up takes it
    // Changes whenever an entry may have been unlinked (release, end): an entry a thread found
    // while it held a value is still linked while the value stands. Values are unique among all
    // the tables of the process, so a thread's kept look-ups never match another table.
    std::atomic<uint64_t> m_generation;
    std::atomic<bool> m_ready{false};
    std::atomic<Index*> m_index{nullptr}; // null while no name was ever registered or after end
    // Under m_mutex:
    std::vector<Entry*> m_slots;    // by slot, up to the high-water mark, at most m_slotCount
    uint32_t m_highWater = 0;       // slots from here on have never been used since the last clear
    std::set<uint32_t> m_freeBelow; // free slots below the high-water mark
    size_t m_live = 0;              // index cells naming an entry
    size_t m_removed = 0;           // index cells of removed names
    // Unlinked entries of tracked blocks, freed together (one wait for the reads for many
    // frees); their locks are private to the process, so nothing outside sees them linger.
    std::vector<Entry*> m_unlinkedBlocks;
};

// Opens the lock object of a kind for name; null on failure.
std::shared_ptr<SlotLock> openSlotLock(std::string_view name, LockKind kind);

} // namespace tools

namespace tools {

// The process's table, used by the exports and by the library's own lists and blocks. It lives
// until exit, so late callers (other libraries' destructors) still find it.
inline SemaphoreTable& processLockTable() {
    static SemaphoreTable* table = new SemaphoreTable;
    return *table;
}

} // namespace tools
