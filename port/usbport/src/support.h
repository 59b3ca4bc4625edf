// The part of portsupport that usbport uses: SetDevIniFileName and DeviceTypeCheck, bound
// through the support-library binding. Tests install a table of their own.
#pragma once

#include <cstdint>

#include "platform/os/wintypes.h"

namespace usbport {

struct SupportApi {
    BOOL (*SetDevIniFileName)(const char* path);
    BOOL (*DeviceTypeCheck)(const char* printer, const char* port, DWORD* type, DWORD* subtype);
};

// Binds portsupport when unbound; the bound table, or null with *error 1157 or 1154.
const SupportApi* boundSupport(uint32_t* error);
// USB_SetDevIniFileName: 0 when bound afterwards.
uint32_t setSettingsPath(const char* path);
void installSupportForTesting(const SupportApi* api);

} // namespace usbport
