// The named-lock table: slot bookkeeping, the index and the marks of the threads that read it,
// and the waits of entry, release and end.
#include "semaphore-table.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "lock-name.h"
#include "platform/os/clock.h"

namespace tools {

using platform::os::WaitResult;

namespace {

bool isTaken(WaitResult r) {
    return r == WaitResult::Acquired || r == WaitResult::Abandoned;
}

// A desktop-wide lock: the platform's named semaphore (initial count 1, maximum 2).
class NamedSlotLock final : public SlotLock {
public:
    explicit NamedSlotLock(std::unique_ptr<platform::os::NamedSemaphore> semaphore)
        : SlotLock(semaphore.get()), m_semaphore(std::move(semaphore)) {}

private:
    std::unique_ptr<platform::os::NamedSemaphore> m_semaphore;
};

// A binary lock private to the process, released by any of its threads.
class LocalSlotLock final : public SlotLock {
public:
    LocalSlotLock() : SlotLock(nullptr) {}

protected:
    WaitResult waitHere(uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto isFree = [this] { return !m_held; };
        if (timeoutMs == platform::os::kInfinite) {
            m_freed.wait(lock, isFree);
        } else if (!m_freed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isFree)) {
            return WaitResult::Timeout;
        }
        m_held = true;
        return WaitResult::Acquired;
    }
    bool releaseHere() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_held) {
                return false;
            }
            m_held = false;
        }
        m_freed.notify_one();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    bool m_held = false;
};

} // namespace

bool takeWithin(SlotLock& lock, uint32_t tries, uint64_t deadline) {
    if (tries == 0 && deadline == kNoDeadline) {
        return isTaken(lock.wait(platform::os::kInfinite));
    }
    const uint64_t before = platform::os::steadyMs();
    const WaitResult r = lock.wait(SemaphoreTable::kTryWaitMs);
    if (isTaken(r)) {
        return true;
    }
    return r != WaitResult::Failed && takeAfterFirstTry(lock, tries, deadline, before);
}

bool takeAfterFirstTry(SlotLock& lock, uint32_t tries, uint64_t deadline, uint64_t before) {
    if (tries == 0 && deadline == kNoDeadline) {
        return isTaken(lock.wait(platform::os::kInfinite));
    }
    // The n-th wait began at before and timed out.
    for (uint32_t n = 1;; ++n) {
        const uint64_t now = platform::os::steadyMs();
        if ((tries != 0 && n >= tries) || now >= deadline) {
            return false;
        }
        const auto pause =
            static_cast<uint32_t>(std::min<uint64_t>(SemaphoreTable::kTryPauseMs, deadline - now));
        if (now == before) {
            // The clock stood still through a real wait: a test's clock, slept on instead.
            platform::os::sleepMs(pause);
        } else {
            WaitResult r = lock.wait(pause);
            if (isTaken(r)) {
                return true;
            }
            if (r == WaitResult::Failed) {
                return false;
            }
        }
        before = platform::os::steadyMs();
        WaitResult r = lock.wait(SemaphoreTable::kTryWaitMs);
        if (isTaken(r)) {
            return true;
        }
        if (r == WaitResult::Failed) {
            return false;
        }
    }
}

std::shared_ptr<SlotLock> openSlotLock(std::string_view name, LockKind kind) {
    if (kind == LockKind::Block) {
        return std::make_shared<LocalSlotLock>();
    }
    auto semaphore = platform::os::NamedSemaphore::open(name, 1, 2);
    if (!semaphore) {
        return nullptr;
    }
    return std::make_shared<NamedSlotLock>(std::move(semaphore));
}

