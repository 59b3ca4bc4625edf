// Devora: the device resource library. Every device operation of the suite (address books, scan
// profiles, PIN job accounts, administrator password, colour and density values, raw PJL jobs,
// status, discovery) is one call here. Each call builds one PJL job, sends it through the port
// dispatcher named in Brisolt.ini [ComDevAcc] PrinterAccDLL, reads the reply with retries and cuts
// out the answer of every command. Calls that take a DataReceiveProc run on a worker thread and
// hand the answer to the callback; all others block the calling thread.
//
// Results are BOOL (1 success, 0 failure). Every export except Devora_DataSendReceive,
// Devora_OpenDevice, Devora_CloseDevice and Devora_PrinterIsDiscovering answers 0 at once while
// one of the library's workers works with the device in the process; Devora_DataSendReceive is
// refused only while a send-and-receive worker does. A worker is done with the device when it
// calls back: a call made from its callback, or right after, is served. Device addresses are
// printer port names ("IP_a.b.c.d", "USB001", "LPT1:") or dotted IPv4 addresses; texts are 8-bit.
#pragma once

#include <stddef.h>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Shared types ------------------------------------------------------------------------------

// The timing triple the engines pass to the resource and value calls (three ints, in this order).
typedef struct COMM_TIMING {
    int32_t timeoutMs;       // read time-out of the first read of an attempt, in ms
    int32_t retryCount;      // extra attempts; bit 15 (0x8000) is ignored
    int32_t retryIntervalMs; // pause before each further attempt, in ms
} COMM_TIMING;

// Callback of the asynchronous calls, called once on the worker thread: the answer and its
// length, or length 0 when the exchange failed (text then points at an empty string). The text
// belongs to the library and is valid only during the call.
typedef void (*DataReceiveProc)(const char* text, int32_t length);

// Callback of device discovery: each device found, as the discovery library delivers it (a
// DISCOVERY_RECORD of devfinder, valid only during the call), on the discovery library's thread;
// (NULL, 0) once on the thread that started discovery when the discovery time has run out.
typedef void (*DiscoveryResultProc)(const void* record, DWORD userValue);

// An address-book group (1,040 bytes). Fields are NUL-terminated texts, already CSV-quoted.
typedef struct RESOURCE_GROUP_RECORD {
    char EntryNumber[16];
    char Name[512];
    char Members[512];
} RESOURCE_GROUP_RECORD;

// An address-book entry (784 bytes); Value is the e-mail address or the fax number.
typedef struct RESOURCE_ITEM_RECORD {
    char EntryNumber[16];
    char Name[512];
    char Value[256];
} RESOURCE_ITEM_RECORD;

// A scan-to-server profile in the 21-field form (1,536 bytes), fields in memory order.
typedef struct SERVER_PROFILE_RECORD {
    char EntryNumber[16];
    char Name[256];
    char Protocol[16];
    char TargetURL[256];
    char PortNumber[16];
    char UserID[256];
    char Password[256];
    char FileName[256];
    char DocumentSize[16];
    char ColorFileFormat[16];
    char ColorCompressionRate[16];
    char ColorResolution[16];
    char GrayFileFormat[16];
    char GrayCompressionRate[16];
    char GrayResolution[16];
    char BwFileFormat[16];
    char BwCompressionRate[16];
    char BwResolution[16];
    char Subfolder[16];
    char Density[16];
    char Grayscale[16];
} SERVER_PROFILE_RECORD;

// A scan-to-server profile in the 25-field form (1,600 bytes), fields in memory order.
typedef struct SERVER_PROFILE_RECORD_VER2 {
    char EntryNumber[16];
    char Name[256];
    char Protocol[16];
    char TargetURL[256];
    char PortNumber[16];
    char FTPPassiveMode[16];
    char UserID[256];
    char Password[256];
    char FTPCodeType[16];
    char CIFSCodeType[16];
    char EncipherMode[16];
    char FileName[256];
    char DocumentSize[16];
    char ColorFileFormat[16];
    char ColorCompressionRate[16];
    char ColorResolution[16];
    char GrayFileFormat[16];
    char GrayCompressionRate[16];
    char GrayResolution[16];
    char BwFileFormat[16];
    char BwCompressionRate[16];
    char BwResolution[16];
    char Subfolder[16];
    char Density[16];
    char Grayscale[16];
} SERVER_PROFILE_RECORD_VER2;

