// Printer-queue lookup through the spooler layer.
#include "printer.h"

#include "platform/os/lasterror.h"
#include "platform/spooler/spooler.h"

namespace lmshare {

uint32_t portOfPrinter(const char* printer, std::string& port) {
    if (printer == nullptr || *printer == '\0') {
        return platform::os::kErrorInvalidParameter;
    }
    const std::optional<platform::spooler::PrinterQueue> queue =
        platform::spooler::findPrinterQueue(printer);
    if (!queue) {
        // A failed lookup must not return 0, which callers read as success, so a missing last
        // error becomes the invalid-name error. The caller's port string is left unchanged on
        // failure.
        const uint32_t error = platform::os::lastError();
        return error != 0 ? error : platform::spooler::kErrorInvalidPrinterName;
    }
    port = queue->portName;
    return 0;
}

} // namespace lmshare
