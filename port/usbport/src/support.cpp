// usbport's binding of portsupport.
#include "support.h"

#include "platform/os/lasterror.h"
#include "portsupport/binding.h"
#include "portsupport/portsupport.h"

namespace usbport {
namespace {

// Hands out two portsupport entry points as a function table and forwards the settings path to the
// same library binding. The binding is built on first use and shared by both paths; a test table,
// once installed, answers in its place.
portsupport::Binding& binding() {
    static portsupport::Binding b({"SetDevIniFileName", "DeviceTypeCheck"});
    return b;
}

SupportApi g_bound{};
const SupportApi* g_testing = nullptr;

} // namespace

const SupportApi* boundSupport(uint32_t* error) {
    if (g_testing)
        return g_testing;
    if (!binding().ensureBound()) {
        *error = platform::os::lastError();
        return nullptr;
    }
    // Both slots are filled again on each successful call, in the one static table callers share.
    g_bound.SetDevIniFileName = binding().get<PFN_SetDevIniFileName>("SetDevIniFileName");
    g_bound.DeviceTypeCheck = binding().get<PFN_DeviceTypeCheck>("DeviceTypeCheck");
    return &g_bound;
}

uint32_t setSettingsPath(const char* path) {
    if (g_testing)
        return g_testing->SetDevIniFileName(path) ? 0 : 1157;
    return binding().setPath(path);
}

void installSupportForTesting(const SupportApi* api) {
    g_testing = api;
}

} // namespace usbport
