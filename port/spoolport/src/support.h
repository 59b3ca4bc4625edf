// The part of portsupport that spoolport uses, bound through the support-library binding.
// Tests install a table of their own in place of the library.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/os/wintypes.h"

namespace spoolport {

struct SupportApi {
    BOOL (*SetDevIniFileName)(const char* path);
    HANDLE (*GetPrinterInfo5)(const char* printer);
    BOOL (*DeviceTypeCheck)(const char* printer, const char* port, DWORD* type, DWORD* subtype);
};

// Binds portsupport when unbound: 0, 1157 or 1154.
uint32_t bindSupport();
// The bound functions, or null while unbound.
const SupportApi* support();
// Std_SetDevIniFileName: stores the path, passes it on or binds; 0 when bound afterwards.
uint32_t setSettingsPath(const char* path);

// The printer's spooler time-outs in ms, when its printer information can be read.
struct PrinterTimeouts {
    DWORD deviceNotSelectedMs;
    DWORD transmissionRetryMs;
};
std::optional<PrinterTimeouts> printerTimeouts(const char* printer);

// Replaces the binding by the given table (null: back to the real library). Tests only.
void installSupportForTesting(const SupportApi* api);

} // namespace spoolport
