// A scripted stand-in for every legacy kind library at once: one file that a test links into its
// suite folder under each kind library's name (one object is loaded for all of them). Each entry
// answers an operation with the result the test queued for it (else its default), logs the call
// and its record, and plays a device: writes take a set number of bytes per call, reads give the
// set data, status bytes, identifiers and transfer states are the set ones.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Which entry a control names */
#define FAKE_KIND_STANDARD 1 /* DEFPR_IO_IF; its open stores the handle 0x11 */
#define FAKE_KIND_LPT 2      /* Vtarlpt_IO_IF; its connect stores the driver handle 0x22 */
#define FAKE_KIND_MFP 3      /* MFPI_IO_IF; 0x33 */
#define FAKE_KIND_USB 4      /* USB_IO_IF; 0x44 */
#define FAKE_KIND_ULT 5      /* USBtoLPT_IO_IF; 0x55 */
#define FAKE_KIND_SNMP 6     /* Snmplegacy_IO_IF; its open answers 0x66 */
#define FAKE_KIND_RECORD_SLOTS 8

SUITE_API void FakeKind_Reset(void);
/* The next answer of an operation of an entry (queued in order). */
SUITE_API void FakeKind_Queue(int entry, DWORD operation, LONG result);
/* How often an operation of an entry was called. */
SUITE_API DWORD FakeKind_Calls(int entry, DWORD operation);
/* The operations of an entry in call order; returns how many there were. */
SUITE_API DWORD FakeKind_Log(int entry, DWORD* out, DWORD max);
/* The handle argument and the first FAKE_KIND_RECORD_SLOTS record slots of the last call. */
SUITE_API UINT_PTR FakeKind_LastHandle(int entry, DWORD operation);
SUITE_API UINT_PTR FakeKind_LastSlot(int entry, DWORD operation, DWORD index);
/* The printer language identifier the last MFP-kit open was given ("" when none). */
SUITE_API DWORD FakeKind_MfpLanguageId(char* out, DWORD size);
/* The transfer mode (the first DEVIO_TRANSFER_PARAMS word) each parallel connect was given. */
SUITE_API DWORD FakeKind_ConnectMode(DWORD index);
/* Bytes one write call takes (default: all), and the milliseconds each write or read call takes
   on the process clock (default 0). */
SUITE_API void FakeKind_SetWriteChunk(DWORD bytes);
SUITE_API void FakeKind_SetCallMs(DWORD ms);
/* What the device gives: read data (handed out once), status byte, identifier (after a number of
   empty answers), transfer state, SNMP status value. */
SUITE_API void FakeKind_SetReadData(const char* data, DWORD length);
SUITE_API void FakeKind_SetStatus(BYTE status);
SUITE_API void FakeKind_SetDeviceId(const char* id, DWORD emptyAnswers);
SUITE_API void FakeKind_SetTransfer(DWORD state, DWORD done);
SUITE_API void FakeKind_SetSnmpStatus(LONG value);
/* The bytes written so far (all entries); returns their number. */
SUITE_API DWORD FakeKind_Written(char* out, DWORD size);

#ifdef __cplusplus
}
#endif