// One job-account change for Devora_SetPinItem (124 bytes).
typedef struct PIN_ITEM_RECORD {
    int32_t Registration; // non-zero: register Id as a new account
    int32_t Modify;       // non-zero: the account's permissions changed
    int32_t Delete;       // non-zero: delete the account
    char Id[16];          // "#" followed by the decimal account ID (at most 14 digits)
    char Print[16];       // "Enable" grants, any other non-empty text denies, empty: unmentioned
    char Color[16];
    char ScanToEmail[16];
    char ScanToServer[16];
    char Fax[16];
    char ScanToUsbMemory[16];
} PIN_ITEM_RECORD;

// Scan-to-print hue and saturation (32 bytes), decimal texts of at most 15 characters.
typedef struct COLOR_ADJUST_VALUE {
    char Hue[16];
    char Saturation[16];
} COLOR_ADJUST_VALUE;

// One 16-character value text passed by value (the hue or the saturation of the setter).
typedef struct DEVORA_VALUE_TEXT {
    char Text[16];
} DEVORA_VALUE_TEXT;

// The 28 scanner density adjustment values (448 bytes): four colour groups (cyan, magenta,
// yellow, black) of seven points, decimal texts of at most 15 characters, in reply order.
typedef struct SCANNER_DENSITY_PARAMS {
    char Value[4][7][16];
} SCANNER_DENSITY_PARAMS;

#ifdef __cplusplus
static_assert(sizeof(COMM_TIMING) == 12, "COMM_TIMING layout");
static_assert(sizeof(RESOURCE_GROUP_RECORD) == 1040, "RESOURCE_GROUP_RECORD layout");
static_assert(offsetof(RESOURCE_GROUP_RECORD, Name) == 16, "RESOURCE_GROUP_RECORD layout");
static_assert(offsetof(RESOURCE_GROUP_RECORD, Members) == 528, "RESOURCE_GROUP_RECORD layout");
static_assert(sizeof(RESOURCE_ITEM_RECORD) == 784, "RESOURCE_ITEM_RECORD layout");
static_assert(offsetof(RESOURCE_ITEM_RECORD, Value) == 528, "RESOURCE_ITEM_RECORD layout");
static_assert(sizeof(SERVER_PROFILE_RECORD) == 1536, "SERVER_PROFILE_RECORD layout");
static_assert(offsetof(SERVER_PROFILE_RECORD, DocumentSize) == 1328, "SERVER_PROFILE_RECORD");
static_assert(offsetof(SERVER_PROFILE_RECORD, Grayscale) == 1520, "SERVER_PROFILE_RECORD");
static_assert(sizeof(SERVER_PROFILE_RECORD_VER2) == 1600, "SERVER_PROFILE_RECORD_VER2 layout");
static_assert(offsetof(SERVER_PROFILE_RECORD_VER2, UserID) == 576, "SERVER_PROFILE_RECORD_VER2");
static_assert(offsetof(SERVER_PROFILE_RECORD_VER2, FileName) == 1136,
              "SERVER_PROFILE_RECORD_VER2 layout");
static_assert(offsetof(SERVER_PROFILE_RECORD_VER2, Grayscale) == 1584,
              "SERVER_PROFILE_RECORD_VER2 layout");
static_assert(sizeof(PIN_ITEM_RECORD) == 124, "PIN_ITEM_RECORD layout");
static_assert(offsetof(PIN_ITEM_RECORD, Id) == 12, "PIN_ITEM_RECORD layout");
static_assert(offsetof(PIN_ITEM_RECORD, ScanToUsbMemory) == 108, "PIN_ITEM_RECORD layout");
static_assert(sizeof(COLOR_ADJUST_VALUE) == 32, "COLOR_ADJUST_VALUE layout");
static_assert(offsetof(COLOR_ADJUST_VALUE, Saturation) == 16, "COLOR_ADJUST_VALUE layout");
static_assert(sizeof(DEVORA_VALUE_TEXT) == 16, "DEVORA_VALUE_TEXT layout");
static_assert(sizeof(SCANNER_DENSITY_PARAMS) == 448, "SCANNER_DENSITY_PARAMS layout");
#endif

