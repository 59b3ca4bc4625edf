// Software settings under the company the settings file names ([REGISTRY] COMPANY_NAME, default
// "Veririd").
#include "internal.h"
#include "portsupport/common.h"
#include "portsupport/shared.h"

namespace {

// Asks the settings file on each call, so a later SetDevIniFileName takes effect at once. The
// default applies when the file is unreadable or the entry is missing or empty.
std::string company() {
    return portsupport::detail::selectInformation(SELECT_INFO_COMPANY_NAME)
        .value_or(PORTSUPPORT_DEFAULT_COMPANY);
}

} // namespace

using namespace portsupport::detail;
using namespace portsupport::shared;

SUITE_API BOOL GetSoftwareDataFromRegistory(const char* printer, const char* key1, const char* key2,
                                            const char* valueName, void* data, DWORD* size) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // The temporary string from company() lives until the whole call has returned, so the
        // string_view parameter stays valid throughout.
        return readSoftwareSetting(company(), printer, key1, key2, valueName, data, size);
    });
}

SUITE_API BOOL SetSoftwareDataToRegistory(const char* printer, const char* key1, const char* key2,
                                          const char* valueName, DWORD type, const void* data,
                                          DWORD size) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // The company is found the same way as for reading, so both calls reach the same key while
        // the settings file stays the same.
        return writeSoftwareSetting(company(), printer, key1, key2, valueName, type, data, size);
    });
}
