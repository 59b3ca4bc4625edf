// usbport: the port-kind library for USB printers. portaccess drives it through USB_IO_IF; the
// same operations are exported one by one under the prefix USB_. A port is served by one of
// two back ends chosen from its subtype: the printer-class driver (PORT_MSUSB; on Linux the
// usblp devices /dev/usb/lp<N>, port USB<N+1>) or the maker's own driver (PORT_QORUSB), which
// has no Linux counterpart: its ports report that no device exists (110).
// Every export returns a Win32-style code (0 success) unless stated; an unknown or closed handle
// gives 6.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// Codes of USB_IO_IF and the slots each reads.
enum USB_IO_CODE {
    USB_IO_OPEN = 1,        // printer, port, HANDLE* out, option
    USB_IO_CLOSE = 2,       // none
    USB_IO_WRITE = 3,       // data, length, DWORD* written, time-out
    USB_IO_READ = 4,        // buffer, size, DWORD* read, time-out
    USB_IO_TRANSFER = 5,    // memory block, offset, length, time-out
    USB_IO_CHECK = 6,       // DWORD* state, DWORD* done
    USB_IO_CAPS = 9,        // DWORD* caps
    USB_IO_DEVICE_ID = 10,  // buffer, size, DWORD* length, time-out
    USB_IO_RESET = 11,      // option
    USB_IO_STATUS = 12,     // BYTE* status, option
    USB_IO_DESCRIPTOR = 13, // buffer, size, DWORD* length, time-out, selector
    USB_IO_CANCEL = 20,     // none
    USB_IO_VENDOR_SET = 21, // request, request length
    USB_IO_VENDOR_GET = 22, // request, request length, buffer, size, DWORD* returned
    USB_IO_SET_INI = 100,   // path of VKDevInf.ini
    USB_IO_EXTEND = 3000,   // sub-code, UINT_PTR* parameters
};

// Sub-codes of USB_ExtendAPI.
enum USB_EXTEND_CODE {
    USB_EXTEND_CANCEL = 1,       // printer-class back end: USB_Transfer_Cancel
    USB_EXTEND_VENDOR_SET = 100, // parameters {request, request length}
    USB_EXTEND_VENDOR_GET = 101, // parameters {request, request length, buffer, size, DWORD*}
};

// Any other code returns 0. The handle is ignored for codes 1 and 100.
SUITE_API DWORD USB_IO_IF(DWORD code, HANDLE handle, UINT_PTR* slots);

// 1157 when portsupport cannot be bound; 87 for a null out pointer, an option of 2 or a port
// whose subtype is neither back end's; 110 when no device is found or opens. *out is null on
// failure.
SUITE_API DWORD USB_OpenDevice(HANDLE* out, const char* printer, const char* port, DWORD option);
// Stops a background transfer still running, closes the devices and frees the handle.
SUITE_API DWORD USB_CloseDevice(HANDLE handle);
// Writes in requests of TransferBlockSize; 21 when the printer is not ready (printer class),
// 1460 when a request moved less than it was given. The time-out is at least 5000 ms (maker's
// driver; 0 means WriteRetryTimeout) or 1000 ms (printer class).
SUITE_API DWORD USB_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                              DWORD timeoutMs);
// Reads what the printer sends within the time-out; 1167 when the device is gone.
SUITE_API DWORD USB_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read, DWORD timeoutMs);
// Starts writing length bytes at offset of a transfer memory block on a worker thread; 170 while
// an earlier transfer of the handle still runs. A time-out of 0 means 180000 ms (maker's driver)
// or 1000 ms (printer class).
SUITE_API DWORD USB_TransferData(HANDLE handle, HANDLE block, DWORD offset, DWORD length,
                                 DWORD timeoutMs);
// state 0 while running, 1 once ended (the record is then collected); done is the bytes
// written. 6 when no transfer was started.
SUITE_API DWORD USB_TransferCheck(HANDLE handle, DWORD* state, DWORD* done);
// Returns 0 and leaves caps untouched.
SUITE_API DWORD USB_GetTransferCaps(HANDLE handle, DWORD* caps);
// The IEEE-1284 device ID as NUL-terminated text; length is its length (0 when the device sent
// none within the time-out).
SUITE_API DWORD USB_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                DWORD timeoutMs);
SUITE_API DWORD USB_ResetDevice(HANDLE handle, DWORD option);
// The port status byte; while a background transfer runs, the one last read.
SUITE_API DWORD USB_ReadStatus(HANDLE handle, BYTE* status, DWORD option);
// Device descriptor (selector 0) or configuration descriptor (any other selector).
SUITE_API DWORD USB_GetDescriptor(HANDLE handle, void* buffer, DWORD size, DWORD* length,
                                  DWORD timeoutMs, DWORD selector);
// Printer class: waits for the background transfer to end, 0. Maker's driver: 87.
SUITE_API DWORD USB_Transfer_Cancel(HANDLE handle);
// Vendor control requests; TRUE (non-zero) when the request succeeded, FALSE otherwise,
// also for a handle that is not open. The printer-class driver of Linux offers none.
SUITE_API BOOL USB_VendorSetCommand(HANDLE handle, const void* request, DWORD requestLength);
SUITE_API BOOL USB_VendorGetCommand(HANDLE handle, const void* request, DWORD requestLength,
                                    void* buffer, DWORD size, DWORD* returned);
// Sub-codes above; any other sub-code returns 1.
SUITE_API DWORD USB_ExtendAPI(HANDLE handle, DWORD subCode, UINT_PTR* parameters);
// The settings-file path for binding portsupport; 0 when bound afterwards.
SUITE_API DWORD USB_SetDevIniFileName(const char* path);
