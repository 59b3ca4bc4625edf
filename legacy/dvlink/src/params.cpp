// Driver-data values through the dispatchers' registry helper.
#include "params.h"

#include "portaccess/devio-helpers.h"
#include "series.h"

namespace dvlink {

std::optional<DWORD> driverValue(const std::string& printer, const char* name) {
    if (printer.empty())
        return std::nullopt;
    DWORD value = 0, size = 0;
    // A nonzero return means the read failed. The size must also be exactly 4, so a shorter value
    // is refused instead of being passed on half filled.
    if (portaccess::GetPrinterRegistryValue(printer.c_str(), name, 0, &value, sizeof value, &size,
                                            1) != 0 ||
        size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::string> driverText(const std::string& printer, const char* name,
                                      std::size_t maxBytes) {
    if (printer.empty())
        return std::nullopt;
    std::string buffer(maxBytes, '\0');
    DWORD size = 0;
    if (portaccess::GetPrinterRegistryValue(printer.c_str(), name, 0, buffer.data(),
                                            static_cast<DWORD>(buffer.size()), &size, 1) != 0)
        return std::nullopt;
    // Cut to the bytes the helper reported. The copy through c_str() then ends at the first NUL,
    // so a stored terminator does not count in the returned string's length.
    buffer.resize(size);
    return std::string(buffer.c_str());
}

DEVIO_TRANSFER_PARAMS readTransferParams(const std::string& printer) {
    // The defaults are already in their final units: 2048 here is bytes, while a stored
    // ReceiveBufBlkSize of 8 becomes 8 * 512 = 4096 in the loop below.
    DEVIO_TRANSFER_PARAMS p{kSeries.defaultTransferMode, 180000, 45000, 30000, 2048, 300, 1, 150};
    struct Value {
        const char* name;
        DWORD* field;
        DWORD unit;
    } values[] = {
        {"TransferMode", &p.transferMode, 1},
        {"JobTimeOut", &p.jobTimeOut, 1},
        {"BusyTimeOut", &p.busyTimeOut, 1},
        {"BusyConeectChkTO", &p.busyConnectCheckTimeOut, 1},
        {"ReceiveBufBlkSize", &p.receiveBufBlkSize, 512},
        {"UstatusTimeOut", &p.ustatusTimeOut, 1},
        {"GoWaitBlockSize", &p.goWaitBlockSize, 1},
        {"TransferRate", &p.transferRate, 1},
    };
    for (const Value& v : values)
        if (auto read = driverValue(printer, v.name))
            *v.field = *read * v.unit;
    // This has to follow the loop, which assigns transferMode outright and would wipe the flag
    // bits. A TransferMode of 2 with a flag of 0x100 gives 0x102.
    if (auto flag = driverValue(printer, "TransferModeFlag"))
        p.transferMode |= *flag;
    return p;
}

} // namespace dvlink