namespace {

// --- Reads without a lock -------------------------------------------------------------------
//
// Every thread that reads a table has a record of its own, whose count is odd while the thread
// reads. A change first unlinks what it replaces, then waits until every count that was odd has
// moved on; no read begun after the unlink can see the old object, so it is freed then.
//
// A read must not see the old object once the change has found its count even. Where the
// kernel offers a barrier on every thread of the process, a change runs it before it reads the
// counts, and a read marks itself with a plain store; elsewhere the read's mark is a full
// barrier of its own.

bool registerProcessBarrier() {
    const long offered = ::syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return offered > 0 && (offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// True while changes run the process-wide barrier (set once, before any read is marked).
std::atomic<bool> g_processBarrier{false};

struct alignas(64) ReaderRecord {
    std::atomic<uint64_t> count{0}; // odd while the owning thread reads (nested reads included)
    std::atomic<bool> inUse{false};
    ReaderRecord* next = nullptr; // the list of every record; records are reused, never freed
};

class Readers {
public:
    Readers() {
        g_processBarrier.store(registerProcessBarrier(), std::memory_order_relaxed);
        // A forked child has only the forking thread, which was not reading: reads that other
        // threads had under way will never end there. Its barrier is registered anew.
        ::pthread_atfork(nullptr, nullptr, [] {
            instance().forgetReads();
            g_processBarrier.store(registerProcessBarrier(), std::memory_order_relaxed);
        });
    }

    static Readers& instance() {
        static Readers* readers = new Readers; // lives until exit, also for late threads
        return *readers;
    }

    ReaderRecord* attach() {
        for (ReaderRecord* r = m_head.load(std::memory_order_acquire); r; r = r->next) {
            bool free = false;
            if (!r->inUse.load(std::memory_order_relaxed) &&
                r->inUse.compare_exchange_strong(free, true, std::memory_order_acquire)) {
                return r;
            }
        }
        auto* r = new ReaderRecord;
        r->inUse.store(true, std::memory_order_relaxed);
        ReaderRecord* head = m_head.load(std::memory_order_relaxed);
        do {
            r->next = head;
        } while (!m_head.compare_exchange_weak(head, r, std::memory_order_release,
                                               std::memory_order_relaxed));
        return r;
    }

    void detach(ReaderRecord* r) { r->inUse.store(false, std::memory_order_release); }

    // Returns once every read that was under way at the call has ended.
    void waitForReads() const {
        if (!g_processBarrier.load(std::memory_order_relaxed)) {
            // Reads mark themselves with a barrier: this side's barrier is enough.
            std::atomic_thread_fence(std::memory_order_seq_cst);
        } else if (::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) {
            // Registered, so it does not fail; should it all the same, the slower barrier on
            // every thread of the system needs no registration.
            ::syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0);
            std::atomic_thread_fence(std::memory_order_seq_cst);
        }
        std::vector<std::pair<const ReaderRecord*, uint64_t>> reading;
        for (const ReaderRecord* r = m_head.load(std::memory_order_acquire); r; r = r->next) {
            const uint64_t count = r->count.load(std::memory_order_seq_cst);
            if (count & 1) {
                reading.emplace_back(r, count);
            }
        }
        for (const auto& [r, count] : reading) {
            while (r->count.load(std::memory_order_acquire) == count) {
                std::this_thread::yield();
            }
        }
    }

private:
    void forgetReads() {
        for (ReaderRecord* r = m_head.load(std::memory_order_relaxed); r; r = r->next) {
            if (r->count.load(std::memory_order_relaxed) & 1) {
                r->count.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    std::atomic<ReaderRecord*> m_head{nullptr};
};

// The barrier is registered as the library loads, while its program most likely runs one thread:
// in a process that already has threads, the registration waits for the kernel to see every
// processor pass a scheduling point (tens of milliseconds on a busy machine), which the first
// lock of a program's start (before its first window) would otherwise wait for.
[[maybe_unused]] const bool g_readersAtLoad = (Readers::instance(), true);

// The calling thread's record, given back when the thread ends. A thread that reads again after
// that (a destructor late at exit) keeps the record it takes then. The library is loaded with
// its programs, so its thread data lies in the static block, reached without a call.
[[gnu::tls_model("initial-exec")]] thread_local ReaderRecord* t_record = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool t_recordReturned = false;

struct RecordReturn {
    ~RecordReturn() {
        if (t_record) {
            Readers::instance().detach(t_record);
            t_record = nullptr;
        }
        t_recordReturned = true;
    }
};
thread_local RecordReturn t_recordReturn;

[[gnu::noinline]] ReaderRecord& attachThreadRecord() {
    ReaderRecord* r = Readers::instance().attach();
    if (!t_recordReturned) {
        // Constructed by this use, so that the thread's end gives the record back.
        RecordReturn* volatile returner = &t_recordReturn;
        (void)returner;
    }
    t_record = r;
    return *r;
}

inline ReaderRecord& threadRecord() {
    ReaderRecord* r = t_record;
    return r ? *r : attachThreadRecord();
}

// Marks the calling thread as reading for its scope. A read inside another leaves the outer
// read's mark alone.
class ReadScope {
public:
    [[gnu::always_inline]] ReadScope()
        : m_record(threadRecord()), m_count(m_record.count.load(std::memory_order_relaxed)) {
        if (outermost()) [[likely]] {
            if (g_processBarrier.load(std::memory_order_relaxed)) [[likely]] {
                m_record.count.store(m_count + 1, std::memory_order_relaxed);
                // Only the compiler must keep the mark before the reads; a change's process
                // barrier orders it for the processor.
                std::atomic_signal_fence(std::memory_order_seq_cst);
            } else {
                m_record.count.store(m_count + 1, std::memory_order_seq_cst);
            }
        }
    }
    [[gnu::always_inline]] ~ReadScope() {
        if (outermost()) [[likely]] {
            m_record.count.store(m_count + 2, std::memory_order_release);
        }
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    bool outermost() const { return (m_count & 1) == 0; }

    ReaderRecord& m_record;
    const uint64_t m_count; // the record's count before this read
};

size_t hashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

// The calling thread's last look-ups, the latest used first: an entry with the generation of its
// table at the time it was found (0: none). Generations are unique in the process, so no other
// table's value matches.
struct KeptLookUp {
    uint64_t generation = 0;
    const void* entry = nullptr;
};
constexpr unsigned kKeptLookUps = 4;
struct ThreadLookUps {
    KeptLookUp kept[kKeptLookUps];
};
[[gnu::tls_model("initial-exec")]] thread_local ThreadLookUps t_lookUps;

// Puts the kept look-up at i first, the ones before it one place further back.
[[gnu::noinline]] void useFirst(unsigned i) {
    ThreadLookUps& mine = t_lookUps;
    const KeptLookUp used = mine.kept[i];
    for (; i > 0; --i) {
        mine.kept[i] = mine.kept[i - 1];
    }
    mine.kept[0] = used;
}

// Keeps a new look-up first; the one used longest ago goes.
void keepLookUp(uint64_t generation, const void* entry) {
    t_lookUps.kept[kKeptLookUps - 1] = KeptLookUp{generation, entry};
    useFirst(kKeptLookUps - 1);
}

// The entry of a kept look-up of the generation that isNamed accepts, now used first; null for
// none. A thread that uses one name again and again finds it at the first look.
template <typename IsNamed>
[[gnu::always_inline]] inline const void* keptEntry(uint64_t generation, IsNamed isNamed) {
    const ThreadLookUps& mine = t_lookUps;
    for (unsigned i = 0; i < kKeptLookUps; ++i) {
        const KeptLookUp& kept = mine.kept[i];
        if (kept.generation == generation && isNamed(kept.entry)) {
            const void* entry = kept.entry;
            if (i != 0) [[unlikely]] {
                useFirst(i);
            }
            return entry;
        }
    }
    return nullptr;
}

std::atomic<uint64_t> g_lastGeneration{0};

uint64_t newGeneration() {
    return g_lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The mark of an index cell whose name was removed.
alignas(8) const char g_removedMark = 0;

template <typename Entry> Entry* removedCell() {
    return reinterpret_cast<Entry*>(const_cast<char*>(&g_removedMark));
}

// Unlinked tracked-block entries freed together.
constexpr size_t kBlockEntriesPerWait = 64;

// Index sizes: a power of two, at least this many cells and two and a half per name, so that a
// new index takes about as many changes again as it holds names before it is half full.
constexpr size_t kMinIndexCells = 64;

size_t indexCapacityFor(size_t names) {
    size_t capacity = kMinIndexCells;
    while (capacity < names * 5 / 2) {
        capacity *= 2;
    }
    return capacity;
}

} // namespace

SemaphoreTable::Index::Index(size_t capacity)
    : mask(capacity - 1), cells(new std::atomic<Entry*>[capacity]) {
    for (size_t i = 0; i < capacity; ++i) {
        cells[i].store(nullptr, std::memory_order_relaxed);
    }
}

SemaphoreTable::Retired::~Retired() {
    if (entries.empty() && !index) {
        return;
    }
    Readers::instance().waitForReads();
    for (Entry* entry : entries) {
        delete entry;
    }
}

SemaphoreTable::SemaphoreTable(uint32_t slotCount)
    : m_slotCount(slotCount), m_generation(newGeneration()) {}

SemaphoreTable::~SemaphoreTable() {
    // No thread may use a table that is being destroyed, so nothing is waited for.
    for (Entry* entry : m_slots) {
        delete entry;
    }
    for (Entry* entry : m_unlinkedBlocks) {
        delete entry;
    }
    delete m_index.load(std::memory_order_relaxed);
}

void SemaphoreTable::begin() {
    std::lock_guard<std::mutex> guard(m_mutex);
    // After end (or at first) the table holds no names: switching it on is all.
    m_ready.store(true, std::memory_order_seq_cst);
}

bool SemaphoreTable::end() {
    std::vector<std::shared_ptr<SlotLock>> locks;
    Retired retired;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_ready.load(std::memory_order_relaxed)) {
            return false;
        }
        m_ready.store(false, std::memory_order_seq_cst);
        for (Entry* entry : m_slots) {
            if (entry) {
                entry->lock->retired = true;
                locks.push_back(entry->lock);
                retired.entries.push_back(entry);
            }
        }
        retired.index.reset(m_index.exchange(nullptr, std::memory_order_seq_cst));
        m_generation.store(newGeneration(), std::memory_order_seq_cst);
        retired.entries.insert(retired.entries.end(), m_unlinkedBlocks.begin(),
                               m_unlinkedBlocks.end());
        m_unlinkedBlocks.clear();
        m_slots.clear();
        m_freeBelow.clear();
        m_highWater = 0;
        m_live = 0;
        m_removed = 0;
    }
    // In slot order, each lock is closed once it could be taken, so a holder finishes first;
    // one that has not left when the time is up is closed all the same.
    const uint64_t deadline = platform::os::steadyMs() + kCloseWaitMs;
    for (auto& lock : locks) {
        if (takeWithin(*lock, 0, deadline)) {
            lock->release();
        }
    }
    // The entries go (with retired) when no read can still see them, the locks with the last
    // reference.
    return true;
}

bool SemaphoreTable::ready() const {
    return m_ready.load(std::memory_order_acquire);
}

const SemaphoreTable::Entry* SemaphoreTable::find(std::string_view name, size_t hash) const {
    const Index* index = m_index.load(std::memory_order_seq_cst);
    if (!index) {
        return nullptr;
    }
    Entry* const removed = removedCell<Entry>();
    for (size_t i = hash & index->mask;; i = (i + 1) & index->mask) {
        const Entry* e = index->cells[i].load(std::memory_order_seq_cst);
        if (!e) {
            return nullptr;
        }
        if (e != removed && e->hash == hash && e->nameLen == name.size() &&
            std::memcmp(e->name, name.data(), name.size()) == 0) {
            return e;
        }
    }
}

namespace {

template <typename Word> [[gnu::always_inline]] inline Word wordAt(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The bytes of two names of n bytes are equal. Names are short: they are compared a word at a
// time, the last word ending at the last byte (overlapping the one before it), so that no byte
// past the names is read.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (wordAt<uint64_t>(a + i) != wordAt<uint64_t>(b + i)) {
                return false;
            }
        }
        return wordAt<uint64_t>(a + n - 8) == wordAt<uint64_t>(b + n - 8);
    }
    if (n >= 4) {
        return wordAt<uint32_t>(a) == wordAt<uint32_t>(b) &&
               wordAt<uint32_t>(a + n - 4) == wordAt<uint32_t>(b + n - 4);
    }
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

[[gnu::noinline]] const SemaphoreTable::Entry*
SemaphoreTable::lookUpInIndex(std::string_view name, uint64_t generation) const {
    const Entry* found = find(name, hashOf(name));
    if (found) {
        keepLookUp(generation, found);
    }
    return found;
}

inline const SemaphoreTable::Entry* SemaphoreTable::lookUp(std::string_view name) const {
    // Read before the index: an entry found there and unlinked later changes the value.
    const uint64_t generation = m_generation.load(std::memory_order_seq_cst);
    const void* kept = keptEntry(generation, [&](const void* entry) {
        const auto* e = static_cast<const Entry*>(entry);
        return e->nameLen == name.size() && sameBytes(e->name, name.data(), name.size());
    });
    return kept ? static_cast<const Entry*>(kept) : lookUpInIndex(name, generation);
}

SemaphoreTable::Entry* SemaphoreTable::findLocked(std::string_view name, size_t hash) const {
    return const_cast<Entry*>(find(name, hash));
}

int SemaphoreTable::firstFreeLocked() const {
    if (!m_freeBelow.empty()) {
        return static_cast<int>(*m_freeBelow.begin());
    }
    return m_highWater < m_slotCount ? static_cast<int>(m_highWater) : -1;
}

void SemaphoreTable::takeSlotLocked(uint32_t index) {
    if (index == m_highWater) {
        ++m_highWater;
        if (m_slots.size() < m_highWater) {
            m_slots.resize(m_highWater, nullptr);
        }
    } else {
        m_freeBelow.erase(index);
    }
}

void SemaphoreTable::insertLocked(Entry* entry, Retired& retired) {
    Index* index = m_index.load(std::memory_order_relaxed);
    if (!index || (m_live + m_removed + 1) * 2 > index->mask + 1) {
        // A fresh index without the removed names' cells, published whole; the old one is
        // freed once the reads that may still walk it have ended.
        auto fresh = std::make_unique<Index>(indexCapacityFor(m_live + 1));
        if (index) {
            Entry* const removed = removedCell<Entry>();
            for (size_t i = 0; i <= index->mask; ++i) {
                Entry* e = index->cells[i].load(std::memory_order_relaxed);
                if (e && e != removed) {
                    size_t j = e->hash & fresh->mask;
                    while (fresh->cells[j].load(std::memory_order_relaxed)) {
                        j = (j + 1) & fresh->mask;
                    }
                    fresh->cells[j].store(e, std::memory_order_relaxed);
                }
            }
        }
        m_removed = 0;
        m_index.store(fresh.get(), std::memory_order_seq_cst);
        retired.index.reset(index);
        index = fresh.release();
    }
    Entry* const removed = removedCell<Entry>();
    size_t i = entry->hash & index->mask;
    for (;; i = (i + 1) & index->mask) {
        Entry* e = index->cells[i].load(std::memory_order_relaxed);
        if (!e || e == removed) {
            if (e == removed) {
                --m_removed;
            }
            break;
        }
    }
    index->cells[i].store(entry, std::memory_order_seq_cst);
    ++m_live;
}

void SemaphoreTable::unlinkLocked(Entry* entry, Retired& retired) {
    Index* index = m_index.load(std::memory_order_relaxed);
    for (size_t i = entry->hash & index->mask;; i = (i + 1) & index->mask) {
        Entry* e = index->cells[i].load(std::memory_order_relaxed);
        if (e == entry) {
            index->cells[i].store(removedCell<Entry>(), std::memory_order_seq_cst);
            break;
        }
        if (!e) {
            break; // not in the index (cannot happen: every slot's entry is)
        }
    }
    --m_live;
    ++m_removed;
    // Kept look-ups of the entry end here: it is freed once the reads under way have ended.
    m_generation.store(newGeneration(), std::memory_order_seq_cst);
    entry->lock->retired = true;
    const uint32_t slot = entry->slot;
    m_slots[slot] = nullptr;
    if (slot + 1 == m_highWater) {
        --m_highWater;
        while (m_highWater > 0 && m_freeBelow.erase(m_highWater - 1) == 1) {
            --m_highWater;
        }
    } else {
        m_freeBelow.insert(slot);
    }
    if (entry->kind != LockKind::Block) {
        retired.entries.push_back(entry);
        return;
    }
    m_unlinkedBlocks.push_back(entry);
    if (m_unlinkedBlocks.size() >= kBlockEntriesPerWait) {
        retired.entries.insert(retired.entries.end(), m_unlinkedBlocks.begin(),
                               m_unlinkedBlocks.end());
        m_unlinkedBlocks.clear();
    }
}

std::optional<bool> SemaphoreTable::decideCreateLocked(std::string_view name, size_t hash) const {
    if (!m_ready.load(std::memory_order_relaxed)) {
        return false;
    }
    if (findLocked(name, hash)) {
        return true;
    }
    if (firstFreeLocked() < 0) {
        return false;
    }
    return std::nullopt;
}

bool SemaphoreTable::create(std::string_view name, LockKind kind) {
    if (name.empty() || name.size() > kNameMax) {
        return false;
    }
    {
        // A name already registered (the library's own locks are registered before each use)
        // is answered without the table's lock.
        ReadScope read;
        if (!m_ready.load(std::memory_order_acquire)) {
            return false;
        }
        if (lookUp(name)) {
            return true;
        }
    }
    const size_t hash = hashOf(name);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (auto decided = decideCreateLocked(name, hash)) {
            return *decided;
        }
    }
    // The object is opened outside the table's lock (it may touch the file system); the slot
    // is chosen when it is stored, so concurrent registrations stay consistent.
    std::shared_ptr<SlotLock> lock = openSlotLock(name, kind);
    if (!lock) {
        return false;
    }
    Retired retired;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (auto decided = decideCreateLocked(name, hash)) {
        return *decided;
    }
    const auto index = static_cast<uint32_t>(firstFreeLocked());
    takeSlotLocked(index);
    auto entry = std::make_unique<Entry>();
    entry->hash = hash;
    entry->slot = index;
    entry->kind = kind;
    entry->nameLen = static_cast<uint8_t>(name.size());
    std::memcpy(entry->name, name.data(), name.size());
    entry->lock = std::move(lock);
    entry->word = entry->lock->sharedWord();
    m_slots[index] = entry.get();
    insertLocked(entry.release(), retired);
    return true;
}

void SemaphoreTable::release(std::string_view name) {
    const size_t hash = hashOf(name);
    std::shared_ptr<SlotLock> lock;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const Entry* entry =
            m_ready.load(std::memory_order_relaxed) ? findLocked(name, hash) : nullptr;
        if (!entry || entry->kind != LockKind::Caller) {
            return;
        }
        lock = entry->lock;
    }
    // Wait for the holder to leave; one that does not leave in time keeps the name registered.
    if (!takeWithin(*lock, 0, platform::os::steadyMs() + kCloseWaitMs)) {
        return;
    }
    {
        Retired retired;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            Entry* entry =
                m_ready.load(std::memory_order_relaxed) ? findLocked(name, hash) : nullptr;
            if (entry && entry->lock == lock) {
                unlinkLocked(entry, retired);
            }
        }
        // A waiter that takes the lock now finds it retired and fails.
        lock->release();
    }
}

