// The named-lock table: slot bookkeeping, the index, and the waits of entry, release and end.
#include "semaphore-table.h"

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

// Takes lock with short waits and pauses until taken or the deadline passes.
bool takeBefore(SlotLock& lock, uint64_t deadline) {
    for (;;) {
        WaitResult r = lock.wait(SemaphoreTable::kTryWaitMs);
        if (isTaken(r)) {
            return true;
        }
        if (r == WaitResult::Failed || platform::os::steadyMs() >= deadline) {
            return false;
        }
        platform::os::sleepMs(SemaphoreTable::kTryPauseMs);
    }
}

} // namespace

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
                locks.push_back(std::move(m_slots[i].lock));
            }
        }
        m_slots.clear();
        m_index.clear();
        m_freeBelow.clear();
        m_highWater = 0;
    }
    // In slot order, each lock is closed once it could be taken, so a holder finishes first;
    // one that has not left when the time is up is closed all the same.
    const uint64_t deadline = platform::os::steadyMs() + kCloseWaitMs;
    for (auto& lock : locks) {
        if (takeBefore(*lock, deadline)) {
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

int SemaphoreTable::findLocked(std::string_view name) const {
    auto it = m_index.find(name);
    return it == m_index.end() ? -1 : static_cast<int>(it->second);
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
    auto it = m_index.find(std::string_view(slot.name));
    if (it != m_index.end()) {
        m_index.erase(it);
    }
    std::memset(slot.name, 0, sizeof slot.name);
    slot.lock.reset();
    slot.entered = false;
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
    slot.lock = std::move(lock);
    slot.entered = false;
    slot.kind = kind;
    m_index.emplace(std::string(name), static_cast<uint32_t>(index));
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
    if (!takeBefore(*lock, platform::os::steadyMs() + kCloseWaitMs)) {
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

template <typename Change>
void SemaphoreTable::changeThenRelease(std::string_view name, Change change) {
    std::shared_ptr<SlotLock> lock;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        int index = -1;
        lock = lockOfLocked(name, &index);
        if (!lock) {
            return;
        }
        change(static_cast<uint32_t>(index));
    }
    // Releasing a lock that is not taken fails and changes nothing.
    lock->release();
}

void SemaphoreTable::releaseHeld(std::string_view name) {
    changeThenRelease(name, [this](uint32_t index) { freeSlotLocked(index); });
}

EntryResult SemaphoreTable::entry(std::string_view name, uint32_t tries) {
    if (name.empty()) {
        return EntryResult::Failed;
    }
    int index = -1;
    std::shared_ptr<SlotLock> lock;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_ready) {
            return EntryResult::Failed;
        }
        lock = lockOfLocked(name, &index);
        if (!lock) {
            return EntryResult::Unknown;
        }
    }
    bool taken = false;
    if (tries == 0) {
        taken = isTaken(lock->wait(platform::os::kInfinite));
    } else {
        for (uint32_t n = 0; n < tries; ++n) {
            WaitResult r = lock->wait(kTryWaitMs);
            if (isTaken(r)) {
                taken = true;
                break;
            }
            if (r == WaitResult::Failed) {
                break;
            }
            if (n + 1 < tries) {
                platform::os::sleepMs(kTryPauseMs);
            }
        }
    }
    if (!taken) {
        return EntryResult::Failed;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_ready && findLocked(name) == index &&
            m_slots[static_cast<uint32_t>(index)].lock == lock) {
            m_slots[static_cast<uint32_t>(index)].entered = true;
            return EntryResult::Taken;
        }
    }
    // The name was unregistered while this thread waited: as a wait on a closed handle, it fails.
    lock->release();
    return EntryResult::Failed;
}

void SemaphoreTable::leave(std::string_view name) {
    changeThenRelease(name, [this](uint32_t index) { m_slots[index].entered = false; });
}

bool SemaphoreTable::isEntry(std::string_view name) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    int index = m_ready ? findLocked(name) : -1;
    return index >= 0 && m_slots[static_cast<uint32_t>(index)].entered;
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
    return m_index.size();
}

} // namespace tools
