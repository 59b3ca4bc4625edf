// The exports that portsupport and the legacy driver-support library (baselib) carry in the same
// form, from one source: the printer's driver name, printer and software settings in the
// machine's registry store, and a module's version texts. Results are BOOL with the thread's
// last error, or a Win32 code, as noted.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Version texts of a module. size must hold MODULE_VERSION_INFORMATION_SIZE (the record's size
// word keeps its value of the original layout); each text is a global memory block or null.
#define MODULE_VERSION_INFORMATION_SIZE 52
typedef struct MODULE_VERSION_INFORMATION {
    DWORD size;
    char* comments;
    char* companyName;
    char* fileDescription;
    char* fileVersion;
    char* internalName;
    char* legalCopyright;
    char* legalTrademarks;
    char* originalFilename;
    char* privateBuild;
    char* productName;
    char* productVersion;
    char* specialBuild;
} MODULE_VERSION_INFORMATION;

/* The printer's driver name (Win32 code; *driver a fixed global memory block the caller frees) */
SUITE_API DWORD GetOriginalDriverName(const char* printer, char** driver);

/* Printer settings (PrinterDriverData of the printer) and software settings
   (Software\<company>\<driver or Common>[\<key1>\<key2>|\<key2>]); keys are only read by the
   readers, never created */
SUITE_API BOOL GetPrinterDataFromRegistory(const char* printer, const char* valueName, void* data,
                                           DWORD* size);
SUITE_API BOOL SetPrinterDataToRegistory(const char* printer, const char* valueName, DWORD type,
                                         const void* data, DWORD size);
SUITE_API BOOL GetSoftwareDataFromRegistory(const char* printer, const char* key1, const char* key2,
                                            const char* valueName, void* data, DWORD* size);
SUITE_API BOOL SetSoftwareDataToRegistory(const char* printer, const char* key1, const char* key2,
                                          const char* valueName, DWORD type, const void* data,
                                          DWORD size);

/* Version texts */
SUITE_API BOOL GetModuleVersionInformation(HMODULE module, const char* file,
                                           MODULE_VERSION_INFORMATION* info);
SUITE_API BOOL FreeModuleVersionInformation(MODULE_VERSION_INFORMATION* info);

typedef DWORD (*PFN_GetOriginalDriverName)(const char*, char**);
typedef BOOL (*PFN_GetPrinterDataFromRegistory)(const char*, const char*, void*, DWORD*);
typedef BOOL (*PFN_SetPrinterDataToRegistory)(const char*, const char*, DWORD, const void*, DWORD);
typedef BOOL (*PFN_GetSoftwareDataFromRegistory)(const char*, const char*, const char*, const char*,
                                                 void*, DWORD*);
typedef BOOL (*PFN_SetSoftwareDataToRegistory)(const char*, const char*, const char*, const char*,
                                               DWORD, const void*, DWORD);
typedef BOOL (*PFN_GetModuleVersionInformation)(HMODULE, const char*, MODULE_VERSION_INFORMATION*);
typedef BOOL (*PFN_FreeModuleVersionInformation)(MODULE_VERSION_INFORMATION*);

#ifdef __cplusplus
}
#endif
