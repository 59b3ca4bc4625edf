// portsupport: the common support library of the port stack. Port typing, the settings file
// VKDevInf.ini, the printer-to-address lookup, path and network helpers, port claims, registry
// settings and spooler information (the registry and version exports it shares with the legacy
// driver-support library are declared in portsupport/common.h). Every export returns BOOL with the
// thread's last error, or a Win32 code, as noted. Port libraries reach it through the binding
// module (binding.h) and take the entry points by the names below; the PFN_ types are those entry
// points.
#pragma once

#include <stddef.h>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"
#include "portsupport/common.h"

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Port types and subtypes (DeviceTypeCheck). A type is one of the first six values; a subtype
// carries its type's bit.
#define PORT_ILLIGAL 0x00000000u
#define PORT_LPT 0x00000001u
#define PORT_COM 0x00000002u
#define PORT_USB 0x20000000u
#define PORT_SHAREPRINTER 0x40000000u
#define PORT_NETWORK 0x80000000u
#define PORT_QORUSB 0x20010000u
#define PORT_MSUSB 0x20020000u
#define PORT_DIRECT_IP 0x80010000u
#define PORT_LPRUTY 0x80020000u
#define PORT_MSLPR 0x80040000u
#define PORT_IPP 0x80100000u
#define PORT_QORIP 0x80021000u
#define PORT_JCIIP 0x80022000u
#define PORT_ESIIP 0x80024000u
#define PORT_JCLPR 0x80028000u
#define PORT_IPPJCL 0x80101000u
#define PORT_IPXSPX 0x80080000u
#define PORT_ESIIPX 0x80082000u

// GetSelectInformation codes (SELECT_INFO_CODE): section and key of VKDevInf.ini.
#define SELECT_INFO_VERSION 1        /* [VERSION] Version */
#define SELECT_INFO_CORP_NAME 100    /* [PRODUCT] CORP_NAME */
#define SELECT_INFO_COPYRIGHT 101    /* [PRODUCT] COPYRIGHT */
#define SELECT_INFO_PRODUCTNAME 102  /* [PRODUCT] PRODUCTNAME */
#define SELECT_INFO_COMPANY_NAME 120 /* [REGISTRY] COMPANY_NAME */
#define SELECT_INFO_DEVACC_DLL 200   /* [DLLFileName] MODULE_DEVACC_DLL */
#define SELECT_INFO_STDACC_DLL 201   /* [DLLFileName] MODULE_STDACC_DLL */
#define SELECT_INFO_USBACC_DLL 202   /* [DLLFileName] MODULE_USBACC_DLL */
#define SELECT_INFO_LPTACC_DLL 203   /* [DLLFileName] MODULE_LPTACC_DLL */
#define SELECT_INFO_9100AC_DLL 204   /* [DLLFileName] MODULE_9100AC_DLL */
#define SELECT_INFO_SNMPAC_DLL 205   /* [DLLFileName] MODULE_SNMPAC_DLL */
#define SELECT_INFO_GETIPA_DLL 220   /* [DLLFileName] MODULE_GETIPA_DLL */
#define SELECT_INFO_QORSNMP_DLL 221  /* [DLLFileName] MODULE_QORSNMP_DLL */
#define SELECT_INFO_PT9100_DLL 222   /* [DLLFileName] MODULE_PT9100_DLL */
#define SELECT_INFO_DISCVR_DLL 223   /* [DLLFileName] MODULE_DISCVR_DLL */
#define SELECT_INFO_GETIPA_DRV 224   /* [DLLFileName] MODULE_GETIPA_DRV */
#define SELECT_INFO_QORSNMP_DRV 225  /* [DLLFileName] MODULE_QORSNMP_DRV */
#define SELECT_INFO_PRSUPL_DLL 230   /* [DLLFileName] MODULE_PRSUPL_DLL */
#define SELECT_INFO_QORPAR_DAT 240   /* [DLLFileName] FILE_QORPAR_DAT */
#define SELECT_INFO_STATUS_DAT 241   /* [DLLFileName] FILE_STATUS_DAT */
#define SELECT_INFO_QORPAR_SERVICENAME 1000
#define SELECT_INFO_QORPAR_DEVICENAME 1001
#define SELECT_INFO_QORPAR_PORTNAME 1002
#define SELECT_INFO_QORPAR_PORTNAME_BASE 1003
#define SELECT_INFO_QORPAR_START_WAIT_TO 1004 /* an integer, read into a 4-byte buffer */

// The settings file's default name, the suite's default company, and the room of the path,
// port-name and address texts.
#define PORTSUPPORT_SETTINGS_FILE "VKDevInf.ini"
#define PORTSUPPORT_DEFAULT_COMPANY "Veririd"
#define PORTSUPPORT_PATH_SIZE 260

// Printer and driver information blocks returned by GetPrinterInfo1/2/5 and GetDriverInfo1/2/3:
// one fixed global memory block (portsupport/global-memory.h) holding the record and, behind it,
// the texts it points to. The handle is the record's address; the caller frees it with
// portsupport::gmem::globalFree. GetOriginalDriverName's text and the version texts are fixed
// blocks as well.
typedef struct PORT_PRINTER_INFO_1 {
    DWORD flags;
    char* description; /* "<queue>,<driver>,<location>" */
    char* name;        /* the queue name */
    char* comment;     /* the queue's description text */
} PORT_PRINTER_INFO_1;

typedef struct PORT_PRINTER_INFO_2 {
    char* serverName;  /* empty for a local queue */
    char* printerName; /* the queue name */
    char* shareName;   /* non-empty for a queue that forwards to another server */
    char* portName;    /* the port its device URI gives (see platform/spooler) */
    char* driverName;  /* the queue's make and model */
    char* comment;
    char* location;
    DWORD attributes;
    DWORD status;
    DWORD jobs;
} PORT_PRINTER_INFO_2;

