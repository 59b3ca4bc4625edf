// The IEEE-1284 device ID a printer answers over USB, the parallel port or SNMP: items
// "KEY:value;" such as "MFG:Veririd;CMD:PJL;MDL:Arvel MFP 4200;CLS:PRINTER;SN:A1;", the last
// item's ';' optional. One reader for every module that takes fields from such a text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::devnode {

// The manufacturer text of the suite's own devices.
inline constexpr char kDeviceMaker[] = "Veririd";

// How an item's key is compared with the key names below.
enum class DeviceIdKeys {
    Exact, // as written, capitals and all, with nothing around it ("mdl:" and " MDL:" are no model)
    Lenient, // ignoring case and the blanks (spaces, tabs) before and after the key
};

// The fields the suite reads; a field no item names is empty (nullopt), one whose item has no
// value is "".
struct DeviceIdFields {
    std::optional<std::string> manufacturer; // MFG, MANUFACTURER, MANUFACTURE
    std::optional<std::string> model;        // MDL, MODEL
    std::optional<std::string> description;  // DES, DESCRIPTION
    std::optional<std::string> serial;       // SN, SERN, SERIALNUMBER
};

// Splits id into items at each ';' and an item into key and value at its first ':'; an item
// without ':' is skipped. The first item of each field wins. A value is kept as written, cut to
// valueLimit bytes.
PLATFORM_API DeviceIdFields parseDeviceId(std::string_view id, DeviceIdKeys keys,
                                          std::size_t valueLimit = std::string_view::npos);

} // namespace platform::devnode
