// rawport: the port-kind library for network printers on raw TCP port 9100 (RAWPORT.DLL).
// portaccess drives it through PORT9100_IO_IF with the kind codes; the same operations are
// exported as P9100_*. Data goes through the direct-IP connection library, the device identifier
// and the status byte come over SNMP. Results are Win32 codes, 0 on success.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The kind entry: code 1 open {printer, port, HANDLE* out}; 2 close; 3 write {data, length,
   DWORD* written, time-out}; 4 read {buffer, size, DWORD* read, time-out}; 5 background transfer
   {memory, offset, length, time-out}; 6 transfer check {DWORD* state, DWORD* done}; 9 caps
   {DWORD*}; 10 device identifier {buffer, size, DWORD* length, time-out}; 11 reset; 12 status
   {BYTE*}; 100 settings file {path}. Other codes: 87. */
SUITE_API DWORD PORT9100_IO_IF(DWORD code, HANDLE handle, UINT_PTR* slots);

SUITE_API DWORD P9100_OpenDevice(HANDLE* handle, const char* printer, const char* port);
SUITE_API DWORD P9100_CloseDevice(HANDLE handle);
SUITE_API DWORD P9100_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                                DWORD timeoutMs);
SUITE_API DWORD P9100_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read,
                               DWORD timeoutMs);
SUITE_API DWORD P9100_TransferData(HANDLE handle, HANDLE memory, DWORD offset, DWORD length,
                                   DWORD timeoutMs);
SUITE_API DWORD P9100_TransferCheck(HANDLE handle, DWORD* state, DWORD* done);
SUITE_API DWORD P9100_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                  DWORD timeoutMs);
SUITE_API DWORD P9100_SetDevIniFileName(const char* path);
SUITE_API DWORD P9100_WriteFile(HANDLE handle, const char* path, DWORD* sent, DWORD timeoutMs);
SUITE_API DWORD P9100_ReadFile(HANDLE handle, const char* path, DWORD* received, DWORD timeoutMs);
SUITE_API DWORD P9100_Progress(HANDLE handle, DWORD* bytes);

#ifdef __cplusplus
}
#endif
