// Sessions, handles, and the session's client and requests.
#include "session.h"

#include <atomic>
#include <cstring>
#include <map>

#include "platform/os/lasterror.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "portsupport/snmp-results.h"

namespace snmpport {
namespace {

namespace gmem = portsupport::gmem;
namespace snmp = portsupport::snmp;
using namespace platform::os;

// The handle block: a header naming the session, then the address, printer and port texts.
struct HandleHeader {
    // The three lengths count the NUL of their text, so an empty text has length 1.
    DWORD headerSize;
    DWORD textBytes;
    DWORD printerLength; // with the NUL
    DWORD portLength;
    DWORD addressLength;
    DWORD reserved;
    // The block holds an id and not a pointer, so a block whose session has been removed finds
    // nothing in the registry.
    uint64_t session;
};

// The lock guards the map only. A session found in it is shared, so it outlives its removal while
// a call still uses it.
struct Registry {
    std::mutex lock;
    std::map<uint64_t, SessionPtr> sessions; // by the id in the handle block
};

// The registry is never deleted, so calls made while the process destroys its static objects still
// find it.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

// Ids start at 1, which leaves 0 free to mean no session in destroyHandle.
uint64_t nextId() {
    static std::atomic<uint64_t> id{1};
    return id++;
}

DWORD networkError(const Session& s) {
    auto check = supportBinding().get<PFN_CheckNetworkStatus>("CheckNetworkStatus");
    // Without a check function the network counts as available.
    if (!check || check(s.network))
        return 0;
    const DWORD error = lastError();
    return error ? error : snmp::kErrorNetworkAccessDenied;
}

} // namespace

HANDLE createHandle(const SessionPtr& session) {
    // The 3 is for the NULs: an address of 9 characters with no printer and no port needs 12
    // bytes.
    const std::size_t texts =
        session->address.size() + session->printer.size() + session->port.size() + 3;
    HANDLE block =
        gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, sizeof(HandleHeader) + texts);
    if (!block)
        return nullptr;
    const uint64_t id = nextId();
    {
        gmem::Locked<HandleHeader> h(block);
        h->headerSize = sizeof(HandleHeader);
        h->textBytes = static_cast<DWORD>(texts);
        h->printerLength = static_cast<DWORD>(session->printer.size() + 1);
        h->portLength = static_cast<DWORD>(session->port.size() + 1);
        h->addressLength = static_cast<DWORD>(session->address.size() + 1);
        h->session = id;
        // The texts follow the header as address, printer, port, which is not the order of the
        // length fields. Only the characters are copied; the NULs come from the zeroed allocation.
        char* text = reinterpret_cast<char*>(h.get() + 1);
        for (const std::string* t : {&session->address, &session->printer, &session->port}) {
            std::memcpy(text, t->data(), t->size());
            text += t->size() + 1;
        }
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.sessions.emplace(id, session);
    return block;
}

DWORD sessionOf(HANDLE handle, SessionPtr& session) {
    // The size is checked before the header is read, so a smaller memory block is refused and not
    // read past its end.
    if (gmem::globalFlags(handle) == gmem::kInvalidHandle ||
        gmem::globalSize(handle) < sizeof(HandleHeader))
        return kErrorInvalidHandle;
    uint64_t id = 0;
    {
        gmem::Locked<HandleHeader> h(handle);
        if (!h) {
            const DWORD error = lastError();
            return error ? error : kErrorInvalidHandle;
        }
        id = h->session;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.sessions.find(id);
    if (it == r.sessions.end())
        return kErrorInvalidHandle;
    session = it->second;
    return 0;
}

void destroyHandle(HANDLE handle) {
    // The id must be read before the block is freed. If the block cannot be locked, the id stays 0
    // and no session is removed.
    uint64_t id = 0;
    {
        gmem::Locked<HandleHeader> h(handle);
        if (h)
            id = h->session;
    }
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.sessions.erase(id);
    }
    gmem::globalFree(handle);
}

bool openClient(Session& s) {
    if (s.address.empty()) {
        // SNMP_OpenDevice reads the last error after a false result, so the reason is set here.
        setLastError(kErrorInvalidFunction);
        return false;
    }
    return s.client.open(supportBinding(), s.printer);
}

bool closeClient(Session& s) {
    return s.client.close();
}

DWORD request(Session& s, int32_t pdu, const char* oid, int32_t type, const void* value,
              DWORD length) {
    // The previous reply is dropped first, so that a failed request cannot leave an old answer to
    // be taken as its own.
    s.reply.reset();
    if (!s.client.isOpen())
        return kErrorInvalidFunction;
    snmp::Reply reply = snmp::request(s.client, s.address, pdu, oid, type, value, length,
                                      [&s] { return networkError(s); });
    // An SNMPv2c exception is the SNMPv1 noSuchName: the object is missing.
    for (const snmp::VarBinding& b : reply.bindings)
        if (reply.result == 0 && snmp::isException(b.type))
            reply.result = portsupport::kErrorSnmpNoSuchName;
    if (reply.result != 0)
        return reply.result;
    s.reply = std::move(reply);
    return 0;
}

std::optional<ReplyBinding> takeReplyBinding(Session& s, const char* oid) {
    std::optional<ReplyBinding> found;
    if (s.reply)
        if (const snmp::VarBinding* b = s.reply->find(oid))
            found = *b;
    s.reply.reset();
    return found;
}

} // namespace snmpport
