// The per-user lock table.
//
// One shared mapping of the runtime folder (a SharedMapping, so that it starts zero-filled when
// no process uses it and a zero-filled table is empty) holds:
//   - a header: the table's own lock word, the free lists and, per process slot, the generation
//     of the slot's current user;
//   - records of 64 bytes, one cache line each: a lock record carries the lock word, the name's
//     hash and length, the first 40 bytes of the name, the first chunk record of the rest of a
//     longer name and the list of its openers;
//   - opener records: one per (name, process) that has the name open;
//   - an open-addressing index (linear probing) from the name's hash to its lock record.
// Everything but the lock words and the generations is changed under the table's lock word.
//
// Every process that uses the table claims one of 4095 process slots by taking an OFD write lock
// on that byte of the owners file, and keeps it while it lives; the kernel drops it when the
// process ends, however it ends. A process's id is its slot number and the slot's generation
// (bumped by every new user of the slot), so an id outlives its process in no way: a holder id
// whose slot has another generation, or whose byte nobody holds, belongs to a dead process, and
// its lock word is taken over by the next waiter.
//
// Lock words: 0 is free; otherwise the holder's id, with kLockWaiters set once a thread may sleep
// on the word. Waiters sleep on the word with a futex in slices, so that a holder that died
// without a release is noticed within a slice.
//
// The table's structure (index, free lists, opener lists) is derived from the records' kinds and
// the openers' record fields, which are written last when something is added and first when it
// goes. A process that dies holding the table's lock may leave the derived parts half changed;
// the process that takes the lock over rebuilds them from the records.
#include "lock-table.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "lock-table-layout.h"
#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"
#include "posix-util.h"

