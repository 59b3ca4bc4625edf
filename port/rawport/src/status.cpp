// The device identifier and the status byte, read over SNMP.
#include <strings.h>

#include <cstring>

#include "platform/os/lasterror.h"
#include "rawport/rawport.h"
#include "session.h"

namespace rawport {
namespace {

constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.11.2.3.9.1.1.7.0";
// The ready-state object under the device maker's private-enterprise arc.
constexpr const char* kReadySuffix = ".1.1.1.1.2.30.0";
constexpr std::size_t kReadyValueLimit = 40;
constexpr DWORD kErrorNotFound = 1168;

} // namespace
} // namespace rawport

using namespace rawport;

SUITE_API DWORD P9100_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                  DWORD /*timeoutMs*/) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        if (DWORD error = s.networkError())
            return error;
        if (!buffer || size == 0 || !length)
            return platform::os::kErrorInvalidParameter;
        std::memset(buffer, 0, size);
        *length = 0;
        DWORD error = 0;
        auto value = snmpGet(s, kDeviceIdOid, error);
        if (!value || value->empty() || value->size() >= size)
            return kErrorDeviceNotConnected;
        std::memcpy(buffer, value->data(), value->size());
        *length = static_cast<DWORD>(value->size());
        return 0;
    });
}

namespace rawport {

// The status byte: 0x48 when the device reports itself not ready ("FALSE"), else 0xD8. A read
// that yields no ready state is an error, never a success with an unset byte.
DWORD readStatus(HANDLE handle, BYTE* status) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        if (DWORD error = s.networkError())
            return error;
        if (!status)
            return platform::os::kErrorInvalidParameter;
        DWORD error = 0;
        auto value = snmpGet(s, portsupport::enterpriseArc(supportBinding()) + kReadySuffix, error);
        if (!value || value->empty() || value->size() >= kReadyValueLimit)
            return error ? error : kErrorNotFound;
        *status = strcasecmp(value->c_str(), "FALSE") == 0 ? 0x48 : 0xD8;
        return 0;
    });
}

} // namespace rawport
