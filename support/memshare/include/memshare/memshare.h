// The application-state binder: opens the shared-information block of one printer or port
// through the library that Brisolt.ini [Memshare_AccInfo] DLL_<library key> names, marks the
// suite as present on the port, and answers the questions asked before and around a device
// operation. Every export may be called from any thread, a worker's callback included.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// An open binder handle; opaque, from Memshare_Open to Memshare_Close.
typedef struct MEMSHARE_HANDLE MEMSHARE_HANDLE;

// The suite's bit in the block, as presence bit and as operation bit.
#define MEMSHARE_SUITE_BIT 4u

// Opens the block by printer queue when printerName is not empty, else by port name, through
// the library of libraryKey (at most 255 characters), and counts the suite's presence there.
// Null when neither name is given, the library cannot be bound, or the block cannot be opened.
SUITE_API MEMSHARE_HANDLE* Memshare_Open(const char* portName, const char* printerName,
                                         const char* libraryKey);

// Clears the suite's presence and operation marks, frees the block, lets go of the handle's
// library (unloaded when no other handle of its key uses it) and sets *handle to null. 1 when a
// handle was closed; 0 for a null or unknown handle.
SUITE_API BOOL Memshare_Close(MEMSHARE_HANDLE** handle);

// 1 while the printer's language monitor works with the port.
SUITE_API BOOL Memshare_IsLmRunning(MEMSHARE_HANDLE* handle);
// 1 while another application than the suite marks the port busy.
SUITE_API BOOL Memshare_IsPanelRunning(MEMSHARE_HANDLE* handle);
// Set and clear the suite's operation mark.
SUITE_API BOOL Memshare_SetOpRun(MEMSHARE_HANDLE* handle);
SUITE_API BOOL Memshare_ClearOpRun(MEMSHARE_HANDLE* handle);

// The device password cached in the port's block (at most 31 characters; null forgets it).
SUITE_API BOOL Memshare_SetDevicePassword(MEMSHARE_HANDLE* handle, const char* password);
// Zero-fills buffer over size, then copies the cached password; 0 when none is cached.
SUITE_API BOOL Memshare_GetDevicePassword(MEMSHARE_HANDLE* handle, char* buffer, DWORD size);

// Answers 1 for a non-empty name, a buffer and a non-zero size; the buffer is not filled.
SUITE_API BOOL Memshare_GetIPAddressFromLogicalPrinterName(const char* printerName, char* buffer,
                                                           DWORD size);
