// The named-lock table: slot bookkeeping, the index, and the waits of entry, release and end.
#include "semaphore-table.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>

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
        : m_semaphore(std::move(semaphore)) {}
    WaitResult wait(uint32_t timeoutMs) override { return m_semaphore->wait(timeoutMs); }
    bool release() override { return m_semaphore->release(); }

private:
    std::unique_ptr<platform::os::NamedSemaphore> m_semaphore;
};

// A binary lock private to the process, released by any of its threads.
class LocalSlotLock final : public SlotLock {
public:
    WaitResult wait(uint32_t timeoutMs) override {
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
    bool release() override {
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
    for (uint32_t n = 1;; ++n) {
        const uint64_t before = platform::os::steadyMs();
        WaitResult r = lock.wait(SemaphoreTable::kTryWaitMs);
        if (isTaken(r)) {
            return true;
        }
        if (r == WaitResult::Failed) {
            return false;
        }
        const uint64_t now = platform::os::steadyMs();
        if ((tries != 0 && n >= tries) || now >= deadline) {
            return false;
        }
        const auto pause =
            static_cast<uint32_t>(std::min<uint64_t>(SemaphoreTable::kTryPauseMs, deadline - now));
        if (now == before) {
            // The clock stood still through a real wait: a test's clock, slept on instead.
            platform::os::sleepMs(pause);
            continue;
        }
        r = lock.wait(pause);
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

SemaphoreTable::SemaphoreTable(uint32_t slotCount) : m_slotCount(slotCount) {}

SemaphoreTable::~SemaphoreTable() = default;

void SemaphoreTable::begin() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_ready) {
        return;
    }
    m_slots.clear();
    m_index.clear();
    m_indexCount = 0;
    m_freeBelow.clear();
    m_highWater = 0;
    m_ready = true;
}

bool SemaphoreTable::end() {
    std::vector<std::shared_ptr<SlotLock>> locks;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_ready) {
            return false;
        }
        m_ready = false;
        for (uint32_t i = 0; i < m_highWater; ++i) {
            if (m_slots[i].lock) {
                m_slots[i].lock->retired = true;
                locks.push_back(std::move(m_slots[i].lock));
            }
        }
        m_slots.clear();
        m_index.clear();
        m_indexCount = 0;
        m_freeBelow.clear();
        m_highWater = 0;
    }
    // In slot order, each lock is closed once it could be taken, so a holder finishes first;
    // one that has not left when the time is up is closed all the same.
    const uint64_t deadline = platform::os::steadyMs() + kCloseWaitMs;
    for (auto& lock : locks) {
        if (takeWithin(*lock, 0, deadline)) {
            lock->release();
        }
        lock.reset();
    }
    return true;
}

bool SemaphoreTable::ready() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_ready;
}

namespace {

size_t hashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

} // namespace

bool SemaphoreTable::slotHoldsLocked(size_t index, std::string_view name) const {
    const Slot& slot = m_slots[index];
    return slot.nameLen == name.size() && std::memcmp(slot.name, name.data(), name.size()) == 0;
}

int SemaphoreTable::findLocked(std::string_view name) const {
    // The slot found last comes first: an entry and its leave, or the list lock's registration,
    // entry and leave, name one slot in a row.
    if (m_lastFound < m_highWater && slotHoldsLocked(m_lastFound, name)) {
        return static_cast<int>(m_lastFound);
    }
    if (m_indexCount == 0) {
        return -1;
    }
    const size_t hash = hashOf(name);
    const size_t mask = m_index.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexEntry& e = m_index[i];
        if (e.slot == 0) {
            return -1;
        }
        if (e.hash == hash && slotHoldsLocked(e.slot - 1, name)) {
            m_lastFound = e.slot - 1;
            return static_cast<int>(e.slot - 1);
        }
    }
}

void SemaphoreTable::indexInsertLocked(uint32_t slot) {
    if ((m_indexCount + 1) * 2 > m_index.size()) {
        std::vector<IndexEntry> old = std::move(m_index);
        m_index.assign(std::max<size_t>(64, old.size() * 2), IndexEntry{});
        m_indexCount = 0;
        for (const IndexEntry& e : old) {
            if (e.slot != 0) {
                indexInsertLocked(e.slot - 1);
            }
        }
    }
    const Slot& s = m_slots[slot];
    const size_t hash = hashOf(std::string_view(s.name, s.nameLen));
    const size_t mask = m_index.size() - 1;
    size_t i = hash & mask;
    while (m_index[i].slot != 0) {
        i = (i + 1) & mask;
    }
    m_index[i] = IndexEntry{hash, slot + 1};
    ++m_indexCount;
}

void SemaphoreTable::indexEraseLocked(uint32_t slot) {
    const size_t mask = m_index.size() - 1;
    size_t i = hashOf(std::string_view(m_slots[slot].name, m_slots[slot].nameLen)) & mask;
    while (m_index[i].slot != slot + 1) {
        if (m_index[i].slot == 0) {
            return;
        }
        i = (i + 1) & mask;
    }
    // Backward-shift deletion: later entries of the probe run move up into the gap, so no
    // look-up ever meets a hole before its name.
    for (size_t j = i;;) {
        j = (j + 1) & mask;
        if (m_index[j].slot == 0) {
            break;
        }
        const size_t home = m_index[j].hash & mask;
        const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            m_index[i] = m_index[j];
            i = j;
        }
    }
    m_index[i] = IndexEntry{};
    --m_indexCount;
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
            m_slots.resize(m_highWater);
        }
    } else {
        m_freeBelow.erase(index);
    }
}

