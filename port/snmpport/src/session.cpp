// Sessions, handles, the client and the request with its reply callback.
#include "session.h"
#include "portsupport/snmp-results.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <map>

#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"

namespace snmpport {
namespace {

namespace gmem = portsupport::gmem;
using namespace platform::os;

constexpr uint32_t kRequestTimeoutMs = 15000;
constexpr int32_t kTotalTimeoutMs = 5000;
constexpr int32_t kFirstWaitMs = 3000;
constexpr int32_t kRetryWaitMs = 1000;

// The handle block: a header naming the session, then the address, printer and port texts.
struct HandleHeader {
    DWORD headerSize;
    DWORD textBytes;
    DWORD printerLength; // with the NUL
    DWORD portLength;
    DWORD addressLength;
    DWORD reserved;
    uint64_t session;
};

struct Registry {
    std::mutex lock;
    std::map<uint64_t, SessionPtr> sessions;             // by the id in the handle block
    std::map<uint64_t, std::weak_ptr<Session>> requests; // by the token of a posted request
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

uint64_t nextId() {
    static std::atomic<uint64_t> id{1};
    return id++;
}

void forgetRequest(uint64_t token) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.requests.erase(token);
}

void freeReply(Session& s) {
    if (s.reply)
        gmem::globalFree(s.reply);
    s.reply = nullptr;
}

bool isException(int32_t type) {
    return type == SNMP_TYPE_NO_SUCH_OBJECT || type == SNMP_TYPE_NO_SUCH_INSTANCE ||
           type == SNMP_TYPE_END_OF_MIB_VIEW;
}

// The copy of a reply: the message, its bindings, then the OID texts and values (each value
// followed by a NUL), all pointing into the block.
HANDLE copyReply(const SNMP_MESSAGE& m) {
    const int32_t n = m.bindings ? std::max<int32_t>(m.bindingCount, 0) : 0;
    std::size_t bytes = sizeof(SNMP_MESSAGE) + static_cast<std::size_t>(n) * sizeof(SNMP_VARBIND);
    for (int32_t i = 0; i < n; ++i) {
        const SNMP_VARBIND& b = m.bindings[i];
        bytes += (b.oid ? std::strlen(b.oid) : 0) + 1;
        bytes += (b.value && b.length > 0 ? static_cast<std::size_t>(b.length) : 0) + 1;
    }
    HANDLE block = gmem::globalAlloc(gmem::kZeroInit, bytes);
    if (!block)
        return nullptr;
    auto* copy = static_cast<SNMP_MESSAGE*>(block);
    *copy = m;
    auto* bindings = reinterpret_cast<SNMP_VARBIND*>(copy + 1);
    char* text = reinterpret_cast<char*>(bindings + n);
    copy->address = nullptr;
    copy->bindingCount = n;
    copy->bindings = n ? bindings : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const SNMP_VARBIND& b = m.bindings[i];
        bindings[i].type = b.type;
        const std::size_t oidLength = b.oid ? std::strlen(b.oid) : 0;
        std::memcpy(text, b.oid ? b.oid : "", oidLength);
        bindings[i].oid = text;
        text += oidLength + 1;
        const std::size_t valueLength = b.value && b.length > 0 ? b.length : 0;
        std::memcpy(text, b.value ? b.value : "", valueLength);
        bindings[i].value = text;
        bindings[i].length = static_cast<int32_t>(valueLength);
        text += valueLength + 1;
    }
    return block;
}

// The client's reply callback, on the client's thread. The context is the request's token: a
// reply for a request that is no longer waited for (closed handle, timed out, superseded) finds
// no session and is dropped.
void onReply(void* context, SNMP_MESSAGE* reply) {
    if (!context)
        return;
    const uint64_t token = reinterpret_cast<uintptr_t>(context);
    SessionPtr s;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.requests.find(token);
        if (it == r.requests.end())
            return;
        s = it->second.lock();
    }
    if (!s)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    if (!s->posted || s->token != token || s->arrived)
        return;
    // A reply that does not name the requested object is not the answer: the wait goes on.
    if (reply && reply->errorStatus == 0 && s->pdu != SNMP_PDU_GET_NEXT) {
        bool names = false;
        for (int32_t i = 0; reply->bindings && i < reply->bindingCount; ++i)
            names = names || sameOid(reply->bindings[i].oid, s->oid.c_str());
        if (!names)
            return;
    }
    if (!reply) {
        s->result = kErrorTimeout;
        s->arrived = true;
        return;
    }
    DWORD result = portsupport::errorOfSnmpStatus(reply->errorStatus);
    // An SNMPv2c exception is the SNMPv1 noSuchName: the object is missing.
    for (int32_t i = 0; result == 0 && reply->bindings && i < reply->bindingCount; ++i)
        if (isException(reply->bindings[i].type))
            result = portsupport::kErrorSnmpNoSuchName;
    freeReply(*s);
    if (result == 0) {
        s->reply = copyReply(*reply);
        if (!s->reply)
            result = kErrorInsufficientBuffer;
    }
    s->result = result;
    s->arrived = true;
}

