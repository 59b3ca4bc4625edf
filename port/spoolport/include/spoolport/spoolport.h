// spoolport: the port-kind library of the standard (spooler) kind. It opens a port's printer
// device node directly, writes and reads it, runs a background transfer on a thread of its own,
// and asks the device for its IEEE-1284 identifier and for a reset. portaccess drives it through
// STDPR_IO_IF; the same operations are exported under the prefix Std_.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// Kind codes of STDPR_IO_IF (the slots each code reads are listed at the export).
enum STDPR_CODE {
    STDPR_OPEN = 1,           // printer, port, HANDLE* out
    STDPR_CLOSE = 2,          // none: cancels and waits for a running transfer, closes
    STDPR_WRITE = 3,          // data, length, DWORD* written, time-out (unused)
    STDPR_READ = 4,           // buffer, size, DWORD* read, time-out (unused)
    STDPR_TRANSFER = 5,       // memory handle, offset, length, time-out (unused)
    STDPR_TRANSFER_CHECK = 6, // DWORD* state, DWORD* done
    STDPR_CAPS = 9,           // DWORD* caps
    STDPR_DEVICE_ID = 10,     // buffer, size, DWORD* length, time-out (unused)
    STDPR_RESET = 11,         // none
    STDPR_STATUS = 12,        // BYTE* status
    STDPR_SET_INI = 100,      // path of the port-library settings file
};

// The single entry: code, the device handle (ignored for codes 1 and 100) and the slot array of
// that code. Returns a Win32-style code; an unknown code gives 87.
SUITE_API DWORD STDPR_IO_IF(DWORD code, HANDLE handle, UINT_PTR* slots);

// Opens the device node the port names. 0, 1157 (portsupport not bound), 87 (null port or out),
// 8 (no memory) or the system's error (2 when the port names no printer device node).
SUITE_API DWORD Std_OpenDevice(HANDLE* out, const char* printer, const char* port);
// One write of the whole length (at most 3 s); written is what the device took. A write that
// took less than the length fails with 1460.
SUITE_API DWORD Std_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                              DWORD timeoutMs);
// One read of up to size bytes: waits at most 250 ms for data and 200 ms between bytes.
SUITE_API DWORD Std_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read, DWORD timeoutMs);
// Starts writing length bytes at offset of the transfer memory block on a worker thread; the
// block stays locked until the worker ends. 170 while an earlier transfer still runs.
SUITE_API DWORD Std_TransferData(HANDLE handle, HANDLE memory, DWORD offset, DWORD length,
                                 DWORD timeoutMs);
// State of the background transfer: 0 running, 1 ended (the record is then freed); done is the
// count written so far. 87 when no transfer was started.
SUITE_API DWORD Std_TransferCheck(HANDLE handle, DWORD* state, DWORD* done);
// Writes the capability word 1.
SUITE_API DWORD Std_GetTransferCaps(HANDLE handle, DWORD* caps);
// The device's IEEE-1284 identifier as the port's driver returns it; length is the byte count.
SUITE_API DWORD Std_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                DWORD timeoutMs);
// Asks the port's driver to reset the device.
SUITE_API DWORD Std_ResetDevice(HANDLE handle);
// Always the status byte 0xD8 (selected) without asking the device.
SUITE_API DWORD Std_ReadStatus(HANDLE handle, BYTE* status);
// The settings-file path for binding portsupport; 0 when bound afterwards.
SUITE_API DWORD Std_SetDevIniFileName(const char* path);