// ---- Raw exchange, open and close ------------------------------------------------------------

// Sends one PJL job (its "<CR><LF>" tags become CR LF) and collects the answer of each of its
// @PJL lines. With a callback the call returns 1 once its worker runs and the answer goes to the
// callback (noReply, receive and replyLength are then unused); without one it blocks. noReply:
// the job is only written; the result is 1 when it was written in full. Otherwise the reply length
// is stored through replyLength (when given) and the result is 1 when something was read and it
// fits receive (zeroed over receiveSize first). A job of NULL/0 is a pure read: the raw bytes are
// returned. alreadyOpen: the caller opened the device with Devora_OpenDevice; the call neither
// opens nor closes it. Blocks at least 500 ms per attempt that has a job.
SUITE_API BOOL Devora_DataSendReceive(const char* port, const char* job, int32_t jobLength,
                                      BOOL noReply, DataReceiveProc callback, char* receive,
                                      UINT receiveSize, UINT* replyLength, int32_t timeoutMs,
                                      int32_t retry, int32_t intervalMs, BOOL alreadyOpen);

// Opens the process's one device connection through the port dispatcher (printerName is not
// used). 0 for an empty port, while a discovery runs, or when the dispatcher refuses.
SUITE_API BOOL Devora_OpenDevice(const char* printerName, const char* port);

// Closes the connection and unbinds the dispatcher; 0 when nothing was open.
SUITE_API BOOL Devora_CloseDevice(void);

// ---- Address books and scan profiles -----------------------------------------------------------

// Reads a resource list as the device's CSV text. With a callback: asynchronous, 1 once started.
// Without: the text goes into buffer, its length into replyLength; 1 when it was read and fits.
SUITE_API BOOL Devora_GetEMailGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                           int32_t bufferSize, int32_t* replyLength,
                                           int32_t timeoutMs, int32_t retry, int32_t intervalMs);
SUITE_API BOOL Devora_GetEMailGroup(const char* port, DataReceiveProc callback, char* buffer,
                                    int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,
                                    int32_t retry, int32_t intervalMs);
SUITE_API BOOL Devora_GetEMailItem(const char* port, DataReceiveProc callback, char* buffer,
                                   int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,
                                   int32_t retry, int32_t intervalMs);
SUITE_API BOOL Devora_GetFaxGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                         int32_t bufferSize, int32_t* replyLength,
                                         int32_t timeoutMs, int32_t retry, int32_t intervalMs);
SUITE_API BOOL Devora_GetFaxGroup(const char* port, DataReceiveProc callback, char* buffer,
                                  int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,
                                  int32_t retry, int32_t intervalMs);
SUITE_API BOOL Devora_GetFaxItem(const char* port, DataReceiveProc callback, char* buffer,
                                 int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,
                                 int32_t retry, int32_t intervalMs);
SUITE_API BOOL Devora_GetProfileItem(const char* port, DataReceiveProc callback, char* buffer,
                                     int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,
                                     int32_t retry, int32_t intervalMs);

// Replaces a resource list on the device with the records (count 0 empties it). 1 when the job
// was written in full.
SUITE_API BOOL Devora_SetEMailGroup(const char* port, const RESOURCE_GROUP_RECORD* records,
                                    int32_t count, int32_t timeoutMs, int32_t retry,
                                    int32_t intervalMs);
SUITE_API BOOL Devora_SetEMailItem(const char* port, const RESOURCE_ITEM_RECORD* records,
                                   int32_t count, int32_t timeoutMs, int32_t retry,
                                   int32_t intervalMs);
SUITE_API BOOL Devora_SetFaxGroup(const char* port, const RESOURCE_GROUP_RECORD* records,
                                  int32_t count, int32_t timeoutMs, int32_t retry,
                                  int32_t intervalMs);
SUITE_API BOOL Devora_SetFaxItem(const char* port, const RESOURCE_ITEM_RECORD* records,
                                 int32_t count, int32_t timeoutMs, int32_t retry,
                                 int32_t intervalMs);
SUITE_API BOOL Devora_SetProfileItem(const char* port, const SERVER_PROFILE_RECORD* records,
                                     int32_t count, int32_t timeoutMs, int32_t retry,
                                     int32_t intervalMs);
