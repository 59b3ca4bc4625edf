// The application side of the per-port shared-information block that the suite shares with the
// printer driver's language monitor: open a port's block, and read or set one field group per
// export. AP_ exports are the application's operations, LM_ exports read what the monitor writes.
//
// Every export returns BOOL (1 success). A failure leaves the reason in the thread's last error
// (platform/os/lasterror.h): 87 invalid parameter (also a missing, freed or unknown handle), 122
// buffer too small, 1168 not found, 8 out of memory, 3000 a block of another layout, 1460 the
// port's lock was not taken in time, or the system's code. Success leaves the last error alone.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// An open block of one port; opaque, from GetShareInformation* to FreeShareInformation.
typedef HANDLE LMSHARE_HANDLE;

// Bytes of the shared block; its first word always holds this value.
#define LMSHARE_BLOCK_SIZE 4632
// The last error of an open that found a block of another layout.
#define LMSHARE_ERROR_UNKNOWN_PRINT_MONITOR 3000
// Longest port text (after the cut at a comma and a final colon) that names a block.
#define LMSHARE_MAX_PORT_NAME 90

// Open and close. GetShareInformation looks up the printer queue's port through the spooler and
// opens that port's block; GetShareInformationEx opens the block of a port name ("USB001",
// "LPT1:", "IP_10.0.0.5"; a list "A,B" names port A). Both create the block when it is missing.
// *handle is set only on success (to null first).
SUITE_API BOOL GetShareInformation(const char* printerName, LMSHARE_HANDLE* handle);
SUITE_API BOOL GetShareInformationEx(const char* portName, LMSHARE_HANDLE* handle);
// Withdraws what this handle still counts in the block, unmaps it and frees the handle.
SUITE_API BOOL FreeShareInformation(LMSHARE_HANDLE handle);
// Kept for callers that bind it by name; does nothing here and returns 1.
SUITE_API BOOL DllEntryPoint(HMODULE module, DWORD reason, void* reserved);

// Application presence and operation marks. On: non-zero presence bits are ORed into the
// presence word and the use counter of their lowest set bit goes up; operation bits are ORed in.
// Off: that counter goes down (not below 0) and the presence bits are cleared once it is 0;
// operation bits are cleared at once.
SUITE_API BOOL AP_ApplicationStatusOn(LMSHARE_HANDLE handle, DWORD presenceBits,
                                      DWORD operationBits);
SUITE_API BOOL AP_ApplicationStatusOff(LMSHARE_HANDLE handle, DWORD presenceBits,
                                       DWORD operationBits);
// At least one pointer; each given one receives its word.
SUITE_API BOOL AP_GetApplicationStatus(LMSHARE_HANDLE handle, DWORD* presenceBits,
                                       DWORD* operationBits);
// The use counter of presence bit index (below 32).
SUITE_API BOOL AP_GetApplicationExistNumber(LMSHARE_HANDLE handle, DWORD bitIndex, DWORD* count);

// Printer status words for the monitor, and what the monitor reports.
SUITE_API BOOL AP_SetPrinterStatus(LMSHARE_HANDLE handle, DWORD status1, DWORD status2,
                                   DWORD status3);
SUITE_API BOOL LM_GetPrinterStatus(LMSHARE_HANDLE handle, DWORD* status1, DWORD* status2,
                                   DWORD* status3);
// first: bit 0 of monitor word 1; second: 1 while the monitor works with the port.
SUITE_API BOOL LM_GetMonitorStatus(LMSHARE_HANDLE handle, DWORD* first, DWORD* second);

// Status codes. Set: *count from 4 (at most 255 used); the first count - 2 codes are stored and
// two zero words follow. Get: *count in is the array's capacity, out the number stored; 122 when
// the array is too small.
SUITE_API BOOL AP_SetStatusCodeAll(LMSHARE_HANDLE handle, const DWORD* codes, DWORD* count);
SUITE_API BOOL LM_GetStatusCodeAll(LMSHARE_HANDLE handle, DWORD* codes, DWORD* count);
// As LM_GetStatusCodeAll on the warning codes; a too small array is answered with count + 1.
SUITE_API BOOL LM_GetWarningPrintStatusCodeAll(LMSHARE_HANDLE handle, DWORD* codes, DWORD* count);

