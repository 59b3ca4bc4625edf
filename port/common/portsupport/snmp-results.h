// The Win32 codes the port libraries report for the SNMP client's answers, shared by every
// library that talks to a device through the client (rawport, snmpport).
#pragma once

#include <cstdint>

#include "platform/os/wintypes.h"

namespace portsupport {

inline constexpr DWORD kErrorSnmpNoSuchName = 1343; // the device has no such object
inline constexpr DWORD kErrorSnmpWrongType = 1804;  // a set with a value of the wrong type
inline constexpr DWORD kErrorSnmpGeneral = 1;       // any other failure of the exchange
inline constexpr DWORD kErrorSnmpBadAddress = 54;   // the client refused the address

// The code for a reply's SNMP error-status (0 for noError).
DWORD errorOfSnmpStatus(int32_t status);

// The code for a post answer of the client that means the message was not posted.
DWORD errorOfSnmpPost(int32_t answer);

} // namespace portsupport