void SemaphoreTable::releaseHeld(std::string_view name) {
    const size_t hash = hashOf(name);
    std::shared_ptr<SlotLock> lock;
    Retired retired;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Entry* entry = m_ready.load(std::memory_order_relaxed) ? findLocked(name, hash) : nullptr;
        if (!entry) {
            return;
        }
        lock = entry->lock;
        unlinkLocked(entry, retired);
    }
    lock->release();
}

namespace {

// Whether a NUL-terminated text is a name of n bytes (a slot's name, zero-padded to 64 bytes):
// its n bytes and the NUL after them. The text is read a word at a time without being measured
// first, so a shorter text may be read past its end: that is done only where every word read
// lies in the text's page (a read within a page cannot fault), and not under the address
// sanitizer's checks, to which such a read is an error. A word that reaches past the text's NUL
// differs from the name's there.
[[gnu::no_sanitize_address]] [[gnu::always_inline]] inline bool
textIsName(const char* text, const char* name, size_t n) {
    const size_t bytes = n + 1;
    constexpr uintptr_t kPage = 4096;
    if ((reinterpret_cast<uintptr_t>(text) & (kPage - 1)) + bytes > kPage || bytes < 8)
        [[unlikely]] {
        return std::strncmp(text, name, bytes) == 0;
    }
    for (size_t i = 0; i + 8 < bytes; i += 8) {
        if (wordAt<uint64_t>(text + i) != wordAt<uint64_t>(name + i)) {
            return false;
        }
    }
    return wordAt<uint64_t>(text + bytes - 8) == wordAt<uint64_t>(name + bytes - 8);
}

} // namespace