// Whether the reply copy holds a binding for oid.
bool replyNames(const Session& s, const char* oid) {
    if (!s.reply)
        return false;
    const auto* m = static_cast<const SNMP_MESSAGE*>(s.reply);
    for (int32_t i = 0; m->bindings && i < m->bindingCount; ++i)
        if (sameOid(m->bindings[i].oid, oid))
            return true;
    return false;
}

bool networkUp(const Session& s) {
    auto check = supportBinding().get<PFN_CheckNetworkStatus>("CheckNetworkStatus");
    return check && check(s.network);
}

} // namespace

Session::~Session() {
    freeReply(*this);
}

bool sameOid(const char* a, const char* b) {
    if (!a || !b)
        return false;
    if (*a == '.')
        ++a;
    if (*b == '.')
        ++b;
    return strcasecmp(a, b) == 0;
}

HANDLE createHandle(const SessionPtr& session) {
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
        setLastError(kErrorInvalidFunction);
        return false;
    }
    auto& b = supportBinding();
    auto select = b.get<PFN_GetSelectInformation>("GetSelectInformation");
    auto appModule = b.get<PFN_ExistCheckApplicationModule>("ExistCheckApplicationModule");
    auto drvModule = b.get<PFN_ExistCheckDriverModule>("ExistCheckDriverModule");
    char name[PORTSUPPORT_PATH_SIZE] = {};
    char path[PORTSUPPORT_PATH_SIZE] = {};
    if (!select(SELECT_INFO_QORSNMP_DLL, name, sizeof name))
        std::strcpy(name, "ZUVOZURI.DLL");
    bool found = appModule(name, path);
    if (!found && !s.printer.empty()) {
        if (!select(SELECT_INFO_QORSNMP_DRV, name, sizeof name))
            std::strcpy(name, "RIVORIRE.DLL");
        found = drvModule(s.printer.c_str(), name, path);
    }
    if (!found)
        return false;
    if (!s.client) {
        Module client(name);
        if (!client) {
            logMessage(LogLevel::Warning, "snmpport",
                       "SNMP client does not load: " + moduleLoadError());
            return false;
        }
        s.openPort = client.symbol<ZUVOZURI_OPEN_PORT>("ZuvOzuri_OpenPort");
        s.postMessage = client.symbol<ZUVOZURI_POST_SNMP_MESSAGE>("ZuvOzuri_PostSnmpMessage");
        s.closePort = client.symbol<ZUVOZURI_CLOSE_PORT>("ZuvOzuri_ClosePort");
        if (!s.openPort || !s.postMessage || !s.closePort)
            return false;
        s.client = std::move(client);
    }
    const int32_t port = s.openPort(1, 0);
    if (port <= 0) {
        s.client.reset();
        if (lastError() == 0)
            setLastError(kErrorInvalidFunction);
        return false;
    }
    s.clientPort = port;
    return true;
}

