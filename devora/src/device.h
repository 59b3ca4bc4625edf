// The process's one bound library (the port dispatcher or the discovery library, by the names in
// Brisolt.ini [ComDevAcc]) and its one device handle. Every use holds the device lock, so two
// exchanges of one process never overlap and a binding never changes under a running call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/os/wintypes.h"

namespace devora {

// The port call of the dispatcher: code, handle (or open mode), slots.
using DeviceIoEntry = DWORD (*)(DWORD code, HANDLE handle, UINT_PTR* slots);
// The discovery library's callback and entries.
using FinderCallback = void (*)(const void* record, DWORD userData);
using DeviceDiscoveryEntry = BOOL (*)(DWORD flags, FinderCallback callback, const char* targets,
                                      DWORD userData, const DWORD* params);
using EndDiscoveryEntry = BOOL (*)();

// Port-call codes used here.
enum DeviceIoCode : DWORD {
    kIoOpen = 1,
    kIoClose = 2,
    kIoWrite = 8,
    kIoRead = 9,
    kIoReadStatus = 15,
};
inline constexpr UINT_PTR kOpenModeAutomatic = 1;

// The lock every device operation holds. Recursive: an export that runs an exchange on a device
// it opened itself takes it again. Waited for boundedly (kDeviceLockWaitMs).
class DeviceLock {
public:
    DeviceLock();
    ~DeviceLock();
    bool owns() const { return m_owns; }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    bool m_owns;
};
inline constexpr uint32_t kDeviceLockWaitMs = 120'000;

// Opens the device of port through a freshly bound port dispatcher (Devora_OpenDevice). Refused
// while the discovery library is bound and its thread may still run. Caller holds DeviceLock.
bool openDevice(std::string_view port);
// Closes the open device and unbinds the dispatcher; false when nothing was open.
bool closeDevice();
// True while a device handle is held.
bool deviceIsOpen();
// One port call on the open device; kErrorInvalidHandle when none is open.
DWORD deviceCall(DWORD code, UINT_PTR* slots);

// Binds the discovery library (unbinding the dispatcher, closing an open device first).
bool bindDiscoveryLibrary(DeviceDiscoveryEntry& start, EndDiscoveryEntry& end);
// Unbinds the discovery library when it is the bound one.
void unbindDiscoveryLibrary();

// Set by the discovery code while the discovery library's thread may run: the binding then
// refuses to unload it.
void setDiscoveryPinned(bool pinned);

} // namespace devora
