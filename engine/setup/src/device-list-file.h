// The device-list file "DiscoveryPrinterInfo.txt" the setup engine leaves for the device
// manager: the listed printers other than the chosen one, one "model=address" line each (CR LF),
// in the per-user runtime folder. The device manager's engines read it and delete it when they
// end.
#pragma once

#include <filesystem>
#include <string>

#include "printer-list.h"

namespace setup {

inline constexpr const char* kDeviceListFileName = "DiscoveryPrinterInfo.txt";
// The longest text the file holds.
inline constexpr size_t kDeviceListTextMax = 16383;

// The file's text: a line per printer other than the one at skipIndex, in list order; printers
// whose model or address is empty, or cannot stand in a command line, are left out, and so is a
// line that would make the text longer than the maximum (later lines that fit are kept).
std::string deviceListText(const PrinterList& list, int skipIndex);

// Writes the file for the printer chosen at skipIndex: with fewer than two printers, or an empty
// text, no file is written and one left from before is removed. The file is created anew with
// mode 0600 without following a link that stands in its place. False when it could not be
// written (or a stale one not removed).
bool writeDeviceListFile(const PrinterList& list, int skipIndex);

// The file's path in the runtime folder (empty when the folder is not usable).
std::filesystem::path deviceListFilePath();

} // namespace setup