namespace platform::os::detail {

namespace {

// The table's own lock is held for short changes only; a wait for it is bounded all the same.
constexpr uint32_t kTableWaitMs = 5'000;
// The longest a waiter sleeps before it checks whether the holder still lives.
constexpr long kLivenessSliceMs = 25;

uint32_t hashName(std::string_view name) noexcept {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

size_t chunksFor(size_t nameLen) noexcept {
    return nameLen <= kTextBytes ? 0 : (nameLen - kTextBytes + kTextBytes - 1) / kTextBytes;
}

inline std::atomic_ref<uint32_t> atomicWord(uint32_t& word) noexcept {
    return std::atomic_ref<uint32_t>(word);
}

// Sleeps while *word == expected, at most ms of real time, unless woken.
void futexWait(uint32_t* word, uint32_t expected, long ms) noexcept {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1'000'000L};
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void futexWakeOne(uint32_t* word) noexcept {
    ::syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Every table this process has attached, one per runtime folder; kept until exit.
std::vector<LockTable*>& attachedTables() {
    static auto* tables = new std::vector<LockTable*>;
    return *tables;
}

std::once_flag g_forkHandlers;

} // namespace

// Holds the table's lock word for a scope (the caller holds LockTable::mutex()).
class LockTable::Guard {
public:
    explicit Guard(LockTable& table) : m_table(table) {
        WordWait r = table.acquire(&table.m_table->header.tableLock, table.self(), kTableWaitMs);
        m_held = r != WordWait::Timeout;
        if (!m_held) {
            setLastError(kErrorWaitTimeout);
        } else if (r == WordWait::TakenFromDead) {
            table.repairLocked();
        }
    }
    ~Guard() {
        if (m_held) {
            LockTable::release(&m_table.m_table->header.tableLock, m_table.self());
        }
    }
    explicit operator bool() const { return m_held; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    LockTable& m_table;
    bool m_held = false;
};

std::mutex& LockTable::mutex() {
    static auto* m = new std::mutex; // lives until exit, also for late destructors
    return *m;
}

LockTable::LockTable(std::string folder, dev_t dev, ino_t ino,
                     std::unique_ptr<SharedMapping> mapping)
    : m_folder(std::move(folder)), m_dev(dev), m_ino(ino), m_mapping(std::move(mapping)),
      m_table(static_cast<SharedLockTable*>(m_mapping->data())) {}

LockTable::~LockTable() {
    int fd = m_owners.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
}

void LockTable::afterForkInChild() noexcept {
    // The child shares the parent's open owners file, and with it the parent's slot: it closes
    // its copy (the parent keeps the lock) and claims a slot of its own at its next use.
    for (LockTable* table : attachedTables()) {
        int fd = table->m_owners.exchange(-1);
        if (fd >= 0) {
            ::close(fd);
        }
        table->m_self.store(0);
    }
    mutex().unlock();
}

LockTable* LockTable::current() {
    std::call_once(g_forkHandlers, [] {
        ::pthread_atfork([] { mutex().lock(); }, [] { mutex().unlock(); },
                         [] { afterForkInChild(); });
    });
    const std::filesystem::path folderPath = runtimeFolder();
    if (folderPath.empty()) {
        return nullptr;
    }
    const std::string folder = folderPath.string();
    struct stat st = {};
    if (::stat(folder.c_str(), &st) != 0) {
        setLastErrorFromErrno();
        return nullptr;
    }
    std::vector<LockTable*>& tables = attachedTables();
    for (LockTable* table : tables) {
        if (table->m_folder == folder && table->m_dev == st.st_dev && table->m_ino == st.st_ino) {
            return table->ensureAttached() ? table : nullptr;
        }
    }
    // Tables of other folders stay attached: after a fork, this process shares their open files
    // with its child, and closing them here could let the other believe it is their last user.
    auto mapping = SharedMapping::open(kTableName, sizeof(SharedLockTable));
    if (!mapping) {
        return nullptr;
    }
    auto* table = new LockTable(folder, st.st_dev, st.st_ino, std::move(mapping));
    if (!table->ensureAttached()) {
        delete table;
        return nullptr;
    }
    tables.push_back(table);
    return table;
}

bool LockTable::ensureAttached() {
    if (self() != 0) {
        return true;
    }
    // The owners file must be the one beside this table: a forked child that has moved to
    // another runtime folder (or user) no longer reaches this table.
    struct stat st = {};
    if (runtimeFolder().string() != m_folder || ::stat(m_folder.c_str(), &st) != 0 ||
        st.st_dev != m_dev || st.st_ino != m_ino) {
        setLastError(kErrorAccessDenied);
        return false;
    }
    UniqueFd fd = openRuntimeObjectFile(kOwnersPrefix, kOwnersName, true);
    if (!fd.valid()) {
        return false;
    }
    for (uint32_t slot = 0; slot < kProcessSlots; ++slot) {
        int r = tryByteLock(fd.get(), static_cast<off_t>(slot), LockKind::Write);
        if (r < 0) {
            setLastErrorFromErrno();
            return false;
        }
        if (r == 0) {
            continue; // a live process uses this slot
        }
        // The slot is ours until this process ends. A new generation tells the ids of its
        // earlier users (dead, perhaps still named in lock words) from ours.
        auto generation = atomicWord(m_table->header.generation[slot]);
        uint32_t next = (generation.load() + 1) & kGenerationMask;
        if (next == 0) {
            next = 1;
        }
        generation.store(next, std::memory_order_release);
        m_owners.store(fd.release());
        m_self.store((next << kSlotBits) | (slot + 1), std::memory_order_release);
        return true;
    }
    setLastError(kErrorBusy); // every slot is in use by a live process
    return false;
}

bool LockTable::alive(uint32_t id) noexcept {
    if (id == self()) {
        return true;
    }
    const uint32_t slot = id & kSlotMask;
    if (slot == 0 || slot > kProcessSlots) {
        return false;
    }
    const uint32_t generation = id >> kSlotBits;
    if (atomicWord(m_table->header.generation[slot - 1]).load(std::memory_order_acquire) !=
        generation) {
        return false; // the slot has had a new user since
    }
    const int fd = m_owners.load();
    if (fd < 0) {
        return true; // cannot tell: never take a lock from a holder that may live
    }
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = static_cast<off_t>(slot - 1);
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        return true;
    }
    return probe.l_type != F_UNLCK;
}

bool LockTable::aliveCached(uint32_t id, LivenessCache* cache) {
    if (!cache) {
        return alive(id);
    }
    auto [it, added] = cache->try_emplace(id, false);
    if (added) {
        it->second = alive(id);
    }
    return it->second;
}

WordWait LockTable::acquire(uint32_t* word, uint32_t me, uint32_t timeoutMs) {
    uint32_t v = 0;
    if (atomicWord(*word).compare_exchange_strong(v, me, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
        return WordWait::Taken;
    }
    return acquireHeld(word, me, timeoutMs, v);
}

WordWait LockTable::acquireHeld(uint32_t* word, uint32_t me, uint32_t timeoutMs, uint32_t v) {
    auto w = atomicWord(*word);
    // Takes the word over from a holder that died; v is the value seen.
    auto takeFromDead = [&](uint32_t seen) {
        const uint32_t holder = seen & ~kLockWaiters;
        if (holder == 0 || alive(holder)) {
            return false;
        }
        return w.compare_exchange_strong(seen, me | (seen & kLockWaiters),
                                         std::memory_order_acquire, std::memory_order_relaxed);
    };
    if (timeoutMs == 0) {
        return takeFromDead(v) ? WordWait::TakenFromDead : WordWait::Timeout;
    }
    // A holder that died is taken over before anyone sleeps on its word.
    v = w.load(std::memory_order_relaxed);
    if (v != 0 && takeFromDead(v)) {
        return WordWait::TakenFromDead;
    }
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == 0xFFFF'FFFFu;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        v = w.load(std::memory_order_relaxed);
        if (v == 0) {
            // Others may still sleep on the word: the mark stays, so the next release wakes one.
            if (w.compare_exchange_weak(v, me | kLockWaiters, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
                return WordWait::Taken;
            }
            continue;
        }
        if ((v & kLockWaiters) == 0) {
            if (!w.compare_exchange_weak(v, v | kLockWaiters, std::memory_order_relaxed,
                                         std::memory_order_relaxed)) {
                continue;
            }
            v |= kLockWaiters;
        }
        long sliceMs = kLivenessSliceMs;
        if (!forever) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                return takeFromDead(v) ? WordWait::TakenFromDead : WordWait::Timeout;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            sliceMs = std::min<long>(sliceMs, static_cast<long>(left));
        }
        futexWait(word, v, sliceMs);
        if (w.load(std::memory_order_relaxed) == v && takeFromDead(v)) {
            return WordWait::TakenFromDead;
        }
    }
}

void LockTable::wakeOne(uint32_t* word) noexcept {
    futexWakeOne(word);
}

// --- Names ------------------------------------------------------------------------------------

bool LockTable::nameEqualsLocked(uint32_t record, std::string_view name) const {
    const Header& h = m_table->header;
    const Record& rec = m_table->records[record];
    if (rec.kind != kLockRecord || rec.nameLen != name.size()) {
        return false;
    }
    size_t pos = std::min(name.size(), kTextBytes);
    if (std::memcmp(rec.text, name.data(), pos) != 0) {
        return false;
    }
    uint32_t chunk = rec.next;
    while (pos < name.size()) {
        if (chunk == 0 || chunk > h.recordHigh || m_table->records[chunk - 1].kind != kNameChunk) {
            return false;
        }
        const Record& part = m_table->records[chunk - 1];
        const size_t n = std::min(name.size() - pos, kTextBytes);
        if (std::memcmp(part.text, name.data() + pos, n) != 0) {
            return false;
        }
        pos += n;
        chunk = part.next;
    }
    return true;
}

uint32_t LockTable::findLocked(std::string_view name, uint32_t hash) const {
    const Header& h = m_table->header;
    uint32_t i = hash & (kIndexSize - 1);
    for (uint32_t probes = 0; probes < kIndexSize; ++probes, i = (i + 1) & (kIndexSize - 1)) {
        const uint32_t entry = m_table->index[i];
        if (entry == kIndexEmpty) {
            return kNone;
        }
        if (entry == kIndexGone || entry > h.recordHigh) {
            continue;
        }
        const uint32_t record = entry - 1;
        if (m_table->records[record].hash == hash && nameEqualsLocked(record, name)) {
            return record;
        }
    }
    return kNone;
}

void LockTable::insertIndexLocked(uint32_t record) {
    Header& h = m_table->header;
    uint32_t i = m_table->records[record].hash & (kIndexSize - 1);
    while (m_table->index[i] != kIndexEmpty && m_table->index[i] != kIndexGone) {
        i = (i + 1) & (kIndexSize - 1);
    }
    if (m_table->index[i] == kIndexGone) {
        --h.indexGone;
    }
    m_table->index[i] = record + 1;
    ++h.indexUsed;
}

void LockTable::rebuildIndexLocked() {
    Header& h = m_table->header;
    std::memset(m_table->index, 0, sizeof m_table->index);
    h.indexUsed = 0;
    h.indexGone = 0;
    for (uint32_t r = 0; r < h.recordHigh; ++r) {
        if (m_table->records[r].kind == kLockRecord) {
            insertIndexLocked(r);
        }
    }
}

uint32_t LockTable::allocRecordLocked() {
    Header& h = m_table->header;
    if (h.recordFree != 0) {
        const uint32_t r = h.recordFree - 1;
        if (r < h.recordHigh && m_table->records[r].kind == kFreeRecord) {
            h.recordFree = m_table->records[r].next;
            m_table->records[r].next = 0;
            return r;
        }
        repairLocked(); // a broken free list: rebuilt from the records' kinds
        return allocRecordLocked();
    }
    return h.recordHigh < kRecordCount ? h.recordHigh++ : kNone;
}

void LockTable::freeRecordLocked(uint32_t record) {
    Header& h = m_table->header;
    std::memset(&m_table->records[record], 0, sizeof(Record));
    m_table->records[record].next = h.recordFree;
    h.recordFree = record + 1;
}

void LockTable::freeChunksLocked(uint32_t chunk) {
    const Header& h = m_table->header;
    while (chunk != 0 && chunk <= h.recordHigh && m_table->records[chunk - 1].kind == kNameChunk) {
        const uint32_t next = m_table->records[chunk - 1].next;
        freeRecordLocked(chunk - 1);
        chunk = next;
    }
}

uint32_t LockTable::createLocked(std::string_view name, uint32_t hash, uint32_t word) {
    // The chunks of a long name first, then the lock record, whose kind is written last.
    uint32_t firstChunk = 0;
    uint32_t lastChunk = kNone;
    for (size_t k = 0, chunks = chunksFor(name.size()); k < chunks; ++k) {
        const uint32_t c = allocRecordLocked();
        if (c == kNone) {
            freeChunksLocked(firstChunk);
            return kNone;
        }
        Record& part = m_table->records[c];
        const size_t pos = kTextBytes * (k + 1);
        std::memcpy(part.text, name.data() + pos, std::min(name.size() - pos, kTextBytes));
        part.kind = kNameChunk;
        if (lastChunk == kNone) {
            firstChunk = c + 1;
        } else {
            m_table->records[lastChunk].next = c + 1;
        }
        lastChunk = c;
    }
    const uint32_t r = allocRecordLocked();
    if (r == kNone) {
        freeChunksLocked(firstChunk);
        return kNone;
    }
    Record& rec = m_table->records[r];
    atomicWord(rec.word).store(word, std::memory_order_relaxed);
    rec.hash = hash;
    rec.openers = 0;
    rec.next = firstChunk;
    rec.nameLen = static_cast<uint32_t>(name.size());
    std::memcpy(rec.text, name.data(), std::min(name.size(), kTextBytes));
    rec.kind = kLockRecord;
    insertIndexLocked(r);
    return r;
}

void LockTable::freeNameLocked(uint32_t record) {
    Header& h = m_table->header;
    Record& rec = m_table->records[record];
    uint32_t i = rec.hash & (kIndexSize - 1);
    for (uint32_t probes = 0; probes < kIndexSize && m_table->index[i] != kIndexEmpty;
         ++probes, i = (i + 1) & (kIndexSize - 1)) {
        if (m_table->index[i] == record + 1) {
            m_table->index[i] = kIndexGone;
            --h.indexUsed;
            ++h.indexGone;
            break;
        }
    }
    rec.kind = kFreeRecord;
    freeChunksLocked(rec.next);
    freeRecordLocked(record);
    if (h.indexGone > kIndexSize / 4) {
        rebuildIndexLocked();
    }
}

// --- Openers ----------------------------------------------------------------------------------

uint32_t LockTable::allocOpenerLocked() {
    Header& h = m_table->header;
    if (h.openerFree != 0) {
        const uint32_t o = h.openerFree - 1;
        if (o < h.openerHigh && m_table->openers[o].record == 0) {
            h.openerFree = m_table->openers[o].next;
            m_table->openers[o].next = 0;
            return o;
        }
        repairLocked();
        return allocOpenerLocked();
    }
    return h.openerHigh < kOpenerCount ? h.openerHigh++ : kNone;
}

void LockTable::freeOpenerLocked(uint32_t opener) {
    Header& h = m_table->header;
    m_table->openers[opener] = Opener{};
    m_table->openers[opener].next = h.openerFree;
    h.openerFree = opener + 1;
}

bool LockTable::addOpenerLocked(uint32_t record) {
    const uint32_t o = allocOpenerLocked();
    if (o == kNone) {
        return false;
    }
    Opener& opener = m_table->openers[o];
    opener.owner = self();
    opener.next = m_table->records[record].openers;
    opener.record = record + 1;
    m_table->records[record].openers = o + 1;
    return true;
}

void LockTable::removeOpenerLocked(uint32_t record) {
    const Header& h = m_table->header;
    uint32_t* link = &m_table->records[record].openers;
    for (uint32_t steps = 0; *link != 0 && steps < h.openerHigh; ++steps) {
        if (*link > h.openerHigh) {
            *link = 0;
            return;
        }
        const uint32_t o = *link - 1;
        if (m_table->openers[o].owner == self()) {
            *link = m_table->openers[o].next;
            freeOpenerLocked(o);
            return;
        }
        link = &m_table->openers[o].next;
    }
}

bool LockTable::othersOpenLocked(uint32_t record, LivenessCache* cache) {
    const Header& h = m_table->header;
    bool others = false;
    uint32_t* link = &m_table->records[record].openers;
    for (uint32_t steps = 0; *link != 0 && steps < h.openerHigh; ++steps) {
        if (*link > h.openerHigh) {
            *link = 0;
            break;
        }
        const uint32_t o = *link - 1;
        const uint32_t owner = m_table->openers[o].owner;
        if (owner == self() || aliveCached(owner, cache)) {
            others = others || owner != self();
            link = &m_table->openers[o].next;
        } else {
            *link = m_table->openers[o].next; // a process that died with the name open
            freeOpenerLocked(o);
        }
    }
    return others;
}

bool LockTable::wordFreeLocked(uint32_t record, LivenessCache* cache) {
    const uint32_t holder =
        atomicWord(m_table->records[record].word).load(std::memory_order_relaxed) & ~kLockWaiters;
    return holder == 0 || !aliveCached(holder, cache);
}

void LockTable::dropIfUnusedLocked(uint32_t record, LivenessCache* cache) {
    if (m_table->records[record].kind == kLockRecord && m_table->records[record].openers == 0 &&
        wordFreeLocked(record, cache)) {
        freeNameLocked(record);
    }
}

void LockTable::collectLocked() {
    LivenessCache cache;
    const uint32_t high = m_table->header.recordHigh;
    for (uint32_t r = 0; r < high; ++r) {
        if (m_table->records[r].kind == kLockRecord) {
            othersOpenLocked(r, &cache);
            dropIfUnusedLocked(r, &cache);
        }
    }
}

void LockTable::repairLocked() {
    Header& h = m_table->header;
    h.recordHigh = std::min(h.recordHigh, kRecordCount);
    h.openerHigh = std::min(h.openerHigh, kOpenerCount);
    // Records in use: every lock record whose name chunks are all there, and those chunks.
    enum : uint8_t { kUnused, kUsedLock, kUsedChunk };
    std::vector<uint8_t> use(h.recordHigh, kUnused);
    for (uint32_t r = 0; r < h.recordHigh; ++r) {
        const Record& rec = m_table->records[r];
        if (rec.kind != kLockRecord || rec.nameLen > kMaxNameBytes) {
            continue;
        }
        std::vector<uint32_t> chain;
        uint32_t chunk = rec.next;
        bool whole = true;
        for (size_t k = 0, chunks = chunksFor(rec.nameLen); k < chunks && whole; ++k) {
            whole = chunk != 0 && chunk <= h.recordHigh &&
                    m_table->records[chunk - 1].kind == kNameChunk && use[chunk - 1] == kUnused;
            if (whole) {
                chain.push_back(chunk - 1);
                use[chunk - 1] = kUsedChunk;
                chunk = m_table->records[chunk - 1].next;
            }
        }
        if (!whole) {
            for (uint32_t c : chain) {
                use[c] = kUnused;
            }
            continue;
        }
        use[r] = kUsedLock;
    }
    h.recordFree = 0;
    for (uint32_t r = h.recordHigh; r-- > 0;) {
        if (use[r] == kUnused) {
            freeRecordLocked(r);
        } else if (use[r] == kUsedLock) {
            m_table->records[r].openers = 0;
        }
    }
    rebuildIndexLocked();
    h.openerFree = 0;
    for (uint32_t o = h.openerHigh; o-- > 0;) {
        Opener& opener = m_table->openers[o];
        if (opener.record != 0 && opener.record <= h.recordHigh &&
            use[opener.record - 1] == kUsedLock) {
            opener.next = m_table->records[opener.record - 1].openers;
            m_table->records[opener.record - 1].openers = o + 1;
        } else {
            freeOpenerLocked(o);
        }
    }
}

// --- Binding ----------------------------------------------------------------------------------

std::optional<LockTable::Binding> LockTable::bind(std::string_view name, bool takeIfNew) {
    if (name.size() > kMaxNameBytes) {
        setLastError(kErrorInvalidName);
        return std::nullopt;
    }
    Guard guard(*this);
    if (!guard) {
        return std::nullopt;
    }
    const uint32_t hash = hashName(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            collectLocked(); // full: names of processes that died go first
        }
        uint32_t r = findLocked(name, hash);
        Binding binding = {};
        if (r != kNone) {
            binding.others = othersOpenLocked(r, nullptr);
            if (takeIfNew && !binding.others) {
                // Nobody else uses the name: this opener creates it anew.
                auto w = atomicWord(m_table->records[r].word);
                uint32_t v = w.load(std::memory_order_relaxed);
                binding.taken = (v == 0 || !alive(v & ~kLockWaiters)) &&
                                w.compare_exchange_strong(v, self(), std::memory_order_acquire,
                                                          std::memory_order_relaxed);
            }
        } else {
            r = createLocked(name, hash, takeIfNew ? self() : 0);
            if (r == kNone) {
                continue;
            }
            binding.taken = takeIfNew;
        }
        if (!addOpenerLocked(r)) {
            if (binding.taken) {
                LockTable::release(&m_table->records[r].word, self());
            }
            dropIfUnusedLocked(r, nullptr);
            continue;
        }
        binding.record = r;
        binding.word = &m_table->records[r].word;
        return binding;
    }
    setLastError(kErrorNotEnoughMemory);
    return std::nullopt;
}

void LockTable::unbind(uint32_t record) {
    if (record >= kRecordCount) {
        return;
    }
    // The word goes back first: it needs no table lock, so it is given back even when the
    // table's lock cannot be had.
    release(&m_table->records[record].word, self());
    Guard guard(*this);
    if (!guard || m_table->records[record].kind != kLockRecord) {
        return;
    }
    removeOpenerLocked(record);
    othersOpenLocked(record, nullptr);
    dropIfUnusedLocked(record, nullptr);
}

bool LockTable::openElsewhere(std::string_view name) {
    if (name.size() > kMaxNameBytes) {
        return false;
    }
    Guard guard(*this);
    if (!guard) {
        return true; // someone keeps the table for longer than any change takes: assume so
    }
    const uint32_t r = findLocked(name, hashName(name));
    if (r == kNone) {
        return false;
    }
    const bool others = othersOpenLocked(r, nullptr);
    dropIfUnusedLocked(r, nullptr);
    return others;
}

} // namespace platform::os::detail
