// One open SNMP handle: its texts, the client it posts to and the reply of its last request. The
// handle block the caller holds names its session by id; sessions live in a registry, so a
// handle that was closed, or never was one, is told apart without touching freed memory.
// Requests go through the port stack's SNMP request engine.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/lasterror.h"
#include "platform/os/wintypes.h"
#include "portsupport/binding.h"
#include "portsupport/snmp-request.h"

namespace snmpport {

inline constexpr DWORD kErrorInvalidFunction = 1;
inline constexpr DWORD kErrorTimeout = 1460;
inline constexpr DWORD kErrorInvalidDll = 1154;

// The ten portsupport functions of the library.
portsupport::Binding& supportBinding();

struct Session {
    std::string address;
    std::string printer; // empty when opened by address
    std::string port;    // the printer's port name, likewise
    PORT_NETWORK_RECORD* network = nullptr;

    // Calls on one handle are serialised by callLock, which guards the fields below it.
    std::mutex callLock;
    portsupport::snmp::Client client;
    std::optional<portsupport::snmp::Reply> reply; // the last request's, for its reading step
};

using SessionPtr = std::shared_ptr<Session>;
using ReplyBinding = portsupport::snmp::VarBinding;

// A new handle block naming a new session; null on failure with the last error set.
HANDLE createHandle(const SessionPtr& session);
// The session of a handle: 6 for a handle whose flags read invalid, the last error for one that
// cannot be locked or names no session.
DWORD sessionOf(HANDLE handle, SessionPtr& session);
// Forgets the handle's session and frees the block.
void destroyHandle(HANDLE handle);

// Loads and opens the client for the session's printer. False with the last error set (possibly
// 0) when it does not open; nothing stays loaded then.
bool openClient(Session& s);
// Closes the client port; unloads the client when the close answered non-zero. False when no
// port was open.
bool closeClient(Session& s);

// One request (PDU type, one binding); on success the reply waits in the session for the reading
// step. 0 or a Win32 code; an SNMPv2c exception in the reply is the SNMPv1 noSuchName (1343).
DWORD request(Session& s, int32_t pdu, const char* oid, int32_t type, const void* value,
              DWORD length);

// The binding for oid (get, set) or the first binding (oid null), taken out of the reply,
// which is dropped.
std::optional<ReplyBinding> takeReplyBinding(Session& s, const char* oid);

// Runs a data call: clears nothing itself, finds the session, serialises the call, opens the
// client for the call when it is closed and closes it again afterwards.
template <typename F> DWORD withSession(HANDLE handle, F&& body) {
    SessionPtr s;
    if (DWORD error = sessionOf(handle, s))
        return error;
    std::lock_guard<std::mutex> call(s->callLock);
    bool openedHere = false;
    if (!s->client.isOpen()) {
        if (!openClient(*s)) {
            const DWORD error = platform::os::lastError();
            return error ? error : kErrorInvalidFunction;
        }
        openedHere = true;
    }
    const DWORD result = body(*s);
    if (openedHere)
        closeClient(*s);
    return result;
}

} // namespace snmpport
