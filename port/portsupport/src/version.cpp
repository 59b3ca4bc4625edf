// Module version texts.
#include "internal.h"
#include "portsupport/common.h"
#include "portsupport/global-memory.h"

namespace {

// Refuses every version query with an error code and frees the texts of a version block by walking
// them as one array that starts at comments, which needs those pointer fields to lie side by side.
char** versionTexts(MODULE_VERSION_INFORMATION* info) {
    return &info->comments;
}
constexpr int kVersionTextCount = 12;

} // namespace

// Modules here carry no version resource, so there are never texts to return.
SUITE_API BOOL GetModuleVersionInformation(HMODULE /*module*/, const char* /*file*/,
                                           MODULE_VERSION_INFORMATION* info) {
    if (!info || info->size != MODULE_VERSION_INFORMATION_SIZE) {
        platform::os::setLastError(platform::os::kErrorInvalidPrinterName);
        return FALSE;
    }
    platform::os::setLastError(portsupport::detail::kErrorResourceTypeNotFound);
    return FALSE;
}

SUITE_API BOOL FreeModuleVersionInformation(MODULE_VERSION_INFORMATION* info) {
    if (!info) {
        platform::os::setLastError(platform::os::kErrorInvalidPrinterName);
        return FALSE;
    }
    char** texts = versionTexts(info);
    // Null entries are skipped, so a zeroed block succeeds; the freed pointers stay in the block
    // as they were.
    for (int i = 0; i < kVersionTextCount; ++i)
        if (texts[i])
            portsupport::gmem::globalFree(texts[i]);
    return TRUE;
}
