// System services in one call each: the system version and the user's rights, the display, the
// user's language, host name and address, times, folders, file and folder dialogs, help and the
// browser. Dialogs, help and the browser go through the UI services the host program installed.
#pragma once

#include "tools/types.h"

// OSVER_CODE: top byte the platform family, next byte the version, low byte the release.
#define OSVER_UNKNOWN 0
#define OSVER_WIN32S 0x01010000
#define OSVER_WIN9X 0x02000000
#define OSVER_WIN95 0x02020001
#define OSVER_WIN95_OSR2 0x02020003
#define OSVER_WIN95_OSR21 0x02020004
#define OSVER_WIN98 0x02030005
#define OSVER_WIN98_SE 0x02030006
#define OSVER_WINME 0x02030007
#define OSVER_NT 0x03000000
#define OSVER_NT3 0x03040000
#define OSVER_NT4 0x03050000
#define OSVER_NT4_SP1 0x03050008
#define OSVER_NT4_SP2 0x03050009
#define OSVER_NT4_SP3 0x0305000A
#define OSVER_NT4_SP4 0x0305000B
#define OSVER_NT4_SP5 0x0305000C
#define OSVER_NT4_SP6 0x0305000D
#define OSVER_WIN2000 0x03060000
#define OSVER_WINXP 0x03070000

// USER_GROUP
#define USER_GROUP_ADMINS 544
#define USER_GROUP_USERS 545
#define USER_GROUP_NOT_NT (-1)

// Drive types of GetDriveTypeEx.
#ifndef DRIVE_UNKNOWN
#define DRIVE_UNKNOWN 0
#endif
#ifndef DRIVE_NO_ROOT_DIR
#define DRIVE_NO_ROOT_DIR 1
#endif
#ifndef DRIVE_REMOVABLE
#define DRIVE_REMOVABLE 2
#endif
#ifndef DRIVE_FIXED
#define DRIVE_FIXED 3
#endif
#ifndef DRIVE_REMOTE
#define DRIVE_REMOTE 4
#endif
#ifndef DRIVE_CDROM
#define DRIVE_CDROM 5
#endif
#ifndef DRIVE_RAMDISK
#define DRIVE_RAMDISK 6
#endif

// Commands of DisplayHtmlHelp.
#ifndef HH_DISPLAY_TOPIC
#define HH_DISPLAY_TOPIC 0x0000
#endif
#ifndef HH_DISPLAY_TOC
#define HH_DISPLAY_TOC 0x0001
#endif
#ifndef HH_DISPLAY_INDEX
#define HH_DISPLAY_INDEX 0x0002
#endif
#ifndef HH_HELP_CONTEXT
#define HH_HELP_CONTEXT 0x000F
#endif

// Results of the dialogs.
#define DIALOG_CANCELLED 2

// The system version: always the NT family, build not listed (OSVER_NT).
SUITE_API int GetOSVer(void);
// USER_GROUP_ADMINS when the user counts as an administrator of printers, else USER_GROUP_USERS.
SUITE_API int GetCurrentUserGroup(void);

// The size in pixels of the current display mode of the first connected display; 0 (and
// GetDisplaySize 0) when it cannot be told.
SUITE_API int GetDisplayWidth(void);
SUITE_API int GetDisplayHeight(void);
SUITE_API BOOL GetDisplaySize(int* width, int* height);

// 1 when the user's language is Japanese; LanguageIs2Byte also for Chinese and Korean.
SUITE_API BOOL LanguageIsJapanese(void);
SUITE_API BOOL LanguageIs2Byte(void);

// The host name into out (zero-filled). 1 when it fitted.
SUITE_API BOOL GetHostNameEx(char* out, DWORD outSize);
// The computer name (the host name up to its first ".") into out, zero-filled over *size bytes.
// 1 with *size set to its length; 0 with *size set to the size needed when it does not fit.
SUITE_API BOOL GetComputerNameExEx(char* out, DWORD* size);
// The dotted text of the first IPv4 address of the host name. 0 when it does not resolve.
SUITE_API BOOL GetIPAddress(char* out, DWORD outSize);

