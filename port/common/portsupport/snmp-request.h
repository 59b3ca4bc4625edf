// The SNMP request engine of the port libraries that ask a device through the outside SNMP
// client (rawport, snmpport): the client found by the settings file and loaded, one request
// posted, and its reply awaited on the caller's thread. Replies arrive on the client's thread; a
// reply for a request that is no longer waited for (timed out, superseded) finds nothing and is
// dropped, so no request's memory is touched after its wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/loader.h"
#include "platform/os/wintypes.h"
#include "portsupport/binding.h"
#include "zuvozuri/zuvozuri.h"

namespace portsupport::snmp {

inline constexpr uint32_t kReplyWaitMs = 15000;
inline constexpr DWORD kErrorNetworkAccessDenied = 65;

// The three time-outs every message hands the client (its roles are the client's).
inline constexpr int32_t kTotalTimeoutMs = 5000;
inline constexpr int32_t kFirstWaitMs = 3000;
inline constexpr int32_t kRetryWaitMs = 1000;

// True when two OID texts name the same object (a leading '.' and case ignored).
bool sameOid(const char* a, const char* b);
// True for the SNMPv2c exception types (no such object or instance, end of the MIB view).
bool isException(int32_t type);

// The outside SNMP client with one open port.
class Client {
public:
    Client() = default;
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Finds the client's file (GetSelectInformation 221 beside the programs, default
    // "ZUVOZURI.DLL"; else, for a printer, 225 in its driver's folder, default "RIVORIRE.DLL"),
    // loads it unless loaded and opens a port. False with the last error set (possibly 0) when
    // it does not open; the library does not stay loaded then. The binding holds
    // GetSelectInformation, ExistCheckApplicationModule and ExistCheckDriverModule.
    bool open(const portsupport::Binding& support, const std::string& printer);
    // Closes the port; the library is unloaded when the client answered the close, and kept
    // (with the last error 0) when it did not. False when no port was open.
    bool close();
    bool isOpen() const { return m_port > 0; }

    // The client's post answer for a message (negative: not posted).
    int32_t post(const SNMP_MESSAGE& message) const;

private:
    platform::os::Module m_module;
    int32_t m_port = 0;
    ZUVOZURI_OPEN_PORT m_openPort = nullptr;
    ZUVOZURI_POST_SNMP_MESSAGE m_post = nullptr;
    ZUVOZURI_CLOSE_PORT m_closePort = nullptr;
};

struct VarBinding {
    std::string oid;
    int32_t type = 0;
    std::string value;
};

struct Reply {
    DWORD result = 0; // 0, or the Win32 code of the failure
    std::vector<VarBinding> bindings;
    // The binding for oid, or the first one when oid is null; null when there is none.
    const VarBinding* find(const char* oid) const;
};

// 0 while the network is usable, else the code to report (CheckNetworkStatus of the caller's
// network record).
using NetworkCheck = std::function<DWORD()>;

// One request of the PDU type with one binding (a set carries type, value and length; a read
// carries SNMP_TYPE_NULL and no value). The network is checked before the post and, once more,
// only when the wait ends without a reply: 65 when it has gone, 1460 for a reply that did not
// come within kReplyWaitMs (or that the client reported missing). A get or set takes only a
// reply that names the requested object; a get-next takes the first reply.
Reply request(const Client& client, const std::string& address, int32_t pdu, const char* oid,
              int32_t type, const void* value, DWORD length, const NetworkCheck& network);

} // namespace portsupport::snmp
