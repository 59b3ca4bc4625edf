// The portsupport binding, its path setter, and the libraries loaded through its settings.
#include <cstdio>

#include "finder.h"
#include "platform/os/export-guard.h"
#include "platform/os/log.h"
#include "portsupport/portsupport.h"

namespace devfinder {

// The binding is a function-local static, built once on first use even when threads race, so the
// exports and the discovery thread share one binding and one path.
portsupport::Binding& supportBinding() {
    static portsupport::Binding binding({"SetDevIniFileName", "ExistCheckApplicationModule",
                                         "GetSelectInformation", "DeviceTypeCheck"});
    return binding;
}

platform::os::Module loadNamedLibrary(DWORD code, const char* defaultName) {
    auto& b = supportBinding();
    auto select = b.get<PFN_GetSelectInformation>("GetSelectInformation");
    auto exists = b.get<PFN_ExistCheckApplicationModule>("ExistCheckApplicationModule");
    if (!select || !exists)
        return {};
    char name[PORTSUPPORT_PATH_SIZE] = {};
    // When the settings name no library for the code, the default name is copied in, cut to the
    // buffer size and always terminated.
    if (!select(code, name, sizeof name))
        std::snprintf(name, sizeof name, "%s", defaultName);
    char path[PORTSUPPORT_PATH_SIZE] = {};
    // A library that is not found ends quietly with an empty Module; one that is found but fails
    // to load is also logged.
    if (!exists(name, path))
        return {};
    platform::os::Module module(name);
    if (!module)
        platform::os::logMessage(platform::os::LogLevel::Warning, "devfinder",
                                 std::string(name) +
                                     " does not load: " + platform::os::moduleLoadError());
    return module;
}

} // namespace devfinder

SUITE_API BOOL PRSUP_SetDevIniFileName(const char* path) {
    // setPath reports success as 0, which is turned round here into the BOOL 1.
    return platform::os::guarded<BOOL>(
        0, [&]() -> BOOL { return devfinder::supportBinding().setPath(path) == 0 ? 1 : 0; });
}
