// The dispatchers' open/close lock and printer registry read.
#include "portaccess/devio-helpers.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/locks.h"
#include "platform/os/registry.h"

namespace portaccess {

// Guards device opening and closing with a named mutex, and reads printer settings from the
// registry. The lock handle is the mutex object itself: a successful enter passes its ownership to
// the caller, and LeaveDeviceIOLock takes it back, releases the mutex and destroys the object.
// Each handle must therefore be given back exactly once, and a null one means that the lock is not
// held.
HANDLE EnterDeviceIOLock(const char* name) {
    using namespace platform::os;
    return platform::os::guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        auto mutex = NamedMutex::open(name ? name : kDeviceIoLockName);
        if (!mutex)
            return nullptr;
        const WaitResult r = mutex->wait(kDeviceIoLockWaitMs);
        // Abandoned also grants ownership, so a holder that ended without releasing does not block
        // later callers.
        if (r != WaitResult::Acquired && r != WaitResult::Abandoned) {
            if (r == WaitResult::Timeout)
                setLastError(kErrorTimeout);
            return nullptr;
        }
        return mutex.release();
    });
}

void LeaveDeviceIOLock(HANDLE lock) {
    if (!lock)
        return;
    std::unique_ptr<platform::os::NamedMutex> mutex(static_cast<platform::os::NamedMutex*>(lock));
    mutex->release();
}

DWORD GetPrinterRegistryValue(const char* printer, const char* valueName, DWORD /*reserved*/,
                              void* data, DWORD size, DWORD* sizeOut, BOOL driverData) {
    using namespace platform::os;
    return platform::os::guarded<DWORD>(1, [&]() -> DWORD {
        if (sizeOut)
            *sizeOut = size;
        // A backslash in the name would lead the key path below into another subkey.
        if (!printer || !*printer || std::strchr(printer, '\\'))
            return 1;
        std::string key = std::string("System\\CurrentControlSet\\Control\\Print\\Printers\\") +
                          printer + (driverData ? "\\PrinterDriverData" : "");
        auto value = registry::getValue(Hive::LocalMachine, key, valueName ? valueName : "");
        if (!value)
            return 1;
        std::string bytes = value->bytes;
        // The added NUL counts in the size: 4 bytes of text need a buffer of 5.
        if (value->type == ValueType::String)
            bytes.push_back('\0');
        if (bytes.size() > size || (!data && size != 0))
            return 1;
        if (data)
            std::memcpy(data, bytes.data(), bytes.size());
        if (sizeOut)
            *sizeOut = static_cast<DWORD>(bytes.size());
        return 0;
    });
}

} // namespace portaccess
