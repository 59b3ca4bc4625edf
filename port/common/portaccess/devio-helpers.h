// Helper routines of the dispatchers' code base (static target portaccess_helpers): the named
// lock around opens and closes, and the read of a printer's registry value.
#pragma once

#include <cstdint>

#include "platform/os/wintypes.h"

namespace portaccess {

// The port dispatcher's lock name.
inline constexpr const char* kDeviceIoLockName = "VQPORTAS.OBJECT";
// How long EnterDeviceIOLock waits for another process's open or close to end.
inline constexpr uint32_t kDeviceIoLockWaitMs = 120000;

// Creates or opens the named mutex and waits for it (at most kDeviceIoLockWaitMs). The handle to
// pass to LeaveDeviceIOLock, or null when the mutex was not taken (last error set: 1460 when
// the wait timed out).
HANDLE EnterDeviceIOLock(const char* name = kDeviceIoLockName);
// Releases the mutex and closes the handle; null is ignored.
void LeaveDeviceIOLock(HANDLE lock);

// Reads HKLM System\CurrentControlSet\Control\Print\Printers\<printer>[\PrinterDriverData]
// <valueName> into data: the size word becomes size, then the bytes read. 0 when read, 1 when
// the key or the value is missing (or does not fit, or the printer name is not one key).
DWORD GetPrinterRegistryValue(const char* printer, const char* valueName, DWORD reserved,
                              void* data, DWORD size, DWORD* sizeOut, BOOL driverData);

} // namespace portaccess
