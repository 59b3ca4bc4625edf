// SNMP get requests of the TCP 9100 kind through the port stack's request engine. The outside
// SNMP client is loaded for each request and asked at the device's address.
#include "platform/os/lasterror.h"
#include "portsupport/snmp-request.h"
#include "session.h"

namespace rawport {

std::optional<std::string> snmpGet(const Session& s, const std::string& oid, DWORD& error) {
    namespace snmp = portsupport::snmp;
    error = 0;
    snmp::Client client;
    if (!client.open(supportBinding(), s.printer)) {
        error = platform::os::lastError() ? platform::os::lastError()
                                          : static_cast<DWORD>(platform::os::kErrorDllNotFound);
        return std::nullopt;
    }
    const snmp::Reply reply =
        snmp::request(client, s.host, SNMP_PDU_GET, oid.c_str(), SNMP_TYPE_NULL, nullptr, 0,
                      [&s] { return s.networkError(); });
    client.close();
    if ((error = reply.result) != 0)
        return std::nullopt;
    const snmp::VarBinding* b = reply.find(oid.c_str());
    if (!b || snmp::isException(b->type) || b->value.empty())
        return std::nullopt;
    return b->value;
}

} // namespace rawport
