// A shared-information library for the binder's tests: it opens any port not starting with "!",
// holds no block, and lacks the status, monitor and password entries, as an older library might.
#include "lmshare/lmshare.h"

namespace {
int g_share = 0;
}

SUITE_API BOOL GetShareInformation(const char* printerName, LMSHARE_HANDLE* handle) {
    return GetShareInformationEx(printerName, handle);
}

SUITE_API BOOL GetShareInformationEx(const char* portName, LMSHARE_HANDLE* handle) {
    if (portName == nullptr || *portName == '\0' || *portName == '!' || handle == nullptr) {
        return 0;
    }
    *handle = &g_share;
    return 1;
}

SUITE_API BOOL FreeShareInformation(LMSHARE_HANDLE) {
    return 1;
}

SUITE_API BOOL AP_ApplicationStatusOn(LMSHARE_HANDLE, DWORD, DWORD) {
    return 1;
}

SUITE_API BOOL AP_ApplicationStatusOff(LMSHARE_HANDLE, DWORD, DWORD) {
    return 1;
}
