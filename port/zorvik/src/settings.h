// The connection time-outs, from Zorvik.ini [Connection] in the suite folder.
#pragma once

#include <cstdint>

namespace zorvik {

struct Timeouts {
    uint32_t connectMs; // ConnectTimeOut: longest wait for a connect
    uint32_t sendMs;    // SendTimeOut: longest wait for the device to take sent data
};

// Read afresh at each call; a missing file or key keeps the default, 0 or a value above an
// hour is taken as the default too.
Timeouts readTimeouts();

} // namespace zorvik
