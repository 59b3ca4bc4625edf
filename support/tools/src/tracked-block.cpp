// Tracked blocks: heap blocks registered by the "%08x" text of their address in a record list of
// the library's own, each guarded by a lock of that name that is private to the process.
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TOOLS_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define TOOLS_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define TOOLS_POISON(block, size) ((void)(block), (void)(size))
#define TOOLS_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

#include "lock-name.h"
#include "platform/os/clock.h"
#include "platform/os/export-guard.h"
#include "record-list.h"
#include "semaphore-table.h"
#include "tools/memory.h"
#include "tools/text.h"

namespace tools {
namespace {

// The record of a block in the tracked-block list: its name, NUL-padded, and its size.
struct BlockRecord {
    char name[24];
    uint64_t size;
};
static_assert(sizeof(BlockRecord) == 32, "a tracked-block record is 32 bytes");

constexpr uint32_t kBlockLockTries = 60;
constexpr uint32_t kEnteredPollMs = 200;
// How long GlobalFreeExEx waits while the block is entered in this process.
constexpr uint64_t kEnteredWaitMs = 30'000;

HEAPMNGR_HEAD* g_blocks = nullptr;   // the tracked-block list; only touched by list calls
std::atomic<size_t> g_blockCount{0}; // records in it, read without the list lock

// Large blocks freed, kept for the next request of the same size. A freed block is scrubbed to
// zero all the same, so a kept one is a zero-filled block ready to hand out: the list blocks the
// engines make on every refresh (hundreds of kilobytes of 512-byte texts) are then neither
// zero-filled twice nor taken from fresh pages each time. Few and bounded in bytes; under the
// address sanitizer a kept block is poisoned, so a use after its free is still caught.
class KeptBlocks {
public:
    static constexpr size_t kMinBytes = 64 * 1024;
    static constexpr size_t kMaxBlocks = 4;
    static constexpr size_t kMaxBytes = 32 * 1024 * 1024;

    // A kept block of exactly size bytes, unpoisoned and zero; nullptr when none is kept.
    void* take(size_t size) {
        if (size < kMinBytes) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = m_count; i-- > 0;) {
            if (m_blocks[i].size == size) {
                void* block = m_blocks[i].block;
                drop(i);
                TOOLS_UNPOISON(block, size);
                return block;
            }
        }
        return nullptr;
    }

    // Keeps a scrubbed block, pushing out the oldest ones that no longer fit (freed here);
    // false when the block is not kept (the caller frees it).
    bool keep(void* block, size_t size) {
        if (size < kMinBytes || size > kMaxBytes) {
            return false;
        }
        std::array<Kept, kMaxBlocks> out{};
        size_t dropped = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (m_count == kMaxBlocks || m_bytes + size > kMaxBytes) {
                out[dropped++] = m_blocks[0];
                drop(0);
            }
            TOOLS_POISON(block, size);
            m_blocks[m_count++] = Kept{block, size};
            m_bytes += size;
        }
        for (size_t i = 0; i < dropped; ++i) {
            TOOLS_UNPOISON(out[i].block, out[i].size);
            std::free(out[i].block);
        }
        return true;
    }

private:
    struct Kept {
        void* block;
        size_t size;
    };

    void drop(size_t i) {
        m_bytes -= m_blocks[i].size;
        for (; i + 1 < m_count; ++i) {
            m_blocks[i] = m_blocks[i + 1];
        }
        --m_count;
    }

    std::mutex m_mutex;
    std::array<Kept, kMaxBlocks> m_blocks{};
    size_t m_count = 0;
    size_t m_bytes = 0;
};