inline const SemaphoreTable::Entry* SemaphoreTable::keptEntryOfText(const char* text) const {
    const uint64_t generation = m_generation.load(std::memory_order_seq_cst);
    return static_cast<const Entry*>(keptEntry(generation, [text](const void* entry) {
        const auto* e = static_cast<const Entry*>(entry);
        return textIsName(text, e->name, e->nameLen);
    }));
}

EntryResult SemaphoreTable::entry(std::string_view name, uint32_t tries) {
    if (name.empty()) {
        return EntryResult::Failed;
    }
    ContendedEntry contended;
    {
        ReadScope read;
        if (!m_ready.load(std::memory_order_acquire)) {
            return EntryResult::Failed;
        }
        const EntryResult r = tryEntryOf(lookUp(name), tries, contended);
        if (r != EntryResult::Contended) {
            return r;
        }
    }
    return waitForEntry(contended, tries);
}

namespace {

// A lock just taken by an entry: the entry fails, giving it back, when the lock's name was
// unregistered meanwhile (as a wait on a closed handle does).
[[gnu::always_inline]] inline EntryResult entered(SlotLock& lock) {
    if (lock.retired.load(std::memory_order_acquire)) [[unlikely]] {
        lock.release();
        return EntryResult::Failed;
    }
    lock.entered.store(true, std::memory_order_relaxed);
    return EntryResult::Taken;
}

} // namespace

