// The record types of the Tools interface, in the layouts the suite's callers are written
// against (times, the file-find record, the folder-dialog callback), and the scalar types of
// every suite interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// Another module's header may define the same records; the guard names keep one definition.
#ifndef SUITE_HAVE_SYSTEMTIME
#define SUITE_HAVE_SYSTEMTIME
// A calendar time broken into its fields (local or UTC, as the call says).
typedef struct _SYSTEMTIME {
    WORD wYear;         // 1601 to 30827
    WORD wMonth;        // 1 (January) to 12
    WORD wDayOfWeek;    // 0 (Sunday) to 6; ignored on input
    WORD wDay;          // 1 to 31
    WORD wHour;         // 0 to 23
    WORD wMinute;       // 0 to 59
    WORD wSecond;       // 0 to 59
    WORD wMilliseconds; // 0 to 999
} SYSTEMTIME;
#endif

#ifndef SUITE_HAVE_FILETIME
#define SUITE_HAVE_FILETIME
// A time as the number of 100-nanosecond intervals since 1 January 1601 (UTC), in two halves.
typedef struct _FILETIME {
    DWORD dwLowDateTime;  // low 32 bits
    DWORD dwHighDateTime; // high 32 bits
} FILETIME;
#endif

#ifndef SUITE_HAVE_WIN32_FIND_DATAA
#define SUITE_HAVE_WIN32_FIND_DATAA
// The record a file search fills for the file it found.
typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;      // FILE_ATTRIBUTE_* bits
    FILETIME ftCreationTime;     // birth time where the file system keeps one, else change time
    FILETIME ftLastAccessTime;   // last access
    FILETIME ftLastWriteTime;    // last modification
    DWORD nFileSizeHigh;         // size, high 32 bits
    DWORD nFileSizeLow;          // size, low 32 bits
    DWORD dwReserved0;           // 0
    DWORD dwReserved1;           // 0
    char cFileName[260];         // the file's name without its folder, NUL-terminated
    char cAlternateFileName[14]; // always empty
} WIN32_FIND_DATAA;
#endif

// File attribute bits as FileAttributesGet reports them.
#ifndef FILE_ATTRIBUTE_READONLY
#define FILE_ATTRIBUTE_READONLY 0x00000001u // the owner may not write the file
#endif
#ifndef FILE_ATTRIBUTE_HIDDEN
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u // the name begins with "."
#endif
#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u // a folder
#endif
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080u // a file with none of the other attributes
#endif
#ifndef FILE_ATTRIBUTE_REPARSE_POINT
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u // a symbolic link
#endif

// The callback of the folder dialog (kept for the interface; the dialog does not call it).
typedef int (*BFFCALLBACK)(HWND window, UINT message, intptr_t lParam, intptr_t data);

#ifdef __cplusplus
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");
static_assert(sizeof(FILETIME) == 8, "FILETIME layout");
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "WIN32_FIND_DATAA layout");
static_assert(offsetof(WIN32_FIND_DATAA, nFileSizeHigh) == 28, "WIN32_FIND_DATAA layout");
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44, "WIN32_FIND_DATAA layout");
static_assert(offsetof(WIN32_FIND_DATAA, cAlternateFileName) == 304, "WIN32_FIND_DATAA layout");
#endif
