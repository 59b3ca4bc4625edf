// The per-user table behind the named locks (see lock-table.cpp): for every lock name that a
// process of the user has open, one 32-bit lock word in a shared mapping of the runtime folder,
// and the processes that have the name open. Taking and giving back a free lock is one atomic
// operation on the word; a waiter sleeps on the word (a futex) and is woken by the release. A
// holder that died is told from a live one by a byte lock that each process holds, once, on a
// second file for as long as it lives, so the files open stay two however many names exist.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/os/mapping.h"

namespace platform::os::detail {

// Set in a lock word while a thread may sleep on it; the rest of the word is the holder's id.
inline constexpr uint32_t kLockWaiters = 0x8000'0000u;

enum class WordWait {
    Taken,         // the word now holds the caller's id
    TakenFromDead, // the same, taken over from a holder that died
    Timeout,
};

struct SharedLockTable; // the layout of the mapping

class LockTable {
public:
    // Serialises this process's changes of its tables and the lock layer's own bookkeeping. Held
    // across fork, so that a child never starts with it taken.
    static std::mutex& mutex();

    // The table of the runtime folder now in force, attached when this process has not used it
    // yet (and again in a forked child); a table stays attached until the process ends. The
    // caller holds mutex(). Null with the last error set when the folder or the table's files
    // cannot be used.
    static LockTable* current();

    // The id under which this process holds words of this table; 0 in a forked child until it
    // uses the table again (ensureAttached).
    uint32_t self() const noexcept { return m_self.load(std::memory_order_acquire); }
    // The same as the word it is kept in, for readers that keep a reference to it.
    const std::atomic<uint32_t>& selfId() const noexcept { return m_self; }
    // Claims an id when this process has none (a forked child). The caller holds mutex().
    bool ensureAttached();

    // A name bound for this process: the record that holds its word.
    struct Binding {
        uint32_t record;
        uint32_t* word;
        bool others; // another live process had the name open
        bool taken;  // the word was given to this process at once (takeIfNew)
    };
    // Registers this process as a user of name, adding the name when no process has it. With
    // takeIfNew, a name that no other live process had open is taken by this process before any
    // other process can find it. The caller holds mutex(). Nothing, with the last error set, on
    // failure.
    std::optional<Binding> bind(std::string_view name, bool takeIfNew);
    // Ends this process's use of a record: gives its word back when this process holds it, and
    // drops the name when no live process uses it any more. The caller holds mutex().
    void unbind(uint32_t record);
    // True when a live process other than this one has name open. The caller holds mutex().
    bool openElsewhere(std::string_view name);

    // Takes a word for me, waiting at most timeoutMs of real time (0xFFFFFFFF: no limit), and
    // takes it over when its holder has died. Needs no lock.
    WordWait acquire(uint32_t* word, uint32_t me, uint32_t timeoutMs);
    // The same after a try that found the word holding seen (not 0).
    WordWait acquireHeld(uint32_t* word, uint32_t me, uint32_t timeoutMs, uint32_t seen);
    // Gives a word back when me holds it, waking one sleeper; false when me does not hold it.
    static bool release(uint32_t* word, uint32_t me) noexcept {
        std::atomic_ref<uint32_t> w(*word);
        uint32_t v = w.load(std::memory_order_relaxed);
        do {
            if (me == 0 || (v & ~kLockWaiters) != me) {
                return false;
            }
        } while (
            !w.compare_exchange_weak(v, 0, std::memory_order_release, std::memory_order_relaxed));
        if (v & kLockWaiters) {
            wakeOne(word);
        }
        return true;
    }
    // True while the process that holds words as id lives (this process counts as alive).
    bool alive(uint32_t id) noexcept;

    LockTable(const LockTable&) = delete;
    LockTable& operator=(const LockTable&) = delete;

private:
    class Guard;
    // Wakes one thread sleeping on the word.
    static void wakeOne(uint32_t* word) noexcept;
    using LivenessCache = std::unordered_map<uint32_t, bool>;

    LockTable(std::string folder, dev_t dev, ino_t ino, std::unique_ptr<SharedMapping> mapping);
    ~LockTable();
    static void afterForkInChild() noexcept;

    bool aliveCached(uint32_t id, LivenessCache* cache);
    bool wordFreeLocked(uint32_t record, LivenessCache* cache);
    uint32_t findLocked(std::string_view name, uint32_t hash) const;
    bool nameEqualsLocked(uint32_t record, std::string_view name) const;
    uint32_t createLocked(std::string_view name, uint32_t hash, uint32_t word);
    uint32_t allocRecordLocked();
    void freeRecordLocked(uint32_t record);
    void freeChunksLocked(uint32_t firstChunk);
    void freeNameLocked(uint32_t record);
    uint32_t allocOpenerLocked();
    void freeOpenerLocked(uint32_t opener);
    bool addOpenerLocked(uint32_t record);
    void removeOpenerLocked(uint32_t record);
    bool othersOpenLocked(uint32_t record, LivenessCache* cache);
    void dropIfUnusedLocked(uint32_t record, LivenessCache* cache);
    void insertIndexLocked(uint32_t record);
    void rebuildIndexLocked();
    void collectLocked();
    void repairLocked();

    const std::string m_folder;
    const dev_t m_dev;
    const ino_t m_ino;
    std::unique_ptr<SharedMapping> m_mapping;
    SharedLockTable* m_table;
    std::atomic<int> m_owners{-1}; // the owners file, with this process's byte lock on it
    std::atomic<uint32_t> m_self{0};
};

} // namespace platform::os::detail
