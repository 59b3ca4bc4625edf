// spoolport's binding of portsupport: SetDevIniFileName, GetPrinterInfo5 and DeviceTypeCheck,
// all three required.
#include "support.h"

#include "platform/os/lasterror.h"
#include "portsupport/binding.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"

namespace spoolport {
namespace {

// Built on first use. The names listed here must match those bindSupport asks for.
portsupport::Binding& binding() {
    static portsupport::Binding b({"SetDevIniFileName", "GetPrinterInfo5", "DeviceTypeCheck"});
    return b;
}

SupportApi g_bound{};
const SupportApi* g_testing = nullptr;

} // namespace

// openDevice calls this before it uses support(), since this is where g_bound gets its function
// pointers. An installed test table counts as bound.
uint32_t bindSupport() {
    if (g_testing)
        return 0;
    if (!binding().ensureBound())
        return platform::os::lastError();
    g_bound.SetDevIniFileName = binding().get<PFN_SetDevIniFileName>("SetDevIniFileName");
    g_bound.GetPrinterInfo5 = binding().get<PFN_GetPrinterInfo>("GetPrinterInfo5");
    g_bound.DeviceTypeCheck = binding().get<PFN_DeviceTypeCheck>("DeviceTypeCheck");
    return 0;
}

const SupportApi* support() {
    if (g_testing)
        return g_testing;
    return binding().bound() ? &g_bound : nullptr;
}

uint32_t setSettingsPath(const char* path) {
    if (g_testing) {
        g_testing->SetDevIniFileName(path);
        return 0;
    }
    return binding().setPath(path);
}

// Nothing is returned when the library is unbound or has no record for the printer; openDevice
// then keeps the defaults in StdDevice.
std::optional<PrinterTimeouts> printerTimeouts(const char* printer) {
    const SupportApi* api = support();
    if (!api)
        return std::nullopt;
    HANDLE info = api->GetPrinterInfo5(printer);
    if (!info)
        return std::nullopt;
    std::optional<PrinterTimeouts> result;
    {
        portsupport::gmem::Locked<PORT_PRINTER_INFO_5> record(info);
        // The block must be large enough for the whole record before its fields are read.
        if (record && portsupport::gmem::globalSize(info) >= sizeof(PORT_PRINTER_INFO_5))
            result =
                PrinterTimeouts{record->deviceNotSelectedTimeout, record->transmissionRetryTimeout};
    }
    // The inner scope has ended the lock by now, and the block is freed whether or not it was
    // usable.
    portsupport::gmem::globalFree(info);
    return result;
}

// Only the pointer is kept, so the table must outlive its use.
void installSupportForTesting(const SupportApi* api) {
    g_testing = api;
}

} // namespace spoolport
