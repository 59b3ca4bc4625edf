// The search's settings, from dediviza.ini [SNMP] in the suite folder.
#pragma once

#include <cstdint>
#include <string>

namespace dediviza {

struct Settings {
    std::string community; // Community, default "public"
    uint16_t port;         // VERIRID_SNMP_PORT, else Port, default 161
    long version;          // net-snmp's version number: Version 1 (default) or 2 for v2c
};

// Read at the start of each search, so a test may point the search at its own agents.
Settings readSettings();

} // namespace dediviza
