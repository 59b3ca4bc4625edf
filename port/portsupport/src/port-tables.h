// The port tables of DeviceTypeCheck: the monitor table (matched against the beginning of a
// port's description) and the port-name table (matched against the beginning of its name), read
// from the settings file or built in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portsupport::detail {

struct PortTableEntry {
    std::string text; // at most 39 characters
    uint32_t type;
    uint32_t subtype;
};

// The tokens of a settings line: separated by blanks, tabs or line ends; double quotes enclose a
// token's blanks; a backslash makes the next character literal. (The status tables of the
// status-table file are tokenised the same way.)
std::vector<std::string> settingsTokens(std::string_view line);

// The value of a port type name ("PORT_USB"), compared without case.
std::optional<uint32_t> portTypeValue(std::string_view name);

// One settings line: text, type name, subtype name; blanks, tabs or line ends between tokens,
// double quotes around a token, a backslash makes the next character literal. Nothing for a
// line that does not parse or names an unknown type.
std::optional<PortTableEntry> parsePortTableLine(std::string_view line);

// A table from the settings file: header section [<header>] Number, lines keyed by keyPattern
// ("MND%03d") in dataSection. Empty when the file gives none.
std::vector<PortTableEntry> readPortTable(const std::string& file, const char* header,
                                          const char* dataSection, const char* keyPattern);

const std::vector<PortTableEntry>& builtInMonitorTable();
const std::vector<PortTableEntry>& builtInPortNameTable();

// The monitor table (settings, else built in) and the port-name table (likewise).
std::vector<PortTableEntry> monitorTable(const std::string& file);
std::vector<PortTableEntry> portNameTable(const std::string& file);

} // namespace portsupport::detail