const SemaphoreTable::Entry* SemaphoreTable::lookUpText(const char* text, uintptr_t value) const {
    const LockName name(text, value);
    return name.view().empty() ? nullptr : lookUp(name.view());
}

EntryResult SemaphoreTable::entry(const char* text, uintptr_t value, uint32_t tries) {
    {
        // A name among the thread's last look-ups whose desktop-wide lock is free: taken here,
        // with nothing to give back on any other way.
        ReadScope read;
        const Entry* found = m_ready.load(std::memory_order_acquire) && text && *text
                                 ? keptEntryOfText(text)
                                 : nullptr;
        if (found && found->word && found->word->takeIfFree()) [[likely]] {
            return entered(*found->lock);
        }
    }
    return entryAnyWay(text, value, tries);
}

EntryResult SemaphoreTable::entryAnyWay(const char* text, uintptr_t value, uint32_t tries) {
    ContendedEntry contended;
    {
        ReadScope read;
        if (!m_ready.load(std::memory_order_acquire)) {
            return EntryResult::Failed;
        }
        const Entry* found = text && *text ? keptEntryOfText(text) : nullptr;
        if (!found) {
            found = lookUpText(text, value);
        }
        const EntryResult r = tryEntryOf(found, tries, contended);
        if (r != EntryResult::Contended) {
            return r;
        }
    }
    return waitForEntry(contended, tries);
}