typedef struct PORT_PRINTER_INFO_5 {
    char* printerName;
    char* portName;
    DWORD attributes;
    DWORD deviceNotSelectedTimeout; /* ms */
    DWORD transmissionRetryTimeout; /* ms */
} PORT_PRINTER_INFO_5;

typedef struct PORT_DRIVER_INFO_1 {
    char* name;
} PORT_DRIVER_INFO_1;

typedef struct PORT_DRIVER_INFO_2 {
    DWORD version;
    char* name;
    char* environment;
    char* driverPath; /* a file in the driver's folder; the folder is where driver plug-ins load */
    char* dataFile;
    char* configFile;
} PORT_DRIVER_INFO_2;

typedef struct PORT_DRIVER_INFO_3 {
    DWORD version;
    char* name;
    char* environment;
    char* driverPath;
    char* dataFile;
    char* configFile;
    char* helpFile;
    char* dependentFiles;
    char* monitorName;
    char* defaultDataType;
} PORT_DRIVER_INFO_3;

// The network record of InitialNetwork: opaque, owned by the caller until NetworkCleanup.
typedef struct PORT_NETWORK_RECORD PORT_NETWORK_RECORD;

/* Settings file, typing and lookup */
SUITE_API BOOL SetDevIniFileName(const char* path);
SUITE_API BOOL GetSelectInformation(DWORD code, void* buffer, DWORD size);
SUITE_API BOOL DeviceTypeCheck(const char* printer, const char* port, DWORD* type, DWORD* subtype);
SUITE_API BOOL CheckIPAddress(const char* text);
SUITE_API BOOL GetIPAddressFromPrinterName(const char* printer, char* address /* 260 bytes */);
SUITE_API BOOL bIsWindowsVersionOK(DWORD major9x, DWORD minor9x, DWORD majorNt, DWORD minorNt,
                                   DWORD servicePackNt);

/* Paths and files (buffers hold PORTSUPPORT_PATH_SIZE bytes unless a size is given) */
SUITE_API BOOL FileExistCheck(const char* path);
SUITE_API BOOL LibraryExistCheck(const char* name);
SUITE_API BOOL GetExecutePath(char* buffer);
SUITE_API BOOL GetInifileName(char* buffer, DWORD size, const char* name);
SUITE_API BOOL GetCommonPath(char* buffer);
SUITE_API BOOL ExistCheckApplicationModule(const char* name, char* path);
SUITE_API BOOL GetDriverPath(const char* printer, char* buffer, DWORD* length);
SUITE_API BOOL ExistCheckDriverModule(const char* printer, const char* name, char* path);

/* Network */
SUITE_API PORT_NETWORK_RECORD* InitialNetwork(void);
SUITE_API void NetworkCleanup(PORT_NETWORK_RECORD* record);
SUITE_API BOOL CheckNetworkStatus(PORT_NETWORK_RECORD* record);

/* Port claims (Win32 codes) */
SUITE_API DWORD RegOpenPort(const char* port, DWORD owner, HANDLE* claim);
SUITE_API DWORD UnregOpenPort(HANDLE claim);

/* Spooler information (global memory blocks, null on failure) */
SUITE_API HANDLE GetPrinterInfo1(const char* printer);
SUITE_API HANDLE GetPrinterInfo2(const char* printer);
SUITE_API HANDLE GetPrinterInfo5(const char* printer);
SUITE_API HANDLE GetDriverInfo1(const char* printer);
SUITE_API HANDLE GetDriverInfo2(const char* printer);
SUITE_API HANDLE GetDriverInfo3(const char* printer);

/* Entry-point types, for callers that bind the library by name */
typedef BOOL (*PFN_SetDevIniFileName)(const char*);
typedef BOOL (*PFN_GetSelectInformation)(DWORD, void*, DWORD);
typedef BOOL (*PFN_DeviceTypeCheck)(const char*, const char*, DWORD*, DWORD*);
typedef BOOL (*PFN_CheckIPAddress)(const char*);
typedef BOOL (*PFN_GetIPAddressFromPrinterName)(const char*, char*);
typedef BOOL (*PFN_bIsWindowsVersionOK)(DWORD, DWORD, DWORD, DWORD, DWORD);
typedef BOOL (*PFN_FileExistCheck)(const char*);
typedef BOOL (*PFN_LibraryExistCheck)(const char*);
typedef BOOL (*PFN_GetExecutePath)(char*);
typedef BOOL (*PFN_GetInifileName)(char*, DWORD, const char*);
typedef BOOL (*PFN_GetCommonPath)(char*);
typedef BOOL (*PFN_ExistCheckApplicationModule)(const char*, char*);
typedef BOOL (*PFN_GetDriverPath)(const char*, char*, DWORD*);
typedef BOOL (*PFN_ExistCheckDriverModule)(const char*, const char*, char*);
typedef PORT_NETWORK_RECORD* (*PFN_InitialNetwork)(void);
typedef void (*PFN_NetworkCleanup)(PORT_NETWORK_RECORD*);
typedef BOOL (*PFN_CheckNetworkStatus)(PORT_NETWORK_RECORD*);
typedef DWORD (*PFN_RegOpenPort)(const char*, DWORD, HANDLE*);
typedef DWORD (*PFN_UnregOpenPort)(HANDLE);
typedef HANDLE (*PFN_GetPrinterInfo)(const char*);
typedef HANDLE (*PFN_GetDriverInfo)(const char*);

#ifdef __cplusplus
}
#endif