SUITE_API BOOL Devora_SetProfileItemVer2(const char* port,
                                         const SERVER_PROFILE_RECORD_VER2* records, int32_t count,
                                         int32_t timeoutMs, int32_t retry, int32_t intervalMs);

// ---- PIN job accounts --------------------------------------------------------------------------

// 1 when the device answered its job-account-system inquiry with a text containing "OFF".
SUITE_API BOOL Devora_PinIDSettingIsEnable(const char* port, int32_t timeoutMs, int32_t retry,
                                           int32_t intervalMs);
// Reads every account with its permissions as the PIN device list text (read shape as above).
SUITE_API BOOL Devora_GetPinItem(const char* port, DataReceiveProc callback, char* buffer,
                                 int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,
                                 int32_t retry, int32_t intervalMs);
// Sends the deletions, registrations and permission changes of the records in jobs of at most
// 100 commands; 1 when every job was answered without a failure word.
SUITE_API BOOL Devora_SetPinItem(const char* port, const PIN_ITEM_RECORD* records, int32_t count,
                                 int32_t timeoutMs, int32_t retry, int32_t intervalMs);

// ---- Password, colour, density, status ---------------------------------------------------------

// 1 when the device accepted the administrator password.
SUITE_API BOOL Devora_PasswordCertification(const char* port, const char* password,
                                            int32_t timeoutMs, int32_t retry, int32_t intervalMs);
// Changes the password; 1 when the new one was certified within five tries, a second apart.
SUITE_API BOOL Devora_SetPassword(const char* port, const char* currentPassword,
                                  const char* newPassword, int32_t timeoutMs, int32_t retry,
                                  int32_t intervalMs);
// Reads the administrator password into buffer (cut at its first CR).
SUITE_API BOOL Devora_GetPassword(const char* port, char* buffer, int32_t bufferSize,
                                  int32_t timeoutMs, int32_t retry, int32_t intervalMs);
// Reads hue and saturation (the hue's sign turned to the suite's sense). With a callback: the raw
// answers go to the callback and value is set to "0", "0".
SUITE_API BOOL Devora_GetColorAdjustValue(const char* port, DataReceiveProc callback,
                                          COLOR_ADJUST_VALUE* value, int32_t timeoutMs,
                                          int32_t retry, int32_t intervalMs);
// Sets hue (sign turned to the device's sense) and saturation; 1 when the job was written.
SUITE_API BOOL Devora_SetColorAdjustValue(const char* port, DEVORA_VALUE_TEXT hue,
                                          DEVORA_VALUE_TEXT saturation, int32_t timeoutMs,
                                          int32_t retry, int32_t intervalMs);
// Reads the 28 density adjustment values; 1 when all 28 were read. With a callback the raw answer
// goes to the callback and params is not touched.
SUITE_API BOOL Devora_GetScannerDensityAdjustParams(const char* port, DataReceiveProc callback,
                                                    SCANNER_DENSITY_PARAMS* params,
                                                    int32_t timeoutMs, int32_t retry,
                                                    int32_t intervalMs);
// Sets the 28 density adjustment values; 1 when the job was written.
SUITE_API BOOL Devora_SetScannerDensityAdjustParams(const char* port, SCANNER_DENSITY_PARAMS params,
                                                    int32_t timeoutMs, int32_t retry,
                                                    int32_t intervalMs);
// Downloads a copy-density table; the device's answer (at most 255 characters) goes into answer.
// Waits up to six read attempts, ten seconds apart, without writing the data twice.
SUITE_API BOOL Devora_SetScannerDensityAdjustData(const char* port, const void* data,
                                                  int32_t dataLength, char* answer,
                                                  int32_t answerSize, int32_t timeoutMs,
                                                  int32_t unused1, int32_t unused2);
// Reads the port's status byte; *ready = 1 when its bit 4 (0x10) is set, else 0.
SUITE_API BOOL Devora_GetDeviceStatus(const char* port, int32_t* ready, int32_t unused1,
                                      int32_t unused2, int32_t unused3);

// ---- Discovery ---------------------------------------------------------------------------------

