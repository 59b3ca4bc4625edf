// Transfer memory as global memory blocks.
#include "transfer-memory.h"

#include <cstring>

#include "platform/os/lasterror.h"
#include "port-kind.h"
#include "portsupport/global-memory.h"

namespace portaccess {
namespace {

using namespace platform::os;
namespace gmem = portsupport::gmem;

// Hands out, resizes, frees and copies to and from moveable global memory blocks that a caller
// holds by handle. The free functions do the work and return Win32 codes, 0 for success. The
// PortKind methods at the end forward to them with MemoryFailure::NotEnoughMemory. The block's
// lock count is the state shared with a running transfer: copies and frees test it before they
// touch the block and answer 170 while it is not zero.
DWORD failed(MemoryFailure failure) {
    // A last error of 0 would read as success to the caller, so even LastError falls back to the
    // fixed code then.
    if (failure == MemoryFailure::LastError && lastError() != 0)
        return lastError();
    return kErrorNotEnoughMemory;
}

// Whether a copy may touch [offset, offset + length) of the block: 0, 6 for a block that is not
// live, 170 while it is locked (a transfer uses it), 87 for a range beyond its end.
DWORD copyError(HANDLE memory, DWORD offset, DWORD length) {
    const uint32_t flags = gmem::globalFlags(memory);
    if (flags & gmem::kInvalidHandle)
        return kErrorInvalidHandle;
    if ((flags & gmem::kLockCountMask) != 0)
        return kErrorBusy;
    // The sum is formed in size_t, so on a 64-bit build a large offset plus length cannot wrap to
    // a small number. In a 16-byte block, offset 4 with length 10 ends at 14 and passes; offset 8
    // ends at 18 and gives 87.
    if (static_cast<std::size_t>(offset) + length > gmem::globalSize(memory))
        return kErrorInvalidParameter;
    return 0;
}

} // namespace

DWORD allocTransferMemory(HANDLE* memory, DWORD bytes, DWORD* allocated, MemoryFailure failure) {
    if (!memory || bytes == 0)
        return kErrorInvalidParameter;
    // Zero-filled, so a read before the first write gives zeros and not old heap contents.
    HANDLE block = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, bytes);
    if (!block)
        return failed(failure);
    *memory = block;
    if (allocated)
        *allocated = bytes;
    return 0;
}

DWORD reallocTransferMemory(HANDLE* memory, DWORD bytes, DWORD* allocated, MemoryFailure failure) {
    if (!memory || bytes == 0)
        return kErrorInvalidParameter;
    if (!*memory)
        return kErrorInvalidHandle;
    // The result stays in a local until it is known to be good, so a failure leaves the caller's
    // handle as it was. After success the caller must go on with the handle written back, which
    // may differ from the old one.
    HANDLE block = gmem::globalReAlloc(*memory, bytes, gmem::kMoveable | gmem::kZeroInit);
    if (!block)
        return failed(failure);
    *memory = block;
    if (allocated)
        *allocated = bytes;
    return 0;
}

// *bytes is the amount to give up, not the size to keep. A null pointer, 0 or the full size frees
// the block and nulls the handle; a smaller amount shrinks it and *bytes returns what is left, so
// 6 off 16 gives 10.
DWORD freeTransferMemory(HANDLE* memory, DWORD* bytes, MemoryFailure failure) {
    if (!memory || !*memory || !gmem::isLive(*memory))
        return kErrorInvalidHandle;
    // A block a background transfer still holds locked stays: freeing it would leave the
    // transfer writing from freed memory.
    if ((gmem::globalFlags(*memory) & gmem::kLockCountMask) != 0)
        return kErrorBusy;
    const std::size_t size = gmem::globalSize(*memory);
    if (!bytes || *bytes == 0 || *bytes == size) {
        // A non-null result means the block was not freed, so the handle is kept.
        if (gmem::globalFree(*memory))
            return lastError();
        *memory = nullptr;
        return 0;
    }
    if (*bytes > size)
        return kErrorInvalidHandle;
    // Here 0 < *bytes < size, so the new size is at least 1 and cannot wrap.
    const DWORD newSize = static_cast<DWORD>(size - *bytes);
    HANDLE block = gmem::globalReAlloc(*memory, newSize, gmem::kMoveable);
    if (!block)
        return failed(failure);
    *memory = block;
    *bytes = newSize;
    return 0;
}

DWORD writeTransferMemory(HANDLE memory, DWORD offset, const void* source, DWORD length,
                          DWORD* written) {
    if (source && !written)
        return kErrorInvalidParameter;
    if (!memory)
        return kErrorInvalidHandle;
    if (written)
        *written = 0;
    // No source means nothing to copy: the call succeeds with a count of 0, but the handle had to
    // be non-null.
    if (!source)
        return 0;
    if (DWORD error = copyError(memory, offset, length))
        return error;
    // The lock pins the moveable block during the copy and ends with the scope; a lock left behind
    // would make the next copy answer 170.
    gmem::Locked<char> data(memory);
    if (!data)
        return kErrorInvalidHandle;
    std::memcpy(data.get() + offset, source, length);
    *written = length;
    return 0;
}

DWORD readTransferMemory(HANDLE memory, DWORD offset, void* destination, DWORD length,
                         DWORD* read) {
    // Unlike the write, a missing buffer is an error here.
    if (!destination || !read)
        return kErrorInvalidParameter;
    if (!memory)
        return kErrorInvalidHandle;
    *read = 0;
    if (DWORD error = copyError(memory, offset, length))
        return error;
    gmem::Locked<char> data(memory);
    if (!data)
        return kErrorInvalidHandle;
    std::memcpy(destination, data.get() + offset, length);
    *read = length;
    return 0;
}

// The common kinds keep transfer memory as global memory.
DWORD PortKind::memoryAlloc(const Device&, HANDLE* memory, DWORD bytes, DWORD* allocated) const {
    return allocTransferMemory(memory, bytes, allocated, MemoryFailure::NotEnoughMemory);
}

DWORD PortKind::memoryReAlloc(const Device&, HANDLE* memory, DWORD bytes, DWORD* allocated) const {
    return reallocTransferMemory(memory, bytes, allocated, MemoryFailure::NotEnoughMemory);
}

DWORD PortKind::memoryFree(const Device&, HANDLE* memory, DWORD* bytes) const {
    return freeTransferMemory(memory, bytes, MemoryFailure::NotEnoughMemory);
}

DWORD PortKind::writeMemory(const Device&, HANDLE memory, DWORD offset, const void* source,
                            DWORD length, DWORD* written, DWORD /*option*/) const {
    return writeTransferMemory(memory, offset, source, length, written);
}

DWORD PortKind::readMemory(const Device&, HANDLE memory, DWORD offset, void* destination,
                           DWORD length, DWORD* read) const {
    return readTransferMemory(memory, offset, destination, length, read);
}

} // namespace portaccess
