// Movable global memory blocks of the port stack. Handles of these blocks cross library
// boundaries inside one process (a transfer block allocated by portaccess is locked by a kind
// library, a printer-information block of portsupport is read and freed by its caller), so the
// table of live blocks lives in this one shared library: any port library can tell a live handle
// from a freed or foreign one without touching its memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace portsupport::gmem {

inline constexpr uint32_t kMoveable = 0x0002;      // a movable block: lock it to reach its data
inline constexpr uint32_t kZeroInit = 0x0040;      // zero-fill new (and grown) bytes
inline constexpr uint32_t kInvalidHandle = 0x8000; // globalFlags of a handle that is not live
inline constexpr uint32_t kLockCountMask = 0x00FF; // globalFlags: the block's lock count

// A new block of bytes (0 bytes is refused). Without kMoveable the block is fixed: its handle
// is its data address, so a caller may read it directly (and may still lock it). Null on failure
// with the last error kErrorNotEnoughMemory (no memory) or kErrorInvalidParameter (0 bytes).
PLATFORM_API HANDLE globalAlloc(uint32_t flags, std::size_t bytes);

// Resizes a block; a movable block keeps its handle, a fixed one may get a new one (returned).
// A locked block is not moved, so resizing it fails.
// Null on failure with the last error set (kErrorInvalidHandle, kErrorNotEnoughMemory, kErrorBusy
// for a locked block); the block is then unchanged.
PLATFORM_API HANDLE globalReAlloc(HANDLE block, std::size_t bytes, uint32_t flags);

// Frees a block, locked or not. Null on success; the handle itself (last error
// kErrorInvalidHandle) when it is not a live block.
PLATFORM_API HANDLE globalFree(HANDLE block);

// The block's address, raising its lock count; null with kErrorInvalidHandle for a handle that
// is not live. The address stays valid until the matching globalUnlock or the block's free.
PLATFORM_API void* globalLock(HANDLE block);

// Lowers the lock count. False for a handle that is not live or a block that is not locked.
PLATFORM_API bool globalUnlock(HANDLE block);

// The lock count in the low byte, or kInvalidHandle for a handle that is not live.
PLATFORM_API uint32_t globalFlags(HANDLE block);

// The block's size in bytes; 0 for a handle that is not live.
PLATFORM_API std::size_t globalSize(HANDLE block);

// True when the handle is a live block.
inline bool isLive(HANDLE block) {
    return (globalFlags(block) & kInvalidHandle) == 0;
}

// Holds one lock of a block for a scope.
template <typename T = void> class Locked {
public:
    explicit Locked(HANDLE block) : m_block(block), m_data(static_cast<T*>(globalLock(block))) {}
    ~Locked() {
        if (m_data)
            globalUnlock(m_block);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    explicit operator bool() const { return m_data != nullptr; }
    T* get() const { return m_data; }
    T* operator->() const { return m_data; }

private:
    HANDLE m_block;
    T* m_data;
};

} // namespace portsupport::gmem
