// The parallel kind's transfer parameters from the printer's PrinterDriverData values.
#include "parallel.h"
#include "portaccess/devio-helpers.h"

namespace portaccess::parallel {

// On any failure *value stays untouched, so callers preset their default and may ignore the
// result. A value whose size is not exactly 4 bytes counts as unreadable.
bool readDriverValue(const char* printer, const char* name, DWORD* value) {
    if (!printer || !*printer)
        return false;
    DWORD data = 0, size = 0;
    if (GetPrinterRegistryValue(printer, name, 0, &data, sizeof data, &size, 1) != 0)
        return false;
    if (size != sizeof data)
        return false;
    *value = data;
    return true;
}

TransferParams readTransferParams(const char* printer) {
    TransferParams p;
    struct Entry {
        const char* name;
        DWORD* value;
    } entries[] = {
        {"TransferMode", &p.transferMode},
        {"JobTimeOut", &p.jobTimeout},
        {"BusyTimeOut", &p.busyTimeout},
        {"BusyConeectChkTO", &p.busyConnectCheck},
        {"ReceiveBufBlkSize", &p.receiveBlockSize},
        {"UstatusTimeOut", &p.statusTimeout},
        {"GoWaitBlockSize", &p.goWaitBlockSize},
        {"TransferRate", &p.transferRate},
    };
    for (const Entry& e : entries)
        readDriverValue(printer, e.name, e.value);
    // The flag word only adds bits: the default mode 768 (0x300) with a flag of 2 gives 0x302.
    DWORD flag = 0;
    if (readDriverValue(printer, "TransferModeFlag", &flag))
        p.transferMode |= flag;
    return p;
}

// Rates are scaled in percent and raised to at least 200: rate 300 at 50 percent is 150 and
// becomes 200, while rate 1000 gives 500. Only a percentage of 0 returns less than 200.
DWORD adjustedRate(const char* printer, DWORD rate) {
    DWORD adjust = 100;
    if (!readDriverValue(printer, "TransfarSpeedAdjust", &adjust) || adjust > 1000)
        adjust = 100;
    if (adjust == 0)
        return 0;
    // The product needs 64 bits, since a percentage of up to 1000 can push it past 32; the result
    // is then capped at the largest DWORD.
    uint64_t scaled = uint64_t(adjust) * rate / 100;
    return scaled < 200 ? 200 : static_cast<DWORD>(scaled > 0xFFFFFFFFu ? 0xFFFFFFFFu : scaled);
}

} // namespace portaccess::parallel
