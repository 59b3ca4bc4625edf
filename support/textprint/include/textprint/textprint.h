// textprint: prints a device's address book on a printer queue as two documents, the numbered
// entries (e-mail addresses or fax numbers) and the groups with their members, with page titles
// and column headings from the caller's string module.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// The kind of list.
typedef UINT PRINTDATA_KIND;
#define PRINTDATA_KIND_EMAIL 0u
#define PRINTDATA_KIND_FAX 1u

// Prints the list text on the queue.
//   stringModule  the caller's string language module (page titles and headings)
//   kind          PRINTDATA_KIND_EMAIL or PRINTDATA_KIND_FAX
//   paperSize     the paper-size code of the printer settings (1 letter, 5 legal, 9 A4, ...);
//                 an unknown code keeps the queue's default paper
//   printerName   the queue name (UTF-8)
//   data, dataLen the list: UTF-8 lines ended by CR LF, up to an empty line; entry lines
//                 "#<number>,<name>,<address>", group lines "G<number>,<name>,,<#nn;#nn...>"
//                 (a name may hold commas); other lines are ignored
//   documentName  the job name (UTF-8); empty or NULL: "VUDIdoru"
// Result: 1 when every page was printed, also when the text holds nothing to print; 0 for bad
// arguments (no module, no queue name, no data, length 0, kind 2 or more), an unknown queue, or
// a print call that failed. Must run on the host's GUI thread (it needs the host's Qt
// application object).
SUITE_API BOOL Unicode_PrintData(HMODULE stringModule, PRINTDATA_KIND kind, short paperSize,
                                 const char* printerName, const char* data, DWORD dataLen,
                                 const char* documentName);
