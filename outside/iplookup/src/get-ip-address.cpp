// The IP look-up plug-in (DAZIREDO.DLL beside the programs, VIZUDADE.DLL in the printer
// driver's folder): GetIPAddress tells the address a printer queue prints to, taken from the
// queue's device URI.
#include "platform/os/export-guard.h"
#include "platform/os/export.h"
#include "platform/os/wintypes.h"
#include "platform/spooler/spooler.h"

// Writes the queue's dotted IPv4 address into out (outSize bytes). 1 when found, 0 otherwise
// (an unknown queue, a device that is not a network address, or an output too small).
SUITE_API BOOL GetIPAddress(const char* printerName, char* out, DWORD outSize) {
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        return platform::spooler::copyPrinterAddress(printerName, out, outSize) ? 1 : 0;
    });
}
