// Binding of the port dispatcher and the discovery library, and the device handle.
#include "device.h"

#include <atomic>
#include <chrono>
#include <string>

#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/os/profile.h"

namespace devora {

namespace os = platform::os;

namespace {

constexpr const char* kSettingsFile = "Brisolt.ini";
constexpr const char* kSection = "ComDevAcc";

enum class BoundKind { None, Discovery, PortDispatcher };

// One library is bound at a time, and kind tells which of the entry pointers belong to it. Binding
// and device functions below do not take the lock themselves; a caller that needs exclusion holds
// a DeviceLock around them. The lock is recursive, so a thread already holding it can take it
// again.
struct BindingState {
    std::recursive_timed_mutex lock;
    HMODULE module = nullptr;
    BoundKind kind = BoundKind::None;
    DeviceIoEntry deviceIo = nullptr;
    DeviceDiscoveryEntry deviceDiscovery = nullptr;
    EndDiscoveryEntry endDiscovery = nullptr;
    HANDLE device = nullptr;
    std::atomic<bool> discoveryPinned{false};
};

BindingState& state() {
    static BindingState* s = new BindingState; // outlives every worker thread
    return *s;
}

// Unloads the bound library and forgets its entries and the device handle
// (FreeComDevAccDll). An open device is closed first, so its port claim is released.
void freeLibrary(BindingState& s) {
    // This must precede freeModule, since deviceIo points into the module's code.
    if (s.device && s.deviceIo) {
        s.deviceIo(kIoClose, s.device, nullptr);
    }
    if (s.module) {
        os::freeModule(s.module);
    }
    s.module = nullptr;
    s.kind = BoundKind::None;
    s.deviceIo = nullptr;
    s.deviceDiscovery = nullptr;
    s.endDiscovery = nullptr;
    s.device = nullptr;
}

// Binds the library of one kind by its Brisolt.ini name (LoadComDevAccDll).
bool loadLibrary(BindingState& s, BoundKind kind) {
    // Tested before anything is released, so a discovery library whose thread still runs keeps its
    // code loaded.
    if (s.discoveryPinned) {
        os::logMessage(os::LogLevel::Warning, "devora",
                       "the discovery library is still running; binding refused");
        os::setLastError(os::kErrorBusy);
        return false;
    }
    // The old binding goes first, so a missing name or a failed load leaves nothing bound and any
    // open device closed.
    freeLibrary(s);
    const char* key = kind == BoundKind::PortDispatcher ? "PrinterAccDLL" : "PrinterSupportDLL";
    char name[260] = {};
    os::getPrivateProfileString(kSection, key, "", name, sizeof name, kSettingsFile);
    if (name[0] == '\0') {
        os::logMessage(os::LogLevel::Error, "devora",
                       std::string("no library named by [ComDevAcc] ") + key);
        os::setLastError(os::kErrorDllNotFound);
        return false;
    }
    HMODULE module = os::loadModule(name);
    if (!module) {
        os::logMessage(os::LogLevel::Error, "devora",
                       std::string("cannot load ") + name + ": " + os::moduleLoadError());
        return false;
    }
    // A missing symbol does not fail the binding; its entry stays null, and openDevice and
    // bindDiscoveryLibrary test for that.
    s.module = module;
    s.kind = kind;
    if (kind == BoundKind::PortDispatcher) {
        s.deviceIo = reinterpret_cast<DeviceIoEntry>(os::moduleSymbol(module, "DeviceIO_IF"));
    } else {
        s.deviceDiscovery =
            reinterpret_cast<DeviceDiscoveryEntry>(os::moduleSymbol(module, "DeviceDiscovery"));
        s.endDiscovery =
            reinterpret_cast<EndDiscoveryEntry>(os::moduleSymbol(module, "EndDiscovery"));
    }
    return true;
}

} // namespace

// The wait is bounded, so construction can end without the lock; m_owns records which case
// applies.
DeviceLock::DeviceLock()
    : m_owns(state().lock.try_lock_for(std::chrono::milliseconds(kDeviceLockWaitMs))) {
    if (!m_owns) {
        os::logMessage(os::LogLevel::Error, "devora", "the device is held by another call");
        os::setLastError(os::kErrorBusy);
    }
}

DeviceLock::~DeviceLock() {
    // Unlocking a mutex this thread did not acquire would be undefined behaviour.
    if (m_owns) {
        state().lock.unlock();
    }
}

bool openDevice(std::string_view port) {
    BindingState& s = state();
    if (port.empty()) {
        os::setLastError(os::kErrorInvalidParameter);
        return false;
    }
    // Binding starts afresh on every open, so a device that is still open gets closed here, even
    // if the new open then fails.
    if (!loadLibrary(s, BoundKind::PortDispatcher)) {
        return false;
    }
    if (!s.deviceIo) {
        freeLibrary(s);
        return false;
    }
    // A string_view need not end in NUL; this copy does, and it outlives the dispatcher call that
    // reads it through slots[1].
    std::string portText(port);
    HANDLE handle = nullptr;
    UINT_PTR slots[3] = {0, reinterpret_cast<UINT_PTR>(portText.c_str()),
                         reinterpret_cast<UINT_PTR>(&handle)};
    DWORD rc = s.deviceIo(kIoOpen, reinterpret_cast<HANDLE>(kOpenModeAutomatic), slots);
    // Success needs both a zero code and a handle. A zero code with a null handle is reported
    // below as kErrorOpenFailed.
    if (rc == 0 && handle) {
        s.device = handle;
        return true;
    }
    os::logMessage(os::LogLevel::Warning, "devora",
                   "open of " + portText + " failed with " + std::to_string(rc));
    freeLibrary(s);
    // Set after freeLibrary, because closing or unloading could overwrite the last error.
    os::setLastError(rc ? rc : os::kErrorOpenFailed);
    return false;
}

bool closeDevice() {
    BindingState& s = state();
    if (!s.deviceIo || !s.device) {
        return false;
    }
    DWORD rc = s.deviceIo(kIoClose, s.device, nullptr);
    // Cleared before freeLibrary, which would otherwise close the same handle a second time.
    s.device = nullptr;
    freeLibrary(s);
    return rc == 0;
}

bool deviceIsOpen() {
    return state().device != nullptr;
}

DWORD deviceCall(DWORD code, UINT_PTR* slots) {
    BindingState& s = state();
    // Without an open device the error comes back as the return value, in the same place as the
    // dispatcher's own codes; the last error is not set.
    if (!s.deviceIo || !s.device) {
        return os::kErrorInvalidHandle;
    }
    return s.deviceIo(code, s.device, slots);
}

bool bindDiscoveryLibrary(DeviceDiscoveryEntry& start, EndDiscoveryEntry& end) {
    BindingState& s = state();
    if (!loadLibrary(s, BoundKind::Discovery)) {
        return false;
    }
    start = s.deviceDiscovery;
    end = s.endDiscovery;
    // When either entry is missing the result is false but the library stays bound, until
    // unbindDiscoveryLibrary or the next binding releases it.
    return start && end;
}

void unbindDiscoveryLibrary() {
    BindingState& s = state();
    // The kind test keeps a late discovery cleanup from closing a device opened through the
    // dispatcher; a pinned library stays loaded.
    if (s.kind == BoundKind::Discovery && !s.discoveryPinned) {
        freeLibrary(s);
    }
}

// While set, loadLibrary refuses both kinds, so openDevice fails as well. The flag is atomic
// because it is written here without taking the lock.
void setDiscoveryPinned(bool pinned) {
    state().discoveryPinned = pinned;
}

} // namespace devora
