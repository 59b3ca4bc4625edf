// One open SNMP handle: its texts, the client it posts to and the state of its request. The
// handle block the caller holds names its session by id; sessions live in a registry, so a reply
// of the client that arrives after a close, or after its request has timed out, finds nothing
// and is dropped without touching freed memory. Each session has its own lock, living as long as
// the session.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/wintypes.h"
#include "portsupport/binding.h"
#include "zuvozuri/zuvozuri.h"

namespace snmpport {

inline constexpr DWORD kErrorInvalidFunction = 1;
inline constexpr DWORD kErrorNetworkAccessDenied = 65;
inline constexpr DWORD kErrorTimeout = 1460;
inline constexpr DWORD kErrorInvalidDll = 1154;

// The ten portsupport functions of the library.
portsupport::Binding& supportBinding();

struct Session : std::enable_shared_from_this<Session> {
    std::string address;
    std::string printer; // empty when opened by address
    std::string port;    // the printer's port name, likewise
    PORT_NETWORK_RECORD* network = nullptr;

    // The client; touched by the calling thread only (calls on one handle are serialised by
    // callLock).
    std::mutex callLock;
    platform::os::Module client;
    int32_t clientPort = 0;
    ZUVOZURI_OPEN_PORT openPort = nullptr;
    ZUVOZURI_POST_SNMP_MESSAGE postMessage = nullptr;
    ZUVOZURI_CLOSE_PORT closePort = nullptr;

    // The request, shared with the client's thread under lock.
    std::mutex lock;
    uint64_t token = 0; // the request posted last (0: none)
    int32_t pdu = 0;    // its PDU type and the object it asks for
    std::string oid;
    bool posted = false;    // a request waits for its reply
    bool arrived = false;   // its reply (or the client's "no reply") has come
    DWORD result = 0;       // the result of the last request
    HANDLE reply = nullptr; // the copy of the last reply (a global memory block)

    ~Session();
};

using SessionPtr = std::shared_ptr<Session>;

// A new handle block naming a new session; null on failure with the last error set.
HANDLE createHandle(const SessionPtr& session);
// The session of a handle: 6 for a handle whose flags read invalid, the last error for one that
// cannot be locked or names no session.
DWORD sessionOf(HANDLE handle, SessionPtr& session);
// Forgets the handle's session and frees the block.
void destroyHandle(HANDLE handle);

// Loads and opens the client (GetSelectInformation 221 beside the programs, else 225 in the
// printer driver's folder). False with the last error set (possibly 0) when it does not open;
// nothing stays loaded then.
bool openClient(Session& s);
// Closes the client port; unloads the client when the close answered non-zero. False when no
// port was open.
bool closeClient(Session& s);

// One request (PDU type, one binding); on success the reply copy waits in the session for the
// reading step. 0 or a Win32 code.
DWORD request(Session& s, int32_t pdu, const char* oid, int32_t type, const void* value,
              DWORD length);

// The bindings of the reply copy.
struct ReplyBinding {
    std::string oid;
    int32_t type = 0;
    std::string value;
};

// The binding for oid (get, set) or the first binding (oid null), taken out of the reply copy,
// which is freed.
std::optional<ReplyBinding> takeReplyBinding(Session& s, const char* oid);

// True when two OID texts name the same object (a leading '.' and case ignored).
bool sameOid(const char* a, const char* b);

// Runs a data call: clears nothing itself, finds the session, serialises the call, opens the
// client for the call when it is closed and closes it again afterwards.
template <typename F> DWORD withSession(HANDLE handle, F&& body) {
    SessionPtr s;
    if (DWORD error = sessionOf(handle, s))
        return error;
    std::lock_guard<std::mutex> call(s->callLock);
    bool openedHere = false;
    if (s->clientPort <= 0) {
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
