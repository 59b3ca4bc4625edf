// A stand-in support library for the binding tests: it offers the functions the TCP 9100 kind
// binds, but not bIsWindowsVersionOK, and records the settings file it was given.
#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace {
char g_settings[260];
}

SUITE_API BOOL SetDevIniFileName(const char* path) {
    unsigned i = 0;
    for (; path && path[i] && i + 1 < sizeof g_settings; ++i)
        g_settings[i] = path[i];
    g_settings[i] = '\0';
    return 1;
}
SUITE_API const char* FakeSupport_Settings() {
    return g_settings;
}
SUITE_API BOOL CheckIPAddress(const char*) {
    return 0;
}
SUITE_API BOOL GetIPAddressFromPrinterName(const char*, char*) {
    return 0;
}
SUITE_API HANDLE GetPrinterInfo5(const char*) {
    return nullptr;
}
SUITE_API BOOL ExistCheckDriverModule(const char*, const char*, char*) {
    return 0;
}
SUITE_API BOOL ExistCheckApplicationModule(const char*, char*) {
    return 0;
}
SUITE_API BOOL GetSelectInformation(DWORD, void*, DWORD) {
    return 0;
}
SUITE_API void* InitialNetwork() {
    return nullptr;
}
SUITE_API void NetworkCleanup(void*) {}
SUITE_API BOOL CheckNetworkStatus(void*) {
    return 1;
}
SUITE_API DWORD RegOpenPort(const char*, DWORD, HANDLE*) {
    return 0;
}
SUITE_API DWORD UnregOpenPort(HANDLE) {
    return 0;
}
SUITE_API BOOL DeviceTypeCheck(const char*, const char*, DWORD*, DWORD*) {
    return 0;
}
