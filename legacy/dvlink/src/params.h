// The printer driver's data (PrinterDriverData values) the kinds read: the transfer parameters
// and single values.
#pragma once

#include <optional>
#include <string>

#include "dvlink/dvlink.h"

namespace dvlink {

// A 4-byte value of the printer's driver data (its registry type not checked); nothing for an
// empty printer name or a missing value.
std::optional<DWORD> driverValue(const std::string& printer, const char* name);
// A text value of at most maxBytes bytes (its NUL included); nothing when missing or longer.
std::optional<std::string> driverText(const std::string& printer, const char* name,
                                      std::size_t maxBytes);

// The transfer parameters of a printer: each missing value keeps its default (TransferMode the
// series' default); an empty printer name keeps all defaults. ReceiveBufBlkSize counts 512-byte
// units; TransferModeFlag is OR-ed into TransferMode.
DEVIO_TRANSFER_PARAMS readTransferParams(const std::string& printer);

} // namespace dvlink