inline EntryResult SemaphoreTable::tryEntryOf(const Entry* found, uint32_t tries,
                                              ContendedEntry& contended) {
    if (!found) {
        return EntryResult::Unknown;
    }
    // A free lock is taken at once: no wait, no reference of its own.
    SlotLock& slotLock = *found->lock;
    WaitResult r = slotLock.wait(0);
    if (isTaken(r)) [[likely]] {
        return entered(slotLock);
    }
    // The first of the tries (a wait of kTryWaitMs) is waited for inside the read, without a
    // reference of the thread's own: a reference is shared by every thread that holds one, so
    // threads that contend for a lock would contend for it too. A change waits for this read
    // for no longer than that wait.
    contended.firstWait = platform::os::steadyMs();
    if (tries != 0) {
        r = slotLock.wait(kTryWaitMs);
        if (isTaken(r)) {
            return entered(slotLock);
        }
        if (r == WaitResult::Failed) {
            return EntryResult::Failed;
        }
        contended.waited = true;
    }
    contended.lock = found->lock;
    return EntryResult::Contended;
}

EntryResult SemaphoreTable::waitForEntry(ContendedEntry& contended, uint32_t tries) {
    SlotLock& lock = *contended.lock;
    const bool taken = contended.waited
                           ? takeAfterFirstTry(lock, tries, kNoDeadline, contended.firstWait)
                           : takeWithin(lock, tries, kNoDeadline);
    return taken ? entered(lock) : EntryResult::Failed;
}