// Starts a discovery through the library of Brisolt.ini [ComDevAcc] PrinterSupportDLL. flags
// (0x01 USB, 0x02 parallel, 0x10 IP) and targets (NUL-separated addresses ending in an empty one)
// pass through; after *durationMs the host timer (devora/host-timer.h) stops the discovery and
// the callback gets (NULL, 0). 0 while a discovery or a worker runs.
SUITE_API BOOL Devora_StartPrinterDiscovery(DWORD flags, DiscoveryResultProc callback,
                                            const char* targets, DWORD unused,
                                            const int32_t* durationMs);
// Ends the discovery: waits (boundedly, running the host's queued work meanwhile) for the
// discovery library's thread and unbinds the library. 1 when it ended; 0 when none was bound,
// a worker runs, or it has not ended yet (a later stop or start finishes the cleanup).
SUITE_API BOOL Devora_StopPrinterDiscovery(void);
// 1 while a discovery runs or has not finished ending.
SUITE_API BOOL Devora_PrinterIsDiscovering(void);

// ---- Workers -----------------------------------------------------------------------------------

// 1 while a worker of either kind runs in the process: from the start of an asynchronous call
// until its worker has ended, which is after its callback returned. The other exports refuse
// calls only until the worker calls back.
SUITE_API BOOL Devora_WorkerIsRunning(void);

// ---- Entry-point types, for callers that bind the exports by name ------------------------------

typedef BOOL (*PFN_Devora_DataSendReceive)(const char*, const char*, int32_t, BOOL, DataReceiveProc,
                                           char*, UINT, UINT*, int32_t, int32_t, int32_t, BOOL);
typedef BOOL (*PFN_Devora_OpenDevice)(const char*, const char*);
typedef BOOL (*PFN_Devora_CloseDevice)(void);
typedef BOOL (*PFN_Devora_ReadList)(const char*, DataReceiveProc, char*, int32_t, int32_t*, int32_t,
                                    int32_t, int32_t);
typedef BOOL (*PFN_Devora_SetGroups)(const char*, const RESOURCE_GROUP_RECORD*, int32_t, int32_t,
                                     int32_t, int32_t);
typedef BOOL (*PFN_Devora_SetItems)(const char*, const RESOURCE_ITEM_RECORD*, int32_t, int32_t,
                                    int32_t, int32_t);
typedef BOOL (*PFN_Devora_SetProfileItem)(const char*, const SERVER_PROFILE_RECORD*, int32_t,
                                          int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_SetProfileItemVer2)(const char*, const SERVER_PROFILE_RECORD_VER2*,
                                              int32_t, int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_PinIDSettingIsEnable)(const char*, int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_SetPinItem)(const char*, const PIN_ITEM_RECORD*, int32_t, int32_t,
                                      int32_t, int32_t);
typedef BOOL (*PFN_Devora_PasswordCertification)(const char*, const char*, int32_t, int32_t,
                                                 int32_t);
typedef BOOL (*PFN_Devora_SetPassword)(const char*, const char*, const char*, int32_t, int32_t,
                                       int32_t);
typedef BOOL (*PFN_Devora_GetPassword)(const char*, char*, int32_t, int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_GetColorAdjustValue)(const char*, DataReceiveProc, COLOR_ADJUST_VALUE*,
                                               int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_SetColorAdjustValue)(const char*, DEVORA_VALUE_TEXT, DEVORA_VALUE_TEXT,
                                               int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_GetScannerDensityAdjustParams)(const char*, DataReceiveProc,
                                                         SCANNER_DENSITY_PARAMS*, int32_t, int32_t,
                                                         int32_t);
typedef BOOL (*PFN_Devora_SetScannerDensityAdjustParams)(const char*, SCANNER_DENSITY_PARAMS,
                                                         int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_SetScannerDensityAdjustData)(const char*, const void*, int32_t, char*,
                                                       int32_t, int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_GetDeviceStatus)(const char*, int32_t*, int32_t, int32_t, int32_t);
typedef BOOL (*PFN_Devora_StartPrinterDiscovery)(DWORD, DiscoveryResultProc, const char*, DWORD,
                                                 const int32_t*);
typedef BOOL (*PFN_Devora_StopPrinterDiscovery)(void);
typedef BOOL (*PFN_Devora_PrinterIsDiscovering)(void);
typedef BOOL (*PFN_Devora_WorkerIsRunning)(void);

#ifdef __cplusplus
}
#endif
