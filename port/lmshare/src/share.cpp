// Opening, locking and closing a port's shared block.
#include "share.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "names.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"

namespace lmshare {

namespace os = platform::os;

namespace {

constexpr std::string_view kLogModule = "lmshare";
constexpr uint32_t kDefaultLockTimeoutMs = 5000;

// Atomic, because one thread may change the limit while others read it to take a mutex; a wait
// already begun keeps its old limit.
std::atomic<uint32_t> g_lockTimeoutMs{kDefaultLockTimeoutMs};

// Holds a port's mutex for a scope when it could be taken.
class MutexHold {
public:
    explicit MutexHold(os::NamedMutex& mutex) : m_mutex(mutex) {
        const os::WaitResult r = mutex.wait(lockTimeoutMs());
        // An abandoned mutex, whose last owner ended without releasing it, is still owned by this
        // thread after the wait, so it counts as held and has to be released like any other.
        if (r == os::WaitResult::Acquired || r == os::WaitResult::Abandoned) {
            m_held = true;
        } else if (r == os::WaitResult::Timeout) {
            m_error = os::kErrorTimeout;
        } else {
            m_error = os::lastError() != 0 ? os::lastError() : os::kErrorGenFailure;
        }
    }
    ~MutexHold() {
        if (m_held) {
            m_mutex.release();
        }
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    bool held() const { return m_held; }
    uint32_t error() const { return m_error; }

private:
    os::NamedMutex& m_mutex;
    bool m_held = false;
    uint32_t m_error = 0;
};

// Gives failures a nonzero code even when no last error was set, since 0 stands for success.
uint32_t errorOr(uint32_t fallback) {
    const uint32_t e = os::lastError();
    return e != 0 ? e : fallback;
}

// The lock guards both the map and lastHandle. The shares are shared pointers so that one in use
// by a thread outlives its removal from the map.
struct Registry {
    std::mutex lock;
    std::map<LMSHARE_HANDLE, std::shared_ptr<Share>> shares;
    uintptr_t lastHandle = 0;
};

Registry& registry() {
    // Never destroyed: handles may still be freed while the process ends.
    static Registry* r = new Registry;
    return *r;
}

} // namespace

uint32_t lockTimeoutMs() {
    return g_lockTimeoutMs.load();
}
void setLockTimeoutMs(uint32_t ms) {
    g_lockTimeoutMs.store(ms);
}

// Takes the port's mutex first, then maps the block and the holder table, sets up or checks their
// contents, claims a slot and sweeps out dead holders. Everything after the mutex runs under it,
// so a second opener cannot see a block that is half set up.
std::unique_ptr<Share> Share::open(std::string_view port, std::string printer, uint32_t& error) {
    error = 0;
    const std::optional<ObjectNames> names = objectNamesForPort(port);
    if (!names) {
        error = os::kErrorInvalidParameter;
        return nullptr;
    }
    std::unique_ptr<Share> share(new Share);
    share->m_port = names->port;
    share->m_printer = std::move(printer);

    share->m_mutex = os::NamedMutex::open(names->mutex);
    if (!share->m_mutex) {
        error = errorOr(os::kErrorGenFailure);
        return nullptr;
    }
    share->m_holdersName = names->holders;
    // Declared after share, so on an early return the mutex is released before the destructor of
    // share runs and destroys the mutex object.
    MutexHold hold(*share->m_mutex);
    if (!hold.held()) {
        error = hold.error();
        return nullptr;
    }
    bool blockExisted = false;
    share->m_block = os::SharedMapping::open(names->block, sizeof(Block), &blockExisted);
    if (!share->m_block || share->m_block->size() < sizeof(Block)) {
        // A mapping that exists but is too small gives the memory error; a mapping that could not
        // be opened gives the last error if there is one.
        error = share->m_block ? os::kErrorNotEnoughMemory : errorOr(os::kErrorNotEnoughMemory);
        share->m_block.reset();
        return nullptr;
    }
    bool holdersExisted = false;
    share->m_holders =
        os::SharedMapping::open(names->holders, sizeof(HolderTable), &holdersExisted);
    if (!share->m_holders || share->m_holders->size() < sizeof(HolderTable)) {
        error = share->m_holders ? os::kErrorNotEnoughMemory : errorOr(os::kErrorNotEnoughMemory);
        // With the mappings dropped, close() skips the withdrawal and does not touch a table that
        // was never checked.
        share->m_holders.reset();
        share->m_block.reset();
        return nullptr;
    }
    Block& block = *static_cast<Block*>(share->m_block->data());
    HolderTable& holders = *static_cast<HolderTable*>(share->m_holders->data());

    if (!blockExisted) {
        std::memset(&block, 0, sizeof block);
        block.size = LMSHARE_BLOCK_SIZE;
        // The holder table is cleared along with a new block even if it existed before, because
        // counts left in it would not match the new zero counters.
        std::memset(&holders, 0, sizeof holders);
    } else if (block.size != LMSHARE_BLOCK_SIZE) {
        // A block with another size word is refused without being changed.
        share->m_holders.reset();
        share->m_block.reset();
        error = LMSHARE_ERROR_UNKNOWN_PRINT_MONITOR;
        return nullptr;
    } else if (!holdersExisted) {
        // Only the language monitor holds the block: every application mark in it belongs to a
        // holder that is gone.
        block.presenceBits = 0;
        block.operationBits = 0;
        std::memset(block.useCounters, 0, sizeof block.useCounters);
    }

    // The slot and its liveness lock are taken under the port's mutex, under which every sweep
    // runs too, so no sweep can take a live holder for a dead one.
    share->m_slot = claimHolderSlot(holders);
    if (share->m_slot >= 0) {
        share->m_token = os::NamedSemaphore::open(share->tokenName(share->m_slot));
        // Without its liveness lock the slot would look dead to the next sweep, so it is given
        // back and the handle goes on without one.
        if (!share->m_token) {
            releaseHolderSlot(holders, share->m_slot);
            share->m_slot = -1;
        }
    }
    if (share->m_slot < 0) {
        // The handle still opens. With slot -1 the record functions ignore its marks, so neither
        // close() nor a sweep can withdraw them.
        os::logMessage(os::LogLevel::Warning, kLogModule,
                       "no holder slot on port " + names->port + "; its marks are not tracked");
    }
    // Runs after this handle's own liveness lock is open, so its new slot passes the test and just
    // the slots of vanished holders are withdrawn.
    share->sweep(block, holders);
    return share;
}

Share::~Share() {
    close();
}

uint32_t Share::withBlock(const std::function<uint32_t(LockedBlock&)>& op) {
    if (!m_mutex) {
        return os::kErrorInvalidParameter;
    }
    MutexHold hold(*m_mutex);
    if (!hold.held()) {
        return hold.error();
    }
    // Tested before the pointers are used to build the LockedBlock, whose references need both
    // mappings.
    if (!m_block || !m_holders) {
        return os::kErrorInvalidParameter;
    }
    LockedBlock locked{*static_cast<Block*>(m_block->data()),
                       *static_cast<HolderTable*>(m_holders->data()), m_slot, this};
    return op(locked);
}

// Every process must build the same name for a slot, since a sweep tests the locks of other
// holders by name. Slot 5 gives the holder table's name followed by "_5".
std::string Share::tokenName(uint32_t slot) const {
    return m_holdersName + "_" + std::to_string(slot);
}

void Share::sweep(Block& block, HolderTable& holders) const {
    sweepHolders(holders, block,
                 [this](uint32_t slot) { return os::namedObjectExists(tokenName(slot)); });
}

// Takes no mutex itself: it relies on being called from an operation inside withBlock, which
// already holds it.
void sweepDeadHolders(LockedBlock& locked) {
    locked.share->sweep(locked.block, locked.holders);
}

void Share::close() {
    if (m_mutex && m_block && m_holders) {
        MutexHold hold(*m_mutex);
        if (hold.held()) {
            // A slot of -1 is refused by withdrawHolder, so a handle without a slot changes
            // nothing here.
            withdrawHolder(*static_cast<HolderTable*>(m_holders->data()), m_slot,
                           *static_cast<Block*>(m_block->data()));
        } else {
            os::logMessage(os::LogLevel::Warning, kLogModule,
                           "port " + m_port + " stayed locked; marks are withdrawn later");
        }
    }
    // The liveness lock is dropped after the withdrawal, so the slot counts as live until its
    // marks are out. If the mutex could not be taken, the slot stays in the table, and dropping
    // the lock is what lets a later sweep find it dead and withdraw it.
    m_holders.reset();
    m_block.reset();
    m_token.reset();
    m_mutex.reset();
}

LMSHARE_HANDLE registerShare(std::unique_ptr<Share> share) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Handles are numbers that are never given out twice, so a freed handle cannot reach a later
    // block by accident.
    r.lastHandle += 0x10;
    // The first handle is 0x10, so a valid handle is not null, which lookUp refuses.
    LMSHARE_HANDLE handle = reinterpret_cast<LMSHARE_HANDLE>(r.lastHandle);
    r.shares.emplace(handle, std::shared_ptr<Share>(std::move(share)));
    return handle;
}

namespace {

// The share of a handle, taken out of the table when remove is set.
std::shared_ptr<Share> lookUp(LMSHARE_HANDLE handle, bool remove) {
    if (handle == nullptr) {
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.shares.find(handle);
    if (it == r.shares.end()) {
        return nullptr;
    }
    // This copy keeps the share alive past the erase below. Its close(), which may wait for the
    // port's mutex, therefore cannot run while the registry lock is held and block other lookups.
    std::shared_ptr<Share> share = it->second;
    if (remove) {
        r.shares.erase(it);
    }
    return share;
}

} // namespace

std::shared_ptr<Share> findShare(LMSHARE_HANDLE handle) {
    return lookUp(handle, false);
}

// Once removed, the handle is unknown to new calls at once, but the share closes just when the
// returned pointer and any pointer still held by another thread are gone.
std::shared_ptr<Share> unregisterShare(LMSHARE_HANDLE handle) {
    return lookUp(handle, true);
}

} // namespace lmshare
