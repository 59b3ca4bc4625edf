// The exports of spoolport: STDPR_IO_IF and the Std_ functions. Every export checks its handle,
// catches every exception and answers with a Win32-style code.
#include "spoolport/spoolport.h"

#include "platform/os/export-guard.h"
#include "platform/os/log.h"
#include "std-device.h"
#include "support.h"

namespace spoolport {
namespace {

// Runs an operation on a live device; 6 for a handle that is not open.
template <typename Fn> DWORD withDevice(HANDLE handle, Fn&& fn) {
    // The shared_ptr from findDevice is held until fn returns, so the StdDevice object stays alive
    // even if another thread unregisters the same handle meanwhile. The guard spans both lookup
    // and operation, so an exception in either becomes a return code.
    return platform::os::guardedCode([&]() -> DWORD {
        auto device = findDevice(handle);
        if (!device)
            return kErrorInvalidHandle;
        return fn(*device);
    });
}

// Turns one slot into the type the export expects, without checking it: the caller must have
// filled the slot to match the code. A pointer is taken as is, while a DWORD keeps just the low 32
// bits, so a 64-bit slot of 0x100000005 arrives as 5.
template <typename T> T slot(const UINT_PTR* slots, int i) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(slots[i]);
    else
        return static_cast<T>(slots[i]);
}

// Removes the handle from the table before the slow part of closing, so new calls get 6 at once
// and of two racing closes just one reaches closeDevice. The handle is gone even when a nonzero
// code comes back, which for a queue means that its raw job was not accepted.
DWORD closeHandle(HANDLE handle) {
    return platform::os::guardedCode([&]() -> DWORD {
        auto device = unregisterDevice(handle);
        if (!device)
            return kErrorInvalidHandle;
        return closeDevice(*device);
    });
}

} // namespace
} // namespace spoolport

using namespace spoolport;

// Goes without withDevice because no handle exists yet. openDevice stores to out as its last step,
// so a failed open leaves the caller's variable as it was.
SUITE_API DWORD Std_OpenDevice(HANDLE* out, const char* printer, const char* port) {
    return platform::os::guardedCode([&]() -> DWORD { return openDevice(out, printer, port); });
}

SUITE_API DWORD Std_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                              DWORD) {
    return withDevice(handle, [&](StdDevice& d) -> DWORD {
        // A null data pointer is accepted with length 0. The unnamed last parameter is ignored;
        // the limit in writeData applies instead.
        if (!written || (!data && length))
            return kErrorInvalidParameter;
        return writeData(d, data, length, written);
    });
}

SUITE_API DWORD Std_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read, DWORD) {
    return withDevice(handle, [&](StdDevice& d) -> DWORD {
        if (!read || (!buffer && size))
            return kErrorInvalidParameter;
        return readData(d, buffer, size, read);
    });
}

// Returns as soon as the worker is started. Success therefore says nothing about the bytes
// written, which Std_TransferCheck reports later.
SUITE_API DWORD Std_TransferData(HANDLE handle, HANDLE memory, DWORD offset, DWORD length, DWORD) {
    return withDevice(handle,
                      [&](StdDevice& d) { return startTransfer(d, memory, offset, length); });
}

// The check that reports state 1 also consumes the record, so a caller must keep that done count:
// the next check answers 87, the same code as for a null pointer.
SUITE_API DWORD Std_TransferCheck(HANDLE handle, DWORD* state, DWORD* done) {
    return withDevice(handle, [&](StdDevice& d) -> DWORD {
        if (!state || !done)
            return kErrorInvalidParameter;
        return checkTransfer(d, state, done);
    });
}

// The answer is constant, but it still goes through withDevice so that a closed handle gives 6.
SUITE_API DWORD Std_GetTransferCaps(HANDLE handle, DWORD* caps) {
    return withDevice(handle, [&](StdDevice&) -> DWORD {
        if (!caps)
            return kErrorInvalidParameter;
        *caps = 1;
        return 0;
    });
}

SUITE_API DWORD Std_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length, DWORD) {
    return withDevice(handle, [&](StdDevice& d) -> DWORD {
        // readDeviceId sets the length to 0 before doing anything else, so this pointer has to be
        // checked here.
        if (!length || (!buffer && size))
            return kErrorInvalidParameter;
        return readDeviceId(d, buffer, size, length);
    });
}

SUITE_API DWORD Std_ResetDevice(HANDLE handle) {
    return withDevice(handle, [&](StdDevice& d) { return resetDevice(d); });
}

SUITE_API DWORD Std_ReadStatus(HANDLE handle, BYTE* status) {
    return withDevice(handle, [&](StdDevice&) -> DWORD {
        if (!status)
            return kErrorInvalidParameter;
        *status = 0xD8;
        return 0;
    });
}

SUITE_API DWORD Std_SetDevIniFileName(const char* path) {
    return platform::os::guardedCode([&]() -> DWORD { return setSettingsPath(path); });
}

// Codes that can do without slots are handled before the null check: a null array on code 100
// becomes a null path, and close ignores the array. Reset passes the check for the same reason.
SUITE_API DWORD STDPR_IO_IF(DWORD code, HANDLE handle, UINT_PTR* slots) {
    if (code == STDPR_SET_INI)
        return Std_SetDevIniFileName(slots ? slot<const char*>(slots, 0) : nullptr);
    if (code == STDPR_CLOSE)
        return closeHandle(handle);
    if (!slots && code != STDPR_RESET)
        return kErrorInvalidParameter;
    switch (code) {
    case STDPR_OPEN:
        return Std_OpenDevice(slot<HANDLE*>(slots, 2), slot<const char*>(slots, 0),
                              slot<const char*>(slots, 1));
    case STDPR_WRITE:
        // Slot 3 is read although its value is unused, so the array needs four entries here, as it
        // does for read, transfer and device identifier.
        return Std_WriteData(handle, slot<const void*>(slots, 0), slot<DWORD>(slots, 1),
                             slot<DWORD*>(slots, 2), slot<DWORD>(slots, 3));
    case STDPR_READ:
        return Std_ReadData(handle, slot<void*>(slots, 0), slot<DWORD>(slots, 1),
                            slot<DWORD*>(slots, 2), slot<DWORD>(slots, 3));
    case STDPR_TRANSFER:
        return Std_TransferData(handle, slot<HANDLE>(slots, 0), slot<DWORD>(slots, 1),
                                slot<DWORD>(slots, 2), slot<DWORD>(slots, 3));
    case STDPR_TRANSFER_CHECK:
        return Std_TransferCheck(handle, slot<DWORD*>(slots, 0), slot<DWORD*>(slots, 1));
    case STDPR_CAPS:
        return Std_GetTransferCaps(handle, slot<DWORD*>(slots, 0));
    case STDPR_DEVICE_ID:
        return Std_GetDeviceID(handle, slot<char*>(slots, 0), slot<DWORD>(slots, 1),
                               slot<DWORD*>(slots, 2), slot<DWORD>(slots, 3));
    case STDPR_RESET:
        return Std_ResetDevice(handle);
    case STDPR_STATUS:
        return Std_ReadStatus(handle, slot<BYTE*>(slots, 0));
    default:
        return kErrorInvalidParameter;
    }
}