// The local time (nothing for NULL).
SUITE_API void LocalTimeGet(SYSTEMTIME* out);
// Conversions between FILETIME and SYSTEMTIME (both UTC); 0 for NULL or values out of range.
SUITE_API BOOL CalculateFileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out);
SUITE_API BOOL CalculateSystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* out);
// a - b in seconds, minutes and hours.
SUITE_API double CalculateSubstructOfFILETIMEToSecond(FILETIME a, FILETIME b);
SUITE_API double CalculateSubstructOfFILETIMEToMinute(FILETIME a, FILETIME b);
SUITE_API double CalculateSubstructOfFILETIMEToHour(FILETIME a, FILETIME b);

// The DRIVE_* kind of the file system that holds rootPath; 0 for NULL.
SUITE_API UINT GetDriveTypeEx(const char* rootPath);
// The folder of the system's shared libraries into out. Its length; the size needed (with the
// NUL) when out is too small; 0 for NULL or 0.
SUITE_API UINT GetSystemDirectoryEx(char* out, UINT outSize);
// Creates parent/name (at most 247 characters). 1 when created or already there.
SUITE_API BOOL CreateFolder(const char* parentPath, const char* name);

// Opens an http(s) address or a local HTML file in the desktop's browser; anything else (a
// program, a script, another scheme) is refused.
SUITE_API void ExecuteDefaultBrowser(const char* fileOrAddress);
// Opens a help page: its contents for contextId -1, else at the context ("#<id>"). 1 opened.
SUITE_API BOOL DisplayWinHelp(HWND window, const char* helpFile, int contextId);
// Opens a help page for an HTML Help command (HH_HELP_CONTEXT: data is the context id;
// HH_DISPLAY_TOPIC: data is NULL or a topic text appended as "#topic"). A non-NULL value when
// the page was opened.
SUITE_API HWND DisplayHtmlHelp(HWND window, const char* file, UINT command, UINT_PTR data);

// File dialogs. filter holds description and pattern pairs separated by "|". The chosen path
// goes to fileOut (it must fit in fileOutSize); the result is 1, or DIALOG_CANCELLED when the
// user cancelled, the path did not fit, owner is (HWND)-1 or fileOut is NULL.
SUITE_API int DisplayFileOpenDialog(HWND owner, const char* defaultExtension,
                                    const char* initialFile, DWORD flags, const char* filter,
                                    char* fileOut, DWORD fileOutSize);
SUITE_API int DisplayFileSaveDialog(HWND owner, const char* defaultExtension,
                                    const char* initialFile, DWORD flags, const char* filter,
                                    char* fileOut, DWORD fileOutSize);
// As above with a dialog title, an initial folder and the chosen file's name (without its
// folder) copied to fileTitleOut when it fits.
SUITE_API int DisplayFileOpenDialogEx(HWND owner, const char* filter, const char* initialFile,
                                      char* fileOut, DWORD fileOutSize, char* fileTitleOut,
                                      DWORD fileTitleOutSize, const char* title,
                                      const char* initialDirectory, DWORD flags,
                                      const char* defaultExtension);
SUITE_API int DisplayFileSaveDialogEx(HWND owner, const char* filter, const char* initialFile,
                                      char* fileOut, DWORD fileOutSize, char* fileTitleOut,
                                      DWORD fileTitleOutSize, const char* title,
                                      const char* initialDirectory, DWORD flags,
                                      const char* defaultExtension);

// The folder dialog: the chosen folder's path into pathOut (260 bytes) and its name into
// displayNameOut (260 bytes, when given). 1 chosen, DIALOG_CANCELLED cancelled or failed.
// rootIdList, flags, callback, callbackParam and image are accepted and not used.
SUITE_API int DisplayFolderDialogAndGetOpenFolderName(HWND owner, const void* rootIdList,
                                                      char* displayNameOut, const char* title,
                                                      UINT flags, BFFCALLBACK callback,
                                                      intptr_t callbackParam, int image,
                                                      char* pathOut, int reserved);
// The folder dialog for file-system folders (one function, two names).
SUITE_API int GetFolderName(HWND owner, const void* rootIdList, char* displayNameOut,
                            const char* title, int image, char* pathOut, int reserved);
SUITE_API int GetFolderNameEx(HWND owner, const void* rootIdList, char* displayNameOut,
                              const char* title, int image, char* pathOut, int reserved);
