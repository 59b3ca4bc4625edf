// The exports of usbport: USB_IO_IF and the USB_ functions. Each checks its handle, dispatches on
// the back end and catches every exception.
#include "usbport/usbport.h"

#include <type_traits>

#include "backend.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "portsupport/portsupport.h"
#include "support.h"
#include "transfer.h"

namespace usbport {
namespace {

// Runs an operation on a live handle of a known kind; 6 for one that is not open.
template <typename Fn> DWORD withHandle(HANDLE handle, Fn&& fn) {
    // The guard covers the lookup as well as the operation, so an exception from either ends here
    // as a return code and does not cross the export boundary.
    return platform::os::guardedCode([&]() -> DWORD {
        // The local shared_ptr keeps the handle object alive until fn returns, even when another
        // thread closes the same handle in the meantime.
        auto h = findHandle(handle);
        if (!h)
            return kErrorInvalidHandle;
        // An open handle of some other kind gives the invalid parameter code, which lets a caller
        // tell it from a handle that is not open.
        if (h->kind != kKindMaker && h->kind != kKindClass)
            return kErrorInvalidParameter;
        return fn(*h);
    });
}

// The BOOL exports: 0 with the last error for a handle that is not open.
template <typename Fn> BOOL withHandleBool(HANDLE handle, Fn&& fn) {
    // An exception turns into 0 here, the same value as an ordinary failure. Unlike withHandle,
    // this path does not check the kind, so fn gets any handle the table knows.
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        auto h = findHandle(handle);
        if (!h) {
            platform::os::setLastError(kErrorInvalidHandle);
            return 0;
        }
        return fn(*h);
    });
}

// Reads argument i from a caller's array of pointer-sized slots. Integers are narrowed to T: with
// 64-bit slots, a slot holding 0x100000005 read as DWORD gives 5. The array's length is not known
// here, so it must hold as many slots as the request reads.
template <typename T> T slot(const UINT_PTR* slots, int i) {
    // The choice has to be made at compile time: static_cast cannot turn an integer into a
    // pointer, and the branch not taken is never instantiated.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(slots[i]);
    else
        return static_cast<T>(slots[i]);
}

uint32_t openPort(HANDLE* out, const char* printer, const char* port, DWORD option) {
    // Cleared before any check, so a caller that passed a valid out finds null after every failure
    // below.
    if (out)
        *out = nullptr;
    uint32_t error = 0;
    // Binding comes before the argument checks, so a missing support library is reported even when
    // the port is null or the option is refused.
    const SupportApi* api = boundSupport(&error);
    if (!api)
        return kErrorDllNotFound;
    if (!out || !port || option == 2)
        return kErrorInvalidParameter;
    DWORD type = 0, subtype = 0;
    // Only the subtype selects the back end. Any subtype other than the two tested below leaves
    // kind at 0, and the port is refused before a device is touched.
    api->DeviceTypeCheck(printer, port, &type, &subtype);
    int kind = subtype == PORT_QORUSB ? kKindMaker : subtype == PORT_MSUSB ? kKindClass : 0;
    if (kind == 0)
        return kErrorInvalidParameter;
    // The handle enters the table only after openBackend succeeds, so a failed open leaves no
    // entry behind and the caller has nothing to close.
    std::shared_ptr<UsbHandle> h;
    uint32_t r = openBackend(kind, printer, port, h);
    if (r != 0) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "usbport",
                                 std::string("cannot open ") + port + ": error " +
                                     std::to_string(r));
        return r;
    }
    *out = registerHandle(std::move(h));
    return 0;
}

} // namespace
} // namespace usbport

using namespace usbport;

SUITE_API DWORD USB_OpenDevice(HANDLE* out, const char* printer, const char* port, DWORD option) {
    return platform::os::guardedCode(
        [&]() -> DWORD { return openPort(out, printer, port, option); });
}

SUITE_API DWORD USB_CloseDevice(HANDLE handle) {
    return platform::os::guardedCode([&]() -> DWORD {
        // Leaving the table comes first: later calls, a second close included, no longer find the
        // handle, while a call already running keeps its own reference.
        auto h = unregisterHandle(handle);
        if (!h)
            return kErrorInvalidHandle;
        // The transfer layer works on the back end's devices, so it is stopped before closeBackend
        // closes them.
        stopTransfer(*h);
        closeBackend(*h);
        return 0;
    });
}

SUITE_API DWORD USB_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                              DWORD timeoutMs) {
    return withHandle(handle, [&](UsbHandle& h) -> DWORD {
        if (!written)
            return kErrorInvalidParameter;
        *written = 0;
        // A null pointer is accepted only for an empty write; *written is already 0 by then.
        if (!data && length)
            return kErrorInvalidParameter;
        // The maker back end replaces 0 by the configured write time-out and then applies a floor
        // of 5000 ms, which also holds for the configured value. The class back end only has a
        // floor of 1000 ms. So 0 gives 180000 with the maker's default setting but 1000 for a
        // class device, and 3000 becomes 5000 for the maker but stays 3000 for the class.
        DWORD t = timeoutMs;
        if (h.kind == kKindMaker) {
            if (t == 0)
                t = h.settings.writeRetryTimeout;
            if (t < 5000)
                t = 5000;
        } else if (t < 1000) {
            t = 1000;
        }
        return writeData(h, static_cast<const uint8_t*>(data), length, written, t, false);
    });
}