bool closeClient(Session& s) {
    if (s.clientPort <= 0)
        return false;
    const int32_t closed = s.closePort(s.clientPort);
    s.clientPort = 0;
    if (closed)
        s.client.reset();
    else
        setLastError(0);
    return true;
}

DWORD request(Session& s, int32_t pdu, const char* oid, int32_t type, const void* value,
              DWORD length) {
    if (s.clientPort <= 0)
        return kErrorInvalidFunction;
    if (!oid || (pdu == SNMP_PDU_SET && (!value || length == 0)))
        return kErrorInvalidParameter;
    if (!networkUp(s)) {
        const DWORD error = lastError();
        return error ? error : kErrorNetworkAccessDenied;
    }
    const uint64_t token = nextId();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        freeReply(s);
        s.posted = true;
        s.arrived = false;
        s.result = 0;
        s.token = token;
        s.pdu = pdu;
        s.oid = oid;
    }
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        // The session is held by the caller's handle; the registry keeps only a weak link.
        r.requests[token] = s.weak_from_this();
    }
    SNMP_VARBIND binding{oid, type, static_cast<int32_t>(pdu == SNMP_PDU_SET ? length : 0),
                         const_cast<void*>(pdu == SNMP_PDU_SET ? value : nullptr)};
    SNMP_MESSAGE message{};
    message.address = s.address.c_str();
    message.remotePort = 0;
    message.pduType = pdu;
    message.totalTimeoutMs = kTotalTimeoutMs;
    message.firstWaitMs = kFirstWaitMs;
    message.retryWaitMs = kRetryWaitMs;
    message.bindingCount = 1;
    message.bindings = &binding;
    message.callback = &onReply;
    message.context = reinterpret_cast<void*>(static_cast<uintptr_t>(token));
    const int32_t posted = s.postMessage(s.clientPort, &message);
    if (posted < 0) {
        forgetRequest(token);
        std::lock_guard<std::mutex> guard(s.lock);
        s.posted = false;
        s.token = 0;
        return portsupport::errorOfSnmpPost(posted);
    }

    // Wait for the reply, the lock taken for each look only.
    const uint64_t start = steadyMs();
    DWORD outcome = 0;
    sleepMs(0);
    while (true) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.arrived) {
                if (s.result != 0 || pdu == SNMP_PDU_GET_NEXT || replyNames(s, oid))
                    break;
                // Not the answer to this request: dropped, the wait goes on.
                freeReply(s);
                s.arrived = false;
            }
        }
        if (!networkUp(s)) {
            outcome = kErrorNetworkAccessDenied;
            break;
        }
        if (steadyMs() - start > kRequestTimeoutMs) {
            outcome = kErrorTimeout;
            break;
        }
        sleepMs(1);
    }
    forgetRequest(token);
    std::lock_guard<std::mutex> guard(s.lock);
    if (outcome == 0)
        outcome = s.result;
    if (outcome != 0)
        freeReply(s);
    s.posted = false;
    s.arrived = false;
    s.token = 0;
    return outcome;
}

std::optional<ReplyBinding> takeReplyBinding(Session& s, const char* oid) {
    std::lock_guard<std::mutex> guard(s.lock);
    std::optional<ReplyBinding> found;
    if (s.reply) {
        const auto* m = static_cast<const SNMP_MESSAGE*>(s.reply);
        for (int32_t i = 0; m->bindings && i < m->bindingCount && !found; ++i) {
            const SNMP_VARBIND& b = m->bindings[i];
            if (oid && !sameOid(b.oid, oid))
                continue;
            found = ReplyBinding{
                b.oid ? b.oid : "", b.type,
                std::string(static_cast<const char*>(b.value), static_cast<std::size_t>(b.length))};
        }
    }
    freeReply(s);
    return found;
}

} // namespace snmpport
