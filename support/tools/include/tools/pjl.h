// Parsers of the text a printer sends back to PJL commands: one section per "@PJL" line, the
// size a "SIZE=" parameter announces, the printer status of status replies, and a printable
// table of the menu settings. They are functions of bytes in, result out.
#pragma once

#include "tools/types.h"

// The kind of a status section, recognised at the section's start ignoring case.
typedef enum _PJL_STATUS_KIND {
    PJL_STATUS_USTATUS_DEVICE = 1,    // "@PJL USTATUS DEVICE"
    PJL_STATUS_USTATUS_QORDEVICE = 2, // "@PJL USTATUS QORDEVICE"
    PJL_STATUS_INFO_STATUS = 3,       // "@PJL INFO STATUS"
    PJL_STATUS_INFO_QORSTATUS = 4,    // "@PJL INFO QORSTATUS"
    PJL_STATUS_USTATUS_TIMED = 5,     // "@PJL USTATUS TIMED"
} PJL_STATUS_KIND;

// One status section (132 32-bit words).
typedef struct _PJL_STATUS_RECORD {
    int code;           // CODE=
    char display[256];  // DISPLAY= without its quotes
    int code2;          // CODE2=
    char display2[256]; // DISPLAY2= without its quotes
    BOOL online;        // ONLINE=TRUE (any case)
    int kind;           // PJL_STATUS_KIND
} PJL_STATUS_RECORD;

// The printer status of one section (67 32-bit words).
typedef struct _PRINTER_STATUS_RECORD {
    int rawCode;    // the CODE value
    int code;       // CODE2 where it rules (see GetPrinterStatusFromReadData), else CODE
    char text[256]; // the display text of the chosen code
    BOOL online;    // ONLINE=TRUE
} PRINTER_STATUS_RECORD;

#ifdef __cplusplus
static_assert(sizeof(PJL_STATUS_RECORD) == 132 * 4, "PJL_STATUS_RECORD layout");
static_assert(sizeof(PRINTER_STATUS_RECORD) == 67 * 4, "PRINTER_STATUS_RECORD layout");
#endif

// Status sections parsed at most by the status calls below.
#define PJL_STATUS_MAX_SECTIONS 128

// The value of the SIZE parameter of a command ("H" before hexadecimal digits), ended by a blank
// or a line end; 0 when absent or not ended.
SUITE_API int GetPJLCommandUsedSize(const char* text);

// Copies the next section at *cursor (remaining bytes left in the reply) into out and moves the
// cursor to the section after it (or the reply's end). The copy is not terminated. Its length,
// or 0 when there is no section or it does not fit.
SUITE_API DWORD AbstructionOneCommand(char** cursor, DWORD remaining, char* out, DWORD outSize);

// Parses the status sections of a reply into records, at most maxRecords of them. The number
// of records written.
SUITE_API DWORD GetStatusCode(const char* reply, DWORD len, PJL_STATUS_RECORD* records,
                              DWORD maxRecords);

// The number of status sections of a reply (at most PJL_STATUS_MAX_SECTIONS).
SUITE_API int GetPrinterStatusFromReadDataNum(const char* reply, DWORD len);

// Writes into out a count followed by that many PRINTER_STATUS_RECORDs, at most maxRecords
// (out holds one int and maxRecords records). The code is CODE2 with DISPLAY2 when CODE2 is not 0
// and the printer is online, CODE is 19999 or less, or CODE is 30114, 30993, 40978, 40988 or
// 40994; else CODE with DISPLAY. 1 parsed, 0 bad arguments.
SUITE_API BOOL GetPrinterStatusFromReadData(const char* reply, DWORD len, int* out, int maxRecords);

// A table of the settings that "@PJL DEFAULT " and "@PJL QORFACTORYSET " lines report: a header,
// a rule and one line per setting (name padded to column 48, value). Needs outSize above 137.
// The length of the text in out, 0 on refusal.
SUITE_API int CreatePJLMenuSettingValueDumpFile(const char* reply, DWORD len, char* out,
                                                DWORD outSize);
