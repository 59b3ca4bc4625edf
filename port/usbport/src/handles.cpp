// Live USB handles and the process lock.
#include "platform/devnode/handle-table.h"

#include "usb-handle.h"

namespace usbport {
namespace {

platform::devnode::HandleTable<UsbHandle>& handles() {
    // Allocated once and never deleted, so no destructor runs on the table at process exit and
    // late calls still find it.
    static auto* table = new platform::devnode::HandleTable<UsbHandle>;
    return *table;
}

} // namespace

std::recursive_mutex& processLock() {
    // Recursive, so a thread that already holds the lock can take it again without deadlock.
    static std::recursive_mutex lock;
    return lock;
}

HANDLE registerHandle(std::shared_ptr<UsbHandle> handle) {
    return handles().add(std::move(handle));
}
std::shared_ptr<UsbHandle> findHandle(HANDLE handle) {
    return handles().find(handle);
}
std::shared_ptr<UsbHandle> unregisterHandle(HANDLE handle) {
    return handles().remove(handle);
}

} // namespace usbport
