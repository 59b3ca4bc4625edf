// A stand-in support library for the binding tests: it offers the functions the TCP 9100 kind
// and the SNMP access library bind, but not bIsWindowsVersionOK, records the settings file it
// was given and counts the network checks. Addresses are dotted texts; modules are found by name
// in the suite folder; no settings value is set, so callers use their default names.
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/os/export.h"
#include "platform/os/loader.h"
#include "platform/os/wintypes.h"

namespace {
char g_settings[260];
std::atomic<int> g_networkChecks{0};
std::atomic<int> g_checksUp{-1}; // checks still answered "up"; below 0: every one
} // namespace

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
SUITE_API BOOL CheckIPAddress(const char* text) {
    unsigned a, b, c, d;
    char rest;
    return text && std::sscanf(text, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &rest) == 4 && a < 256 &&
           b < 256 && c < 256 && d < 256;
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
SUITE_API BOOL ExistCheckApplicationModule(const char* name, char* path) {
    const auto file = platform::os::resolveModuleName(name ? name : "");
    if (!file || !std::filesystem::exists(*file))
        return 0;
    std::snprintf(path, 260, "%s", file->c_str());
    return 1;
}
SUITE_API BOOL GetSelectInformation(DWORD, void*, DWORD) {
    return 0;
}
SUITE_API void* InitialNetwork() {
    return nullptr;
}
SUITE_API void NetworkCleanup(void*) {}
SUITE_API BOOL CheckNetworkStatus(void*) {
    ++g_networkChecks;
    if (g_checksUp < 0)
        return 1;
    return g_checksUp-- > 0 ? 1 : 0;
}
// The checks counted since the last call.
SUITE_API int FakeSupport_NetworkChecks() {
    return g_networkChecks.exchange(0);
}
// The network is up for the next n checks and gone after them (n below 0: up for good).
SUITE_API void FakeSupport_NetworkUpFor(int n) {
    g_checksUp = n;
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
