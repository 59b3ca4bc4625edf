// The IP look-up plug-in looked for in the printer driver's folder (VIZUDADE.DLL): GetIPAddress
// tells the address a printer queue prints to, taken from the queue's device URI.
#include "platform/os/export.h"
#include "platform/os/lasterror.h"
#include "platform/os/wintypes.h"
#include "platform/spooler/spooler.h"

// Writes the queue's dotted IPv4 address into out (outSize bytes). 1 when found, 0 otherwise
// (an unknown queue, a device that is not a network address, or an output too small).
SUITE_API BOOL GetIPAddress(const char* printerName, char* out, DWORD outSize) {
    try {
        return platform::spooler::copyPrinterAddress(printerName, out, outSize) ? 1 : 0;
    } catch (...) {
        platform::os::setLastError(platform::os::kErrorNotEnoughMemory);
        return 0;
    }
}