// Never destroyed: a block freed while the process ends still finds it.
KeptBlocks& keptBlocks() {
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

// A freed block is scrubbed to zero (in a way the compiler cannot drop as a store before a free),
// then kept or freed.
void releaseMemory(void* block, uint64_t size) {
    ::explicit_bzero(block, size);
    if (!keptBlocks().keep(block, size)) {
        std::free(block);
    }
}

// A zero-filled block: a kept one of the size, else a fresh one.
void* zeroedMemory(size_t size) {
    void* block = keptBlocks().take(size);
    return block ? block : std::calloc(1, size);
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::guardedVoid;
using platform::os::kResultOnly;
using tools::EntryResult;
using tools::processLockTable;

SUITE_API GLOBAL_AREA GlobalAllocEx(UINT flags, DWORD bytes) {
    return guarded<GLOBAL_AREA>(kResultOnly, nullptr, [&]() -> GLOBAL_AREA {
        if (bytes == 0 || !processLockTable().ready()) {
            return nullptr;
        }
        void* block = (flags & GMEM_ZEROINIT) ? tools::zeroedMemory(bytes) : std::malloc(bytes);
        if (!block) {
            return nullptr;
        }
        tools::LockName name = tools::blockName(block);
        tools::BlockRecord record = {};
        std::memcpy(record.name, name.view().data(), name.view().size());
        record.size = bytes;
        if (!AllocHeapAreaAndSetData(&tools::g_blocks, &record, sizeof record)) {
            tools::releaseMemory(block, bytes);
            return nullptr;
        }
        ++tools::g_blockCount;
        if (!processLockTable().create(name.view(), tools::LockKind::Block)) {
            tools::BlockRecord removed = {};
            if (SearchAndFreeHeapData(&tools::g_blocks, record.name, sizeof record.name, &removed,
                                      sizeof removed) == sizeof removed) {
                --tools::g_blockCount;
            }
            tools::releaseMemory(block, bytes);
            return nullptr;
        }
        return block;
    });
}

SUITE_API GLOBAL_AREA HeapAllocExEx(UINT flags, DWORD bytes) {
    return GlobalAllocEx(flags, bytes);
}

SUITE_API GLOBAL_AREA GlobalFreeEx(GLOBAL_AREA block) {
    guardedVoid(kResultOnly, [&] {
        if (!block || !processLockTable().ready()) {
            return;
        }
        tools::LockName name = tools::blockName(block);
        EntryResult lock = EntryResult::Unknown;
        if (tools::g_blockCount > 0) {
            // A holder that does not leave within the 60 tries keeps the block: it stays
            // allocated and tracked rather than being freed under the holder.
            lock = processLockTable().entry(name.view(), tools::kBlockLockTries);
            if (lock == EntryResult::Failed) {
                return;
            }
        }
        // Only a block found in the list is freed, so a foreign pointer or a second free of the
        // same block does nothing.
        char key[sizeof(tools::BlockRecord::name)] = {};
        std::memcpy(key, name.view().data(), name.view().size());
        tools::BlockRecord record = {};
        DWORD found =
            tools::g_blockCount > 0
                ? SearchAndFreeHeapData(&tools::g_blocks, key, sizeof key, &record, sizeof record)
                : 0;
        if (found != sizeof record) {
            if (lock == EntryResult::Taken) {
                processLockTable().leave(name.view());
            }
            return;
        }
        --tools::g_blockCount;
        // The lock goes before the memory, so a new block at this address gets a lock of its own.
        if (lock == EntryResult::Taken) {
            processLockTable().releaseHeld(name.view());
        }
        tools::releaseMemory(block, record.size);
    });
    return nullptr;
}

SUITE_API GLOBAL_AREA GlobalFreeExEx(GLOBAL_AREA block) {
    guardedVoid(kResultOnly, [&] {
        if (!block) {
            return;
        }
        tools::LockName name = tools::blockName(block);
        const uint64_t deadline = platform::os::steadyMs() + tools::kEnteredWaitMs;
        while (tools::g_blockCount > 0 && processLockTable().isEntry(name.view())) {
            if (platform::os::steadyMs() >= deadline) {
                return;
            }
            platform::os::sleepMs(tools::kEnteredPollMs);
        }
        GlobalFreeEx(block);
    });
    return nullptr;
}

SUITE_API BOOL HeapFreeExEx(GLOBAL_AREA block) {
    GlobalFreeExEx(block);
    return 1;
}

SUITE_API BOOL GlobalAreaEntry(GLOBAL_AREA block) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!block) {
            return 0;
        }
        if (tools::g_blockCount == 0) {
            return 1;
        }
        return processLockTable().entry(tools::blockName(block).view(), tools::kBlockLockTries) ==
                       EntryResult::Failed
                   ? 0
                   : 1;
    });
}

SUITE_API void GlobalAreaLeave(GLOBAL_AREA block) {
    guardedVoid(kResultOnly, [&] {
        if (block) {
            processLockTable().leave(tools::blockName(block).view());
        }
    });
}

SUITE_API BOOL GlobalAreaIsEntry(GLOBAL_AREA block) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!block || tools::g_blockCount == 0) {
            return 0;
        }
        return processLockTable().isEntry(tools::blockName(block).view()) ? 1 : 0;
    });
}

SUITE_API DWORD GlobalAreaCount(void) {
    return static_cast<DWORD>(tools::g_blockCount.load());
}

SUITE_API BOOL GlobalAreaLumpFree(void) {
    guardedVoid(kResultOnly, [] {
        if (tools::g_blockCount == 0) {
            return;
        }
        std::vector<std::string> records;
        {
            tools::ListLock lock;
            if (!lock.held()) {
                return;
            }
            records = tools::listRecordsLocked(tools::g_blocks, sizeof(tools::BlockRecord));
        }
        for (const std::string& record : records) {
            const char* name = record.c_str();
            GlobalFreeEx(ChangeAsciiToPtr(name, static_cast<int>(::strnlen(name, 24))));
        }
    });
    return 1;
}
