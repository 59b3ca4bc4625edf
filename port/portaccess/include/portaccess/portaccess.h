// portaccess: the one entry through which the suite reaches a printer port. DeviceIO_IF(code,
// handle, slots) serves every operation; the same operations are exported one by one as
// DevIO_*. Results are Win32 codes, 0 on success (DEVIO_RESULT); callers treat any other value
// as a failure. Slots are pointer-sized (UINT_PTR): texts and pointers go in them as addresses,
// numbers as values.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Port-call codes (DEVIO_CODE) */
#define DEVIO_CODE_OPEN 1
#define DEVIO_CODE_CLOSE 2
#define DEVIO_CODE_MEMORY_ALLOC 3
#define DEVIO_CODE_MEMORY_REALLOC 4
#define DEVIO_CODE_MEMORY_FREE 5
#define DEVIO_CODE_WRITE_MEMORY 6
#define DEVIO_CODE_READ_MEMORY 7
#define DEVIO_CODE_WRITE_DATA 8
#define DEVIO_CODE_READ_DATA 9
#define DEVIO_CODE_TRANSFER_DATA 10
#define DEVIO_CODE_TRANSFER_CHECK 11
#define DEVIO_CODE_GET_TRANSFER_CAPS 12
#define DEVIO_CODE_GET_DEVICE_ID 13
#define DEVIO_CODE_RESET_DEVICE 14
#define DEVIO_CODE_READ_STATUS 15
#define DEVIO_CODE_SET_INI_FILE 100
#define DEVIO_CODE_EXTEND 30000

/* Open modes (DEVIO_MODE), passed in the handle argument of code 1; the port kinds carry the
   numbers 2, 3, 100 and 1000 too. */
#define DEVIO_MODE_AUTO 1
#define DEVIO_MODE_PARALLEL 2
#define DEVIO_MODE_USB 3
#define DEVIO_MODE_TCP9100 100
#define DEVIO_MODE_STANDARD 1000

/* Results (DEVIO_RESULT) beyond the kind libraries' own */
#define DEVIO_OK 0
#define DEVIO_ERROR_INVALID_HANDLE 6
#define DEVIO_ERROR_NOT_ENOUGH_MEMORY 8
#define DEVIO_ERROR_INVALID_PARAMETER 87
#define DEVIO_ERROR_BUSY 170
#define DEVIO_ERROR_ALREADY_EXISTS 183
#define DEVIO_ERROR_NOACCESS 998
#define DEVIO_ERROR_TIMEOUT 1121
#define DEVIO_ERROR_INVALID_DLL 1154
#define DEVIO_ERROR_DLL_NOT_FOUND 1157
#define DEVIO_ERROR_DEVICE_NOT_CONNECTED 1167
#define DEVIO_ERROR_OPEN_FAILED 1200

/* The single entry. Code 1: handle carries the open mode, slots {printer or 0, port or 0,
   HANDLE* out}. Code 100: slots {settings path}; handle ignored. Other codes: slots as the
   DevIO_* export of that code takes them after its handle. Unknown codes: 0. */
SUITE_API DWORD DeviceIO_IF(DWORD code, HANDLE handle, UINT_PTR* slots);

SUITE_API DWORD DevIO_OpenDevice(DWORD mode, const char* printer, const char* port, HANDLE* handle);
SUITE_API DWORD DevIO_CloseDevice(HANDLE handle);
SUITE_API DWORD DevIO_MemoryAlloc(HANDLE handle, HANDLE* memory, DWORD bytes, DWORD* allocated);
SUITE_API DWORD DevIO_MemoryReAlloc(HANDLE handle, HANDLE* memory, DWORD bytes, DWORD* allocated);
SUITE_API DWORD DevIO_MemoryFree(HANDLE handle, HANDLE* memory, DWORD* bytes);
SUITE_API DWORD DevIO_WriteMemory(HANDLE handle, HANDLE memory, DWORD offset, const void* source,
                                  DWORD length, DWORD* written, DWORD option);
SUITE_API DWORD DevIO_ReadMemory(HANDLE handle, HANDLE memory, DWORD offset, void* destination,
                                 DWORD length, DWORD* read);
SUITE_API DWORD DevIO_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                                DWORD timeoutMs);
SUITE_API DWORD DevIO_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read,
                               DWORD timeoutMs);
SUITE_API DWORD DevIO_TransferData(HANDLE handle, HANDLE memory, DWORD offset, DWORD length,
                                   DWORD rate, DWORD timeoutMs);
SUITE_API DWORD DevIO_TransferCheck(HANDLE handle, HANDLE memory, DWORD* state,
                                    DWORD expectedLength, DWORD* done);
SUITE_API DWORD DevIO_GetTransferCaps(HANDLE handle, DWORD* caps);
SUITE_API DWORD DevIO_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                  DWORD timeoutMs);
SUITE_API DWORD DevIO_ResetDevice(HANDLE handle, DWORD option);
SUITE_API DWORD DevIO_ReadStatus(HANDLE handle, BYTE* status);
SUITE_API DWORD DevIO_ExtendAPI(HANDLE handle, UINT_PTR* slots);
SUITE_API DWORD DevIO_SetDevIniFileName(const char* path);

typedef DWORD (*PFN_DeviceIO_IF)(DWORD, HANDLE, UINT_PTR*);

#ifdef __cplusplus
}
#endif
