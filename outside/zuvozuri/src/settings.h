// The client's settings, from zuvozuri.ini [SNMP] in the suite folder.
#pragma once

#include <cstdint>
#include <string>

namespace zuvozuri {

struct Settings {
    std::string community; // Community, default "public"
    uint16_t port;         // VERIRID_SNMP_PORT, else Port, default 161
    long version;          // net-snmp's version number: Version 1 (default) or 2 for v2c
};

// Read afresh for every request, so a test may point the client at its own agent.
Settings readSettings();

} // namespace zuvozuri