SUITE_API DWORD USB_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read,
                             DWORD timeoutMs) {
    return withHandle(handle, [&](UsbHandle& h) -> DWORD {
        if (!read)
            return kErrorInvalidParameter;
        *read = 0;
        if (!buffer && size)
            return kErrorInvalidParameter;
        uint32_t r = readData(h, static_cast<uint8_t*>(buffer), size, read, timeoutMs);
        // Errors 2, 5 and 6 from the read itself are folded into one code. A caller that receives
        // 6 therefore knows that the handle lookup failed, not the device.
        return (r == 2 || r == 5 || r == 6) ? kErrorDeviceNotConnected : r;
    });
}

SUITE_API DWORD USB_TransferData(HANDLE handle, HANDLE block, DWORD offset, DWORD length,
                                 DWORD timeoutMs) {
    return withHandle(
        handle, [&](UsbHandle& h) { return startTransfer(h, block, offset, length, timeoutMs); });
}

SUITE_API DWORD USB_TransferCheck(HANDLE handle, DWORD* state, DWORD* done) {
    return withHandle(handle, [&](UsbHandle& h) -> DWORD {
        if (!state || !done)
            return kErrorInvalidParameter;
        return checkTransfer(h, state, done);
    });
}

// Leaves the caller's DWORD unwritten; a result of 0 says only that the handle is open and of a
// known kind.
SUITE_API DWORD USB_GetTransferCaps(HANDLE handle, DWORD*) {
    return withHandle(handle, [](UsbHandle&) -> DWORD { return 0; });
}

SUITE_API DWORD USB_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                DWORD timeoutMs) {
    return withHandle(handle, [&](UsbHandle& h) -> DWORD {
        // length is tested alone and zeroed before the buffer is tested, so a call refused for its
        // buffer still reports a length of 0.
        if (!length)
            return kErrorInvalidParameter;
        *length = 0;
        if (!buffer || size == 0)
            return kErrorInvalidParameter;
        return readDeviceId(h, buffer, size, length, timeoutMs);
    });
}

SUITE_API DWORD USB_ResetDevice(HANDLE handle, DWORD option) {
    return withHandle(handle, [&](UsbHandle& h) { return softReset(h, option); });
}

SUITE_API DWORD USB_ReadStatus(HANDLE handle, BYTE* status, DWORD option) {
    return withHandle(handle, [&](UsbHandle& h) -> DWORD {
        if (!status)
            return kErrorInvalidParameter;
        return readStatus(h, status, option);
    });
}

SUITE_API DWORD USB_GetDescriptor(HANDLE handle, void* buffer, DWORD size, DWORD* length,
                                  DWORD timeoutMs, DWORD selector) {
    return withHandle(handle, [&](UsbHandle& h) -> DWORD {
        // A null buffer passes when size is 0, which leaves room for a call that only asks for the
        // length.
        if (!length || (!buffer && size))
            return kErrorInvalidParameter;
        return readDescriptor(h, static_cast<uint8_t*>(buffer), size, length, timeoutMs, selector);
    });
}

SUITE_API DWORD USB_Transfer_Cancel(HANDLE handle) {
    return withHandle(handle, [](UsbHandle& h) { return cancelTransfer(h); });
}

SUITE_API BOOL USB_VendorSetCommand(HANDLE handle, const void* request, DWORD requestLength) {
    return withHandleBool(handle,
                          [&](UsbHandle& h) { return vendorSet(h, request, requestLength); });
}

SUITE_API BOOL USB_VendorGetCommand(HANDLE handle, const void* request, DWORD requestLength,
                                    void* buffer, DWORD size, DWORD* returned) {
    return withHandleBool(handle, [&](UsbHandle& h) {
        return vendorGet(h, request, requestLength, buffer, size, returned);
    });
}

SUITE_API DWORD USB_ExtendAPI(HANDLE handle, DWORD subCode, UINT_PTR* p) {
    return withHandle(handle, [&](UsbHandle& h) -> DWORD {
        // Only the class back end cancels through this sub-code; on a maker handle it falls
        // through to the final return of 1.
        if (subCode == USB_EXTEND_CANCEL && h.kind == kKindClass)
            return cancelTransfer(h);
        // The vendor sub-codes read p, so the null test is limited to them. Set reads two slots
        // and get reads five.
        if ((subCode == USB_EXTEND_VENDOR_SET || subCode == USB_EXTEND_VENDOR_GET) && !p)
            return kErrorInvalidParameter;
        // The vendor results are BOOLs passed back as DWORD, so here nonzero means success,
        // whereas the cancel above returns an error code with 0 for success.
        if (subCode == USB_EXTEND_VENDOR_SET)
            return static_cast<DWORD>(vendorSet(h, slot<const void*>(p, 0), slot<DWORD>(p, 1)));
        if (subCode == USB_EXTEND_VENDOR_GET)
            return static_cast<DWORD>(vendorGet(h, slot<const void*>(p, 0), slot<DWORD>(p, 1),
                                                slot<void*>(p, 2), slot<DWORD>(p, 3),
                                                slot<DWORD*>(p, 4)));
        return 1;
    });
}

