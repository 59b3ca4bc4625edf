// The process-wide table of movable global memory blocks.
#include "portsupport/global-memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/os/lasterror.h"

namespace portsupport::gmem {
namespace {

// Keeps a table of live memory blocks, so that a handle can be checked by lookup without being
// dereferenced. globalAlloc enters a block, the other calls find it by its handle, and globalFree
// takes it out. One mutex guards both the map and the fields of the Block records, so a record
// found in the table may be used only while that mutex is held.
struct Block {
    void* data = nullptr;
    std::size_t size = 0;
    uint32_t locks = 0;
    bool fixed = false;
};

// A movable block's handle is the address of its Block record; a fixed block's handle is its
// data address. The table answers whether a handle is live.
struct Table {
    std::mutex mutex;
    std::unordered_map<HANDLE, Block*> blocks;
};

Table& table() {
    static Table* t = new Table; // never destroyed: handles may be freed by destructors at exit
    return *t;
}

// The caller holds t.mutex and keeps it for as long as it uses the result.
Block* find(Table& t, HANDLE h) {
    auto it = t.blocks.find(h);
    return it == t.blocks.end() ? nullptr : it->second;
}

} // namespace

HANDLE globalAlloc(uint32_t flags, std::size_t bytes) {
    using namespace platform::os;
    if (bytes == 0) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    auto* block = new (std::nothrow) Block;
    void* data =
        block ? ((flags & kZeroInit) ? std::calloc(1, bytes) : std::malloc(bytes)) : nullptr;
    if (!data) {
        delete block;
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    block->data = data;
    block->size = bytes;
    block->fixed = (flags & kMoveable) == 0;
    HANDLE handle = block->fixed ? data : static_cast<HANDLE>(block);
    Table& t = table();
    std::lock_guard lock(t.mutex);
    try {
        t.blocks.emplace(handle, block);
    } catch (...) {
        // The map may throw when it cannot grow; nothing refers to the block yet, so both
        // allocations are released here.
        std::free(data);
        delete block;
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    return handle;
}

HANDLE globalReAlloc(HANDLE h, std::size_t bytes, uint32_t flags) {
    using namespace platform::os;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = find(t, h);
    if (!block) {
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    if (bytes == 0) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    if (block->locks != 0) {
        setLastError(kErrorBusy);
        return nullptr;
    }
    // On failure realloc leaves the old memory intact, so the record still describes it correctly.
    void* data = std::realloc(block->data, bytes);
    if (!data) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    // Needs the old size, so it runs before block->size is updated: growing from 100 to 160 bytes
    // clears the 60 bytes from offset 100.
    if ((flags & kZeroInit) && bytes > block->size)
        std::memset(static_cast<char*>(data) + block->size, 0, bytes - block->size);
    block->data = data;
    block->size = bytes;
    if (!block->fixed || data == h)
        return h;
    // A fixed block that moved has a new handle.
    t.blocks.erase(h);
    // The mutex is held from the realloc to here, so a new block that was given the old address
    // cannot be entered before the old key is gone.
    t.blocks.emplace(data, block);
    return data;
}

HANDLE globalFree(HANDLE h) {
    Table& t = table();
    Block* block = nullptr;
    {
        std::lock_guard lock(t.mutex);
        block = find(t, h);
        // Erased before the memory is freed: malloc may hand a freed address out again at once,
        // and a new fixed block would then meet the stale key. Once erased, no other thread can
        // find the record, so the freeing needs no mutex.
        if (block)
            t.blocks.erase(h);
    }
    if (!block) {
        platform::os::setLastError(platform::os::kErrorInvalidHandle);
        return h;
    }
    std::free(block->data);
    delete block;
    return nullptr;
}

void* globalLock(HANDLE h) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = find(t, h);
    // The count stops at 255, the largest value that fits the mask of globalFlags.
    if (!block || block->locks == kLockCountMask) {
        platform::os::setLastError(platform::os::kErrorInvalidHandle);
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

bool globalUnlock(HANDLE h) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = find(t, h);
    if (!block || block->locks == 0)
        return false;
    --block->locks;
    return true;
}

uint32_t globalFlags(HANDLE h) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = find(t, h);
    return block ? block->locks : kInvalidHandle;
}

std::size_t globalSize(HANDLE h) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = find(t, h);
    // Zero is unambiguous, because no live block has a size of 0.
    return block ? block->size : 0;
}

} // namespace portsupport::gmem
