// Device status of portsupport: the PJL status replies of a device turned into a list of status
// records, and the rating of a status code through the status tables (VKSTATUS.DAT in the suite
// folder, named by GetSelectInformation code 241; built-in tables when that file is missing or
// incomplete). The records stay inside the calling process: pointers are native.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status levels (STATUS_*) */
#define STATUS_NORMAL 0x0u
#define STATUS_WARNING 0x10000u
#define STATUS_WARNING_LIFE 0x10001u
#define STATUS_WARNING_NEARLIFE 0x10002u
#define STATUS_WARNING_CHECK 0x10004u
#define STATUS_WARNING_NEAR 0x10008u
#define STATUS_WARNING_BG 0x10010u
#define STATUS_ALARM 0x100000u
#define STATUS_FATAL_ERROR 0x1000000u

/* Kinds of status block, from the header line that opens it */
#define STATUS_KIND_INFO_STATUS 1       /* "@PJL INFO STATUS" */
#define STATUS_KIND_USTATUS_DEVICE 2    /* "@PJL USTATUS DEVICE" */
#define STATUS_KIND_USTATUS_TIMED 3     /* "@PJL USTATUS TIMED" */
#define STATUS_KIND_INFO_QORSTATUS 4    /* "@PJL INFO QORSTATUS" */
#define STATUS_KIND_USTATUS_QORDEVICE 5 /* "@PJL USTATUS QORDEVICE" */

/* The format GetStatusCodeFromReadData reports for its record list */
#define STATUS_FORMAT_RECORDS 2

/* A further status code of a block: one fixed global memory block (portsupport/global-memory.h)
   holding the fields and, behind them, the NUL-terminated text. */
typedef struct STATUS_ENTRY {
    DWORD size;                /* bytes of the block: sizeof(STATUS_ENTRY), + text + NUL */
    struct STATUS_ENTRY* next; /* the following entry, or null */
    DWORD index;               /* the entry's index in the block (CODE<n>) */
    DWORD code;                /* five-digit status code */
    DWORD level;               /* STATUS_* from the tables, 0 when they do not know the code */
    char* text;                /* DISPLAY<n> text in the same block, or null */
    DWORD textLength;
} STATUS_ENTRY;

/* One status block of a reply: one fixed global memory block holding the fields and, behind
   them, the NUL-terminated display text. */
typedef struct STATUS_BUFFER {
    DWORD size;                 /* bytes of the block: sizeof(STATUS_BUFFER) + display + NUL */
    struct STATUS_BUFFER* next; /* the following record, or null */
    DWORD code;                 /* the block's status code (its first entry) */
    DWORD level;                /* STATUS_* from the tables, 0 when they do not know the code */
    char* display;              /* display text in the same block ("" when none) */
    DWORD displayLength;
    STATUS_ENTRY* entries; /* the block's further entries, or null */
    DWORD online;          /* 1 for ONLINE=TRUE, 0 for FALSE or no ONLINE line */
    DWORD kind;            /* STATUS_KIND_* */
} STATUS_BUFFER;

/* The rating of one code */
typedef struct STATUS_RATING {
    DWORD code;
    DWORD category; /* a spooler PRINTER_STATUS_* flag, or 0 */
    DWORD level;    /* STATUS_* */
} STATUS_RATING;

/* Parses a PJL status reply. On TRUE, *list receives the records (free them with
   StatusBufferFree), *count their number and *format STATUS_FORMAT_RECORDS (each when given).
   *pages receives the number of "@PJL USTATUS PAGE" lines whenever it is given. FALSE with the
   last error 87 for null data, a length of 0 or a null list; FALSE with the last error 0 when the
   reply holds no complete status block. At most 256 records of at most 256 entries each are
   built from one reply. */
SUITE_API BOOL GetStatusCodeFromReadData(int* format, const char* data, DWORD length,
                                         STATUS_BUFFER** list, int* count, int* pages);

/* Frees every record of a list and its entries; FALSE with the last error 87 for null. */
SUITE_API BOOL StatusBufferFree(STATUS_BUFFER* list);

/* Rates one code; online 1 means the device reports itself online. *out receives {code,
   category, level}; TRUE when the tables know the code (or it lies in 41100 to 41199), FALSE
   otherwise (out then holds the rating of an unknown code). FALSE with 87 for a null out. */
SUITE_API BOOL GetStatusLevel(DWORD code, DWORD online, STATUS_RATING* out);

typedef BOOL (*PFN_GetStatusCodeFromReadData)(int*, const char*, DWORD, STATUS_BUFFER**, int*,
                                              int*);
typedef BOOL (*PFN_StatusBufferFree)(STATUS_BUFFER*);
typedef BOOL (*PFN_GetStatusLevel)(DWORD, DWORD, STATUS_RATING*);

#ifdef __cplusplus
}
#endif