inline void SemaphoreTable::leaveOf(const Entry* found) {
    if (!found) {
        return;
    }
    SlotLock& lock = *found->lock;
    lock.entered.store(false, std::memory_order_relaxed);
    // Giving back a lock that is not taken fails and changes nothing.
    if (!found->word || !found->word->giveBackIfUncontended()) {
        lock.release();
    }
}

void SemaphoreTable::leave(std::string_view name) {
    ReadScope read;
    leaveOf(m_ready.load(std::memory_order_acquire) ? lookUp(name) : nullptr);
}

void SemaphoreTable::leave(const char* text, uintptr_t value) {
    ReadScope read;
    if (!m_ready.load(std::memory_order_acquire)) {
        return;
    }
    const Entry* found = text && *text ? keptEntryOfText(text) : nullptr;
    leaveOf(found ? found : lookUpText(text, value));
}

bool SemaphoreTable::isEntry(std::string_view name) const {
    ReadScope read;
    const Entry* found = m_ready.load(std::memory_order_acquire) ? lookUp(name) : nullptr;
    return found && found->lock->entered.load(std::memory_order_relaxed);
}

bool SemaphoreTable::isExist(std::string_view name) const {
    ReadScope read;
    return m_ready.load(std::memory_order_acquire) && lookUp(name);
}

int SemaphoreTable::slotOf(std::string_view name) const {
    ReadScope read;
    const Entry* found = m_ready.load(std::memory_order_acquire) ? lookUp(name) : nullptr;
    return found ? static_cast<int>(found->slot) : -1;
}

size_t SemaphoreTable::registeredCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_live;
}

} // namespace tools