// Texts. A getter takes the buffer's size in *size and sets it to the text's length + 1; 122
// when that does not fit, 1168 for an empty text (an empty document name is copied instead).
SUITE_API BOOL AP_SetDeviceID(LMSHARE_HANDLE handle, const char* text, DWORD length);
SUITE_API BOOL AP_GetDeviceID(LMSHARE_HANDLE handle, char* buffer, DWORD* size);
SUITE_API BOOL LM_GetPrintDeviceID(LMSHARE_HANDLE handle, char* buffer, DWORD* size);
SUITE_API BOOL LM_GetPrintDocName(LMSHARE_HANDLE handle, char* buffer, DWORD* size);
// At most 15 characters.
SUITE_API BOOL AP_SetWarningCheckMode(LMSHARE_HANDLE handle, const char* mode);
SUITE_API BOOL AP_GetWarningCheckMode(LMSHARE_HANDLE handle, char* buffer, DWORD* size);
// At most 31 characters; null forgets the stored password.
SUITE_API BOOL AP_SetDevicePassword(LMSHARE_HANDLE handle, const char* password);
SUITE_API BOOL AP_GetDevicePassword(LMSHARE_HANDLE handle, char* buffer, DWORD* size);

// Warning display and notice words.
SUITE_API BOOL AP_SetWarningDisplayAPExist(LMSHARE_HANDLE handle, BOOL exists);
SUITE_API BOOL AP_GetWarningDisplayAPExist(LMSHARE_HANDLE handle, DWORD* exists, DWORD* count);
SUITE_API BOOL AP_SetWarningDisplayExist(LMSHARE_HANDLE handle, BOOL exists);
SUITE_API BOOL AP_SetWarningStatusChangeFix(LMSHARE_HANDLE handle, BOOL fixed);
SUITE_API BOOL AP_SetWarningNoticeRequest(LMSHARE_HANDLE handle, BOOL requested);
SUITE_API BOOL AP_SetWarningNoticeExist(LMSHARE_HANDLE handle, BOOL exists);
SUITE_API BOOL AP_SetWarningDisplayClose(LMSHARE_HANDLE handle, BOOL close, DWORD value1,
                                         DWORD value2);
SUITE_API BOOL AP_SetWarningNoticeResult(LMSHARE_HANDLE handle, DWORD result);
SUITE_API BOOL AP_SetJobTransferStart(LMSHARE_HANDLE handle, DWORD value);
SUITE_API BOOL AP_SetComMemAccCount(LMSHARE_HANDLE handle, DWORD count);
SUITE_API BOOL LM_GetJobTransferStart(LMSHARE_HANDLE handle, DWORD* value);
SUITE_API BOOL AP_GetComMemAccCount(LMSHARE_HANDLE handle, DWORD* count);
SUITE_API BOOL LM_GetWarningNoticeRequest(LMSHARE_HANDLE handle, DWORD* requested);
SUITE_API BOOL LM_GetWarningDisplayRequest(LMSHARE_HANDLE handle, DWORD* requested, DWORD* value1,
                                           DWORD* value2);
SUITE_API BOOL LM_GetWarningStatusChangeRequest(LMSHARE_HANDLE handle, DWORD* request,
                                                DWORD* value1, DWORD* value2);
SUITE_API BOOL LM_GetWarningDisplayCancel(LMSHARE_HANDLE handle, DWORD* cancelled);
SUITE_API BOOL LM_GetWarningDisplayAPCloseRequest(LMSHARE_HANDLE handle, DWORD* requested);

// Entry-point types for libraries that bind these exports by name.
typedef BOOL (*LMSHARE_OPEN_BY_PRINTER)(const char*, LMSHARE_HANDLE*);
typedef BOOL (*LMSHARE_OPEN_BY_PORT)(const char*, LMSHARE_HANDLE*);
typedef BOOL (*LMSHARE_FREE)(LMSHARE_HANDLE);
typedef BOOL (*LMSHARE_STATUS_CHANGE)(LMSHARE_HANDLE, DWORD, DWORD);
typedef BOOL (*LMSHARE_GET_STATUS)(LMSHARE_HANDLE, DWORD*, DWORD*);
typedef BOOL (*LMSHARE_GET_EXIST_NUMBER)(LMSHARE_HANDLE, DWORD, DWORD*);
typedef BOOL (*LMSHARE_SET_PASSWORD)(LMSHARE_HANDLE, const char*);
typedef BOOL (*LMSHARE_GET_PASSWORD)(LMSHARE_HANDLE, char*, DWORD*);
