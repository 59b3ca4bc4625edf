// Transfer memory of the port call as global memory blocks (codes 3 to 7), shared by the kinds
// whose memory is not the driver's.
#pragma once

#include "platform/os/wintypes.h"

namespace portaccess {

// How a kind reports a failed allocation, reallocation or shrink: 8, or the system's last error.
enum class MemoryFailure { NotEnoughMemory, LastError };

DWORD allocTransferMemory(HANDLE* memory, DWORD bytes, DWORD* allocated, MemoryFailure failure);
DWORD reallocTransferMemory(HANDLE* memory, DWORD bytes, DWORD* allocated, MemoryFailure failure);
DWORD freeTransferMemory(HANDLE* memory, DWORD* bytes, MemoryFailure failure);
DWORD writeTransferMemory(HANDLE memory, DWORD offset, const void* source, DWORD length,
                          DWORD* written);
DWORD readTransferMemory(HANDLE memory, DWORD offset, void* destination, DWORD length, DWORD* read);

} // namespace portaccess
