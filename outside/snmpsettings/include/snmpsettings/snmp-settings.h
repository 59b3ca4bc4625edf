// The SNMP settings of an outside library, from the [SNMP] section of its settings file in the
// suite folder.
#pragma once

#include <cstdint>
#include <string>

namespace snmpsettings {

struct Settings {
    std::string community; // Community, default "public"
    uint16_t port; // VERIRID_SNMP_PORT, else Port, default 161 (anything but 1..65535: unset)
    long version;  // net-snmp's version number: Version 1 (default) or 2 / 2c for v2c
};

// Read afresh at each call, so a test may point the library at its own agents.
Settings read(const std::string& file);

} // namespace snmpsettings
