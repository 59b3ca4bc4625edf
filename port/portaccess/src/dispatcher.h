// Process-wide state of the dispatcher that the port kinds use: the portsupport binding, the
// kind libraries, the settings path, and the USB status cache.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/wintypes.h"
#include "portsupport/binding.h"

namespace portaccess {

// Win32 codes the dispatcher reports beyond platform/os's names.
inline constexpr DWORD kErrorInvalidDll = 1154;

// The binding of portsupport's SetDevIniFileName, RegOpenPort, UnregOpenPort, DeviceTypeCheck,
// bIsWindowsVersionOK and GetSelectInformation.
portsupport::Binding& supportBinding();

// The settings file the kinds receive with kind code 100: the path set by code 100, or
// "VKDevInf.ini" until then.
std::string kindSettingsPath();

// The kind's library, loaded at the first open of the kind in this process and kept until the
// dispatcher unloads: the name GetSelectInformation gives for selectCode, else defaultName.
// 0 with the module, or 1157.
DWORD loadKindLibrary(DWORD kind, DWORD selectCode, const char* defaultName, HMODULE* module);

// The USB status cache of the process: the last status byte and whether a status read may go to
// the device.
struct UsbStatusCache {
    BYTE status;
    bool deviceMayAnswer;
};
UsbStatusCache usbStatusCache();
void setUsbStatusCache(UsbStatusCache cache);

} // namespace portaccess
