// The system version test and module version texts.
#include "internal.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"

namespace {

// The system counts as the NT family, version 10.0 without a service pack.
constexpr DWORD kNtMajor = 10;
constexpr DWORD kNtMinor = 0;
constexpr DWORD kNtServicePack = 0;

char** versionTexts(MODULE_VERSION_INFORMATION* info) {
    return &info->comments;
}
constexpr int kVersionTextCount = 12;

} // namespace

using namespace portsupport::detail;

SUITE_API BOOL bIsWindowsVersionOK(DWORD /*major9x*/, DWORD /*minor9x*/, DWORD majorNt,
                                   DWORD minorNt, DWORD servicePackNt) {
    if (majorNt == 0 && minorNt == 0)
        return FALSE;
    if (kNtMajor != majorNt)
        return kNtMajor > majorNt;
    if (kNtMinor != minorNt)
        return kNtMinor > minorNt;
    return kNtServicePack >= servicePackNt;
}

// Modules here carry no version resource, so there are never texts to return.
SUITE_API BOOL GetModuleVersionInformation(HMODULE /*module*/, const char* /*file*/,
                                           MODULE_VERSION_INFORMATION* info) {
    if (!info || info->size != MODULE_VERSION_INFORMATION_SIZE) {
        platform::os::setLastError(platform::os::kErrorInvalidPrinterName);
        return FALSE;
    }
    platform::os::setLastError(kErrorResourceTypeNotFound);
    return FALSE;
}

SUITE_API BOOL FreeModuleVersionInformation(MODULE_VERSION_INFORMATION* info) {
    if (!info) {
        platform::os::setLastError(platform::os::kErrorInvalidPrinterName);
        return FALSE;
    }
    char** texts = versionTexts(info);
    for (int i = 0; i < kVersionTextCount; ++i)
        if (texts[i])
            portsupport::gmem::globalFree(texts[i]);
    return TRUE;
}