void SemaphoreTable::freeSlotLocked(uint32_t index) {
    Slot& slot = m_slots[index];
    indexEraseLocked(index);
    std::memset(slot.name, 0, sizeof slot.name);
    slot.nameLen = 0;
    slot.lock->retired = true;
    slot.lock.reset();
    slot.kind = LockKind::Caller;
    if (index + 1 == m_highWater) {
        --m_highWater;
        while (m_highWater > 0 && m_freeBelow.erase(m_highWater - 1) == 1) {
            --m_highWater;
        }
    } else {
        m_freeBelow.insert(index);
    }
}

std::shared_ptr<SlotLock> SemaphoreTable::lockOfLocked(std::string_view name, int* index) const {
    int i = m_ready ? findLocked(name) : -1;
    if (index) {
        *index = i;
    }
    return i < 0 ? nullptr : m_slots[static_cast<uint32_t>(i)].lock;
}

std::optional<bool> SemaphoreTable::decideCreateLocked(std::string_view name) const {
    if (!m_ready) {
        return false;
    }
    if (findLocked(name) >= 0) {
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
        std::lock_guard<std::mutex> guard(m_mutex);
        if (auto decided = decideCreateLocked(name)) {
            return *decided;
        }
    }
    // The object is opened outside the table's lock (it may touch the file system); the slot
    // is chosen when it is stored, so concurrent registrations stay consistent.
    std::shared_ptr<SlotLock> lock = openSlotLock(name, kind);
    if (!lock) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    if (auto decided = decideCreateLocked(name)) {
        return *decided;
    }
    const int index = firstFreeLocked();
    takeSlotLocked(static_cast<uint32_t>(index));
    Slot& slot = m_slots[static_cast<uint32_t>(index)];
    std::memcpy(slot.name, name.data(), name.size());
    slot.nameLen = static_cast<uint8_t>(name.size());
    slot.lock = std::move(lock);
    slot.kind = kind;
    indexInsertLocked(static_cast<uint32_t>(index));
    return true;
}

void SemaphoreTable::release(std::string_view name) {
    int index = -1;
    std::shared_ptr<SlotLock> lock;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        lock = lockOfLocked(name, &index);
        if (!lock || m_slots[static_cast<uint32_t>(index)].kind != LockKind::Caller) {
            return;
        }
    }
    // Wait for the holder to leave; one that does not leave in time keeps the name registered.
    if (!takeWithin(*lock, 0, platform::os::steadyMs() + kCloseWaitMs)) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_ready && findLocked(name) == index &&
            m_slots[static_cast<uint32_t>(index)].lock == lock) {
            freeSlotLocked(static_cast<uint32_t>(index));
        }
    }
    lock->release();
}

void SemaphoreTable::releaseHeld(std::string_view name) {
    std::shared_ptr<SlotLock> lock;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        int index = -1;
        lock = lockOfLocked(name, &index);
        if (!lock) {
            return;
        }
        freeSlotLocked(static_cast<uint32_t>(index));
    }
    lock->release();
}

EntryResult SemaphoreTable::entry(std::string_view name, uint32_t tries) {
    if (name.empty()) {
        return EntryResult::Failed;
    }
    std::shared_ptr<SlotLock> lock;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_ready) {
            return EntryResult::Failed;
        }
        const int index = findLocked(name);
        if (index < 0) {
            return EntryResult::Unknown;
        }
        // A free lock is taken at once, with the table held: no wait, no second look-up.
        SlotLock& slotLock = *m_slots[static_cast<uint32_t>(index)].lock;
        if (isTaken(slotLock.wait(0))) {
            slotLock.entered.store(true, std::memory_order_relaxed);
            return EntryResult::Taken;
        }
        lock = m_slots[static_cast<uint32_t>(index)].lock;
    }
    if (!takeWithin(*lock, tries, kNoDeadline)) {
        return EntryResult::Failed;
    }
    if (lock->retired) {
        // The name was unregistered while this thread waited: as a wait on a closed handle, it
        // fails.
        lock->release();
        return EntryResult::Failed;
    }
    lock->entered = true;
    return EntryResult::Taken;
}

void SemaphoreTable::leave(std::string_view name) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const int index = m_ready ? findLocked(name) : -1;
    if (index < 0) {
        return;
    }
    SlotLock& lock = *m_slots[static_cast<uint32_t>(index)].lock;
    lock.entered.store(false, std::memory_order_relaxed);
    // Giving back a lock that is not taken fails and changes nothing; giving one back never
    // blocks, so it is done with the table held.
    lock.release();
}

bool SemaphoreTable::isEntry(std::string_view name) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    int index = m_ready ? findLocked(name) : -1;
    return index >= 0 && m_slots[static_cast<uint32_t>(index)].lock->entered;
}

bool SemaphoreTable::isExist(std::string_view name) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_ready && findLocked(name) >= 0;
}

int SemaphoreTable::slotOf(std::string_view name) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_ready ? findLocked(name) : -1;
}

size_t SemaphoreTable::registeredCount() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_indexCount;
}

} // namespace tools
