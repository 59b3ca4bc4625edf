// USB_IO_IF: the legacy USB kind library's one entry.
#include <memory>
#include <optional>

#include "dvlink/kind-libraries.h"
#include "dvlink/kind-record.h"
#include "platform/devnode/handle-table.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "portsupport/global-memory.h"
#include "usb-device.h"

namespace {

using namespace vqusb;
namespace gmem = portsupport::gmem;
using platform::os::kErrorInvalidHandle;
using platform::os::kErrorInvalidParameter;
using platform::os::kErrorNotSupported;

// A background transfer runs to its end in the call: the device takes it within this bound.
constexpr uint32_t kTransferTimeoutMs = 180000;

// The table is allocated once and never deleted, so no static destructor can take it away from a
// call made late in the process's exit.
platform::devnode::HandleTable<UsbDevice>& devices() {
    static auto* table = new platform::devnode::HandleTable<UsbDevice>;
    return *table;
}

using dvlink::record::slot;

// Sends the whole block before returning. The locked holder lives until the return, so memory
// locked for the transfer stays so while writeAll reads it. The count is stored even when writeAll
// fails, so a later check can report a partial transfer.
LONG transfer(UsbDevice& d, const UINT_PTR* r) {
    std::optional<gmem::Locked<unsigned char>> locked;
    const unsigned char* bytes = dvlink::record::transferBytes(r[0], r[1], r[2], locked);
    if (!bytes)
        return kErrorInvalidParameter;
    DWORD written = 0;
    const LONG result = writeAll(d.fd, bytes, r[2], kTransferTimeoutMs, &written);
    d.transferred = written;
    return result;
}

LONG onDevice(DWORD operation, UsbDevice& d, UINT_PTR* r) {
    // Held for the whole operation, so calls on one device run one after another; a check made
    // during a transfer waits until that transfer has ended.
    std::lock_guard guard(d.lock);
    switch (operation) {
    case LEGACY_KIND_WRITE:
        *slot<DWORD*>(r, 2) = 0;
        // The caller's own time-out comes from slot 3, unlike a transfer, which uses the fixed
        // bound.
        return writeAll(d.fd, slot<const uint8_t*>(r, 0), r[1], slot<uint32_t>(r, 3),
                        slot<DWORD*>(r, 2));
    case LEGACY_KIND_READ:
        return readSome(d.fd, slot<uint8_t*>(r, 0), r[1], slot<uint32_t>(r, 3), slot<DWORD*>(r, 2));
    case LEGACY_KIND_TRANSFER:
        // Cleared first because transfer returns early when it gets no bytes; the next check then
        // reports 0, not the count of an earlier transfer.
        d.transferred = 0;
        return transfer(d, r);
    case LEGACY_KIND_CHECK:
        *slot<DWORD*>(r, 0) = 1;
        *slot<DWORD*>(r, 1) = d.transferred;
        return 0;
    case LEGACY_KIND_DEVICE_ID:
        return deviceId(d.fd, slot<char*>(r, 0), r[1], slot<DWORD*>(r, 2));
    case LEGACY_KIND_RESET:
        return softReset(d.fd);
    case LEGACY_KIND_STATUS:
        return portStatus(d.fd, slot<BYTE*>(r, 0));
    default:
        return kErrorNotSupported;
    }
}

} // namespace

SUITE_API LONG USB_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record) {
    return platform::os::guarded<LONG>(
        platform::os::kResultOnly, platform::os::kErrorNotEnoughMemory, [&]() -> LONG {
            if (operation == LEGACY_KIND_OPEN) {
                // For an open, the handle argument is the address that receives the new handle,
                // not a handle itself.
                auto* out = reinterpret_cast<UINT_PTR*>(handle);
                if (!out || !record)
                    return kErrorInvalidParameter;
                auto device = std::make_shared<UsbDevice>();
                // On failure the new device is dropped without entering the table, and the
                // caller's handle is left untouched.
                if (LONG e = openDevice(slot<const char*>(record, 1), &device->fd))
                    return e;
                *out = reinterpret_cast<UINT_PTR>(devices().add(std::move(device)));
                return 0;
            }
            HANDLE key = reinterpret_cast<HANDLE>(handle);
            // Close is handled before the record check because it needs no record.
            if (operation == LEGACY_KIND_CLOSE)
                return devices().remove(key) ? 0 : LONG{kErrorInvalidHandle};
            auto device = devices().find(key);
            if (!device)
                return kErrorInvalidHandle;
            // onDevice reads the slots without checking the record pointer, so a null one must
            // stop here. This holds for a reset too, though it reads no slot.
            if (!record)
                return kErrorInvalidParameter;
            return onDevice(operation, *device, record);
        });
}
