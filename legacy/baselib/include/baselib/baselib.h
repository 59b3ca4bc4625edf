// baselib: the common driver-support library of the legacy port generation, built per driver
// series as baselib100, baselib110 and baselib060 (identical code). It types ports and printers,
// parses the status a printer sends back on its port, and carries the registry, driver-name and
// version-text routines in the same form as the port support library (portsupport/common.h).
// Every export is a plain C function; BOOL results leave the reason in the thread's last error.
//
// The status records are the port stack's STATUS_BUFFER and STATUS_ENTRY (portsupport/status.h),
// each a fixed global memory block with its text behind its fields. What this library puts in
// them: the reserved word (the `level` field there) stays 0; a record without a display text has
// a null display and a size of sizeof(STATUS_BUFFER); binary frames give records with kind 1
// (code frame) or 2 (item frame), online 1, no display and no entries.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"
#include "portsupport/common.h"
#include "portsupport/status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* LEGACY_PORT_CLASS: the class word DeviceTypeCheck gives a port */
#define LEGACY_PORT_CLASS_UNKNOWN 0u
#define LEGACY_PORT_CLASS_PARALLEL 1u
#define LEGACY_PORT_CLASS_USB 2u
#define LEGACY_PORT_CLASS_USB_TO_PARALLEL 4u
#define LEGACY_PORT_CLASS_NETWORK 128u /* a port name with exactly three dots */

/* Reply kinds (GetPrinterResponseDataKind, and the kind GetStatusCodeFromReadData parses) */
#define STATUS_REPLY_NONE 0
#define STATUS_REPLY_BINARY 1 /* "<" 0x1D or "<" 0x1C status frames */
#define STATUS_REPLY_PJL 2    /* "@PJL" status blocks */

/* Kinds of binary status records */
#define STATUS_KIND_CODE_FRAME 1
#define STATUS_KIND_ITEM_FRAME 2

/* Types a port by its name: the name without its trailing colons and digits ("LPT1:" -> "LPT")
   is looked up, case ignored, in the built-in table (LPT 1; VQ1USB, USB, VeRER, NC1USB 2;
   PRNUSB, LPTUSB, USBLPT 4) and behind it in the AddPort subkeys of the printer's driver
   (HKLM Software\Veririd\<driver>\AddPort\<name>, DWORD Type1 = class); no match and exactly
   three dots in the name give 128. *portClass is 0 when nothing matches or no port is given.
   FALSE with 87 only for a null portClass. */
SUITE_API BOOL DeviceTypeCheck(const char* printer, const char* port, DWORD* portClass);

/* Types a printer model (compared without case with the built-in table, then with the AddPrinter
   subkeys of the printer's driver: DWORD Type1 type, Type2 subtype): *type receives
   (type << 16) | (subtype & 0xFFFF), 0 when nothing matches. FALSE with 87 for a null type. */
SUITE_API BOOL PrinterTypeCheck(const char* printer, const char* model, DWORD* type);

/* The port claim of this generation: claims nothing; both return 0. */
SUITE_API DWORD RegOpenPort(const char* port, DWORD flag);
SUITE_API DWORD UnregOpenPort(const char* port, DWORD flag);

/* TRUE when a printer's panel text reports that paper has run out. The text is looked at as far
   as length reaches (a NUL ends it earlier). */
SUITE_API BOOL PJL_CheckPaperOutString(const char* text, DWORD length);

/* Which reply form a buffer holds: STATUS_REPLY_PJL where "@PJL" comes first,
   STATUS_REPLY_BINARY where "<" followed by 0x1D or 0x1C comes first, else STATUS_REPLY_NONE.
   Null data or length 0: STATUS_REPLY_NONE with the last error 87. */
SUITE_API int GetPrinterResponseDataKind(const char* data, DWORD length);

/* Parses what a printer sent back. *kind STATUS_REPLY_BINARY or STATUS_REPLY_PJL selects the
   parser; any other value is replaced by GetPrinterResponseDataKind first. On TRUE *list receives
   the records (free them with StatusBufferFree) and *count (when given) their number; the page
   count (when given) always receives the "@PJL USTATUS PAGE" lines or the binary "C" items.
   FALSE with 87 for a null kind, data or list or a length of 0; with 13 for a reply of neither
   form; with 0 when no record was built (*list and *count then stay as they were). */
SUITE_API BOOL GetStatusCodeFromReadData(int* kind, const char* data, DWORD length,
                                         STATUS_BUFFER** list, int* count, int* pages);

/* Frees every record of a list with its entries; FALSE with 87 for null. */
SUITE_API BOOL StatusBufferFree(STATUS_BUFFER* list);

/* GetOriginalDriverName, Get/SetPrinterDataFromRegistory, Get/SetSoftwareDataFromRegistory (the
   company part of the key is always "Veririd"), Get/FreeModuleVersionInformation:
   portsupport/common.h. */

typedef BOOL (*PFN_LegacyDeviceTypeCheck)(const char*, const char*, DWORD*);
typedef BOOL (*PFN_PrinterTypeCheck)(const char*, const char*, DWORD*);
typedef DWORD (*PFN_LegacyRegOpenPort)(const char*, DWORD);
typedef DWORD (*PFN_LegacyUnregOpenPort)(const char*, DWORD);
typedef BOOL (*PFN_PJL_CheckPaperOutString)(const char*, DWORD);
typedef int (*PFN_GetPrinterResponseDataKind)(const char*, DWORD);
/* GetStatusCodeFromReadData and StatusBufferFree: PFN_GetStatusCodeFromReadData and
   PFN_StatusBufferFree of portsupport/status.h */

#ifdef __cplusplus
}
#endif