SUITE_API DWORD USB_SetDevIniFileName(const char* path) {
    return platform::os::guardedCode([&]() -> DWORD { return setSettingsPath(path); });
}

SUITE_API DWORD USB_IO_IF(DWORD code, HANDLE handle, UINT_PTR* s) {
    // Close and cancel take everything from the handle, so they are served before the slot array
    // is looked at and work with a null one.
    if (code == USB_IO_CLOSE)
        return USB_CloseDevice(handle);
    if (code == USB_IO_CANCEL)
        return USB_Transfer_Cancel(handle);
    // This list must match the switch below. A code added there but not here would answer 0 for a
    // null array, like an unknown code, instead of the invalid parameter error.
    if (!s) {
        switch (code) {
        case USB_IO_OPEN:
        case USB_IO_WRITE:
        case USB_IO_READ:
        case USB_IO_TRANSFER:
        case USB_IO_CHECK:
        case USB_IO_CAPS:
        case USB_IO_DEVICE_ID:
        case USB_IO_RESET:
        case USB_IO_STATUS:
        case USB_IO_DESCRIPTOR:
        case USB_IO_VENDOR_SET:
        case USB_IO_VENDOR_GET:
        case USB_IO_SET_INI:
        case USB_IO_EXTEND:
            return kErrorInvalidParameter;
        default:
            return 0;
        }
    }
    switch (code) {
    case USB_IO_OPEN:
        // Open ignores the handle argument; the new handle is written through the pointer in slot
        // 2, after printer and port in slots 0 and 1.
        return USB_OpenDevice(slot<HANDLE*>(s, 2), slot<const char*>(s, 0), slot<const char*>(s, 1),
                              slot<DWORD>(s, 3));
    case USB_IO_WRITE:
        return USB_WriteData(handle, slot<const void*>(s, 0), slot<DWORD>(s, 1), slot<DWORD*>(s, 2),
                             slot<DWORD>(s, 3));
    case USB_IO_READ:
        return USB_ReadData(handle, slot<void*>(s, 0), slot<DWORD>(s, 1), slot<DWORD*>(s, 2),
                            slot<DWORD>(s, 3));
    case USB_IO_TRANSFER:
        return USB_TransferData(handle, slot<HANDLE>(s, 0), slot<DWORD>(s, 1), slot<DWORD>(s, 2),
                                slot<DWORD>(s, 3));
    case USB_IO_CHECK:
        return USB_TransferCheck(handle, slot<DWORD*>(s, 0), slot<DWORD*>(s, 1));
    case USB_IO_CAPS:
        return USB_GetTransferCaps(handle, slot<DWORD*>(s, 0));
    case USB_IO_DEVICE_ID:
        return USB_GetDeviceID(handle, slot<char*>(s, 0), slot<DWORD>(s, 1), slot<DWORD*>(s, 2),
                               slot<DWORD>(s, 3));
    case USB_IO_RESET:
        return USB_ResetDevice(handle, slot<DWORD>(s, 0));
    case USB_IO_STATUS:
        return USB_ReadStatus(handle, slot<BYTE*>(s, 0), slot<DWORD>(s, 1));
    case USB_IO_DESCRIPTOR:
        return USB_GetDescriptor(handle, slot<void*>(s, 0), slot<DWORD>(s, 1), slot<DWORD*>(s, 2),
                                 slot<DWORD>(s, 3), slot<DWORD>(s, 4));
    case USB_IO_VENDOR_SET:
        // The BOOL is passed through unchanged, so for both vendor codes 1 is success, unlike the
        // codes that return an error number.
        return static_cast<DWORD>(
            USB_VendorSetCommand(handle, slot<const void*>(s, 0), slot<DWORD>(s, 1)));
    case USB_IO_VENDOR_GET:
        return static_cast<DWORD>(USB_VendorGetCommand(handle, slot<const void*>(s, 0),
                                                       slot<DWORD>(s, 1), slot<void*>(s, 2),
                                                       slot<DWORD>(s, 3), slot<DWORD*>(s, 4)));
    case USB_IO_SET_INI:
        return USB_SetDevIniFileName(slot<const char*>(s, 0));
    case USB_IO_EXTEND:
        // Slot 1 holds a pointer to a second slot array, which USB_ExtendAPI reads according to
        // the sub-code in slot 0.
        return USB_ExtendAPI(handle, slot<DWORD>(s, 0), slot<UINT_PTR*>(s, 1));
    default:
        return 0;
    }
}
