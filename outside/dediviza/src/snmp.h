// SNMP gets on net-snmp's single-session interface: one session per asked address, each request
// kept open for every answer until the session closes (a broadcast gets answers from many
// devices), each answer handed on with the address it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "snmpsettings/snmp-settings.h"
#include "targets.h"

namespace dediviza {

// The objects a search asks for.
extern const char* const kDeviceIdOid;      // the IEEE-1284 device ID
extern const char* const kSysDescrOid;      // the system description
extern const char* const kIfPhysAddressOid; // the first interface's hardware address

struct SnmpAnswer {
    Ipv4 source = 0;       // the address the answer came from
    long errorStatus = 0;  // the agent's error status (0: none)
    bool hasValue = false; // the first binding holds an octet string
    std::string value;     // its bytes (at most kMaxValueBytes)
};

inline constexpr std::size_t kMaxValueBytes = 4096;

class SnmpSession {
public:
    // tag: the caller's mark of the request an answer belongs to.
    using Handler = std::function<void(uint32_t tag, const SnmpAnswer&)>;

    // A session to peer at the settings' port, with broadcasts allowed. Null when it cannot be
    // opened.
    static std::unique_ptr<SnmpSession> open(Ipv4 peer, const snmpsettings::Settings& settings,
                                             Handler handler);
    ~SnmpSession();
    SnmpSession(const SnmpSession&) = delete;
    SnmpSession& operator=(const SnmpSession&) = delete;

    // Sends a get of one object (dotted OID text); false when it could not be sent.
    bool get(const char* oid, uint32_t tag);
    // The socket to wait on, and one read of it once it is readable (answers go to the handler).
    int socket() const;
    void read();

    // A request as net-snmp hands it back with each answer.
    struct Pending {
        SnmpSession* session;
        uint32_t tag;
    };
    void deliver(uint32_t tag, const SnmpAnswer& answer) { m_handler(tag, answer); }

private:
    SnmpSession() = default;
    void* m_session = nullptr;
    Handler m_handler;
    std::list<Pending> m_pending; // stable addresses handed to net-snmp
};

} // namespace dediviza
