// Tracked blocks: heap blocks registered by the "%08x" text of their address in a record list of
// the library's own, each guarded by a lock of that name that is private to the process.
#include <atomic>
#include <cstdlib>
#include <cstring>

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

// A freed block is scrubbed to zero in a way the compiler cannot drop (a plain memset before a
// free is a dead store to it, and is left out), then freed.
void releaseMemory(void* block, uint64_t size) {
    ::explicit_bzero(block, size);
    std::free(block);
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
        void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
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
