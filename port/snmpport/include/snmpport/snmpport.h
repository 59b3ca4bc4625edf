// snmpport: SNMP access to a network printer through the outside SNMP client (ZUVOZURI): get,
// get-next and set of single values by OID text, the printer's IEEE-1284 device ID, its online
// flag and the entries of its status table. A handle is opened for a printer queue (its port's
// address is looked up) or for an IPv4 address; each request is posted to the client and the
// caller's thread waits (at most 15000 ms) for the reply. Results are Win32 codes, 0 success.
// The status objects lie under the device maker's private-enterprise arc: VKDevInf.ini [SNMP]
// ENTERPRISE_ARC, default 1.3.6.1.4.1.99999.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a handle (a movable global memory block owned by the library until closed). 1157 when
   portsupport cannot be bound, 87 when no address is found, or the client's open error. */
SUITE_API DWORD SNMP_OpenDevice(HANDLE* handle, const char* printer, const char* address);

/* Closes the client port and frees the handle; 1 when the client was not open. */
SUITE_API DWORD SNMP_CloseDevice(HANDLE handle);

/* A set of one value; 87 for a null OID, a null value or a length of 0. */
SUITE_API DWORD SNMP_WriteData(HANDLE handle, const char* oid, int type, const void* value,
                               DWORD length);

/* A get of one value: its type, bytes and length. 122 when the value does not fit (it must be
   shorter than the buffer); 0 with length 0 for an empty value. */
SUITE_API DWORD SNMP_ReadData(HANDLE handle, const char* oid, int* type, void* buffer, DWORD size,
                              DWORD* length);

/* A get-next: oid holds the OID to start from and receives the OID answered (when oidSize is not
   0); 122 when the value or the OID does not fit. */
SUITE_API DWORD SNMP_ReadDataNext(HANDLE handle, char* oid, DWORD oidSize, int* type, void* buffer,
                                  DWORD size, DWORD* length);

/* The device ID as NUL-terminated text; 87 for a null buffer or a size of 0 or less. */
SUITE_API DWORD SNMP_GetDeviceID(HANDLE handle, char* buffer, int size, DWORD* length);

/* The online flag: 0 when the device's ready text is "FALSE" (any case), else 1. */
SUITE_API DWORD SNMP_GetOnlineStatus(HANDLE handle, DWORD* online);

/* The online flag and the first status-table entry. */
SUITE_API DWORD SNMP_GetPrinterStatus(HANDLE handle, DWORD* status, DWORD* online);

/* Status-table entries 1, 2, ... into values: at most count - 1 of them, then a 0; *returned is
   their number. 87 for a null array, a count of 0 or a null returned pointer. */
SUITE_API DWORD SNMP_GetAllPrinterStatus(HANDLE handle, DWORD* values, DWORD count,
                                         DWORD* returned);

/* The settings-file path of the portsupport binding; 0 when bound afterwards. */
SUITE_API DWORD SNMP_SetDevIniFileName(const char* path);

#ifdef __cplusplus
}
#endif
