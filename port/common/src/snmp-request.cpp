// The SNMP request engine: the client, the requests waited for, and the reply callback.
#include "portsupport/snmp-request.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "portsupport/snmp-results.h"

namespace portsupport::snmp {
namespace {

using namespace platform::os;

// A request waited for, shared with the client's thread.
struct Pending {
    // Guards arrived and reply between the waiting thread and the client's thread; pdu and oid are
    // set before the request is registered and only read afterwards.
    std::mutex lock;
    int32_t pdu = 0;
    std::string oid;
    bool arrived = false;
    Reply reply;
};

struct Registry {
    std::mutex lock;
    std::map<uint64_t, std::shared_ptr<Pending>> pending; // by the token in the message
    // Starts at 1 because the token travels as the context pointer, and onReply ignores a null
    // context.
    uint64_t nextToken = 1;
};

Registry& registry() {
    static auto* r = new Registry; // never destroyed: a late reply may come while the process ends
    return *r;
}

bool names(const SNMP_MESSAGE& m, const std::string& oid) {
    for (int32_t i = 0; m.bindings && i < m.bindingCount; ++i)
        if (sameOid(m.bindings[i].oid, oid.c_str()))
            return true;
    return false;
}

// The client's reply callback, on the client's thread. The context is the request's token.
void onReply(void* context, SNMP_MESSAGE* reply) {
    if (!context)
        return;
    std::shared_ptr<Pending> p;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        auto it = r.pending.find(reinterpret_cast<uintptr_t>(context));
        if (it == r.pending.end())
            return;
        // This copy keeps the request alive after the registry lock is released, even if the
        // waiting thread gives up meanwhile.
        p = it->second;
    }
    std::lock_guard guard(p->lock);
    if (p->arrived)
        return;
    // A null reply ends the wait at once with a time-out instead of letting it run its full
    // length.
    if (!reply) {
        p->reply.result = kErrorTimeout;
        p->arrived = true;
        return;
    }
    // A reply that does not name the requested object is not the answer: the wait goes on.
    if (reply->errorStatus == 0 && p->pdu != SNMP_PDU_GET_NEXT && !names(*reply, p->oid))
        return;
    // A reply with an error status is accepted whatever its bindings name; bindings are copied
    // only on success.
    p->reply.result = errorOfSnmpStatus(reply->errorStatus);
    if (p->reply.result == 0) {
        for (int32_t i = 0; reply->bindings && i < reply->bindingCount; ++i) {
            const SNMP_VARBIND& b = reply->bindings[i];
            // A null value or a length of 0 or less becomes an empty string; otherwise the length
            // decides, so NUL bytes inside a value are kept.
            const std::size_t length = b.value && b.length > 0 ? std::size_t(b.length) : 0;
            p->reply.bindings.push_back(
                {b.oid ? b.oid : "", b.type,
                 std::string(static_cast<const char*>(b.value ? b.value : ""), length)});
        }
    }
    p->arrived = true;
}

} // namespace

bool sameOid(const char* a, const char* b) {
    if (!a || !b)
        return false;
    // One leading dot is skipped on each side, so ".1.3.6" equals "1.3.6".
    if (*a == '.')
        ++a;
    if (*b == '.')
        ++b;
    return strcasecmp(a, b) == 0;
}

// These types come in a binding of a reply whose error status is 0, and request returns them with
// result 0, so a caller has to test the binding's type itself.
bool isException(int32_t type) {
    return type == SNMP_TYPE_NO_SUCH_OBJECT || type == SNMP_TYPE_NO_SUCH_INSTANCE ||
           type == SNMP_TYPE_END_OF_MIB_VIEW;
}

bool Client::open(const portsupport::Binding& support, const std::string& printer) {
    auto select = support.get<PFN_GetSelectInformation>("GetSelectInformation");
    auto appModule = support.get<PFN_ExistCheckApplicationModule>("ExistCheckApplicationModule");
    auto drvModule = support.get<PFN_ExistCheckDriverModule>("ExistCheckDriverModule");
    if (!select || !appModule || !drvModule) {
        setLastError(kErrorDllNotFound);
        return false;
    }
    char name[PORTSUPPORT_PATH_SIZE] = {};
    char path[PORTSUPPORT_PATH_SIZE] = {};
    if (!select(SELECT_INFO_QORSNMP_DLL, name, sizeof name))
        std::strcpy(name, "ZUVOZURI.DLL");
    bool found = appModule(name, path);
    if (!found && !printer.empty()) {
        if (!select(SELECT_INFO_QORSNMP_DRV, name, sizeof name))
            std::strcpy(name, "RIVORIRE.DLL");
        found = drvModule(printer.c_str(), name, path);
    }
    if (!found)
        return false;
    // A library kept by a close that the client did not answer is used again here, with the entry
    // points found earlier.
    if (!m_module) {
        Module module(name);
        if (!module) {
            logMessage(LogLevel::Warning, "snmp",
                       "SNMP client does not load: " + moduleLoadError());
            return false;
        }
        m_openPort = module.symbol<ZUVOZURI_OPEN_PORT>("ZuvOzuri_OpenPort");
        m_post = module.symbol<ZUVOZURI_POST_SNMP_MESSAGE>("ZuvOzuri_PostSnmpMessage");
        m_closePort = module.symbol<ZUVOZURI_CLOSE_PORT>("ZuvOzuri_ClosePort");
        // m_port is still 0 here, so neither post nor close will call through a partly filled set
        // of pointers.
        if (!m_openPort || !m_post || !m_closePort)
            return false;
        m_module = std::move(module);
    }
    const int32_t port = m_openPort(1, 0);
    if (port <= 0) {
        m_module.reset();
        // The client's own error code is kept; the general one only stands in for 0.
        if (lastError() == 0)
            setLastError(kErrorSnmpGeneral);
        return false;
    }
    m_port = port;
    return true;
}

bool Client::close() {
    if (m_port <= 0)
        return false;
    const int32_t closed = m_closePort(m_port);
    // Cleared whatever the client answers, so a second close, such as the destructor's, returns
    // false without calling the client.
    m_port = 0;
    if (closed)
        m_module.reset();
    else
        setLastError(0);
    return true;
}

int32_t Client::post(const SNMP_MESSAGE& message) const {
    // errorOfSnmpPost turns -2 into kErrorInvalidHandle.
    return m_port > 0 ? m_post(m_port, &message) : -2;
}

// The result points into bindings, so it is valid only while this Reply lives and its bindings are
// unchanged.
const VarBinding* Reply::find(const char* oid) const {
    for (const VarBinding& b : bindings)
        if (!oid || sameOid(b.oid.c_str(), oid))
            return &b;
    return nullptr;
}

// Registers a Pending under a new token, posts the message with that token as context, then polls
// until onReply marks the request as arrived or the time runs out. It blocks the calling thread
// throughout.
Reply request(const Client& client, const std::string& address, int32_t pdu, const char* oid,
              int32_t type, const void* value, DWORD length, const NetworkCheck& network) {
    Reply failed;
    if (!client.isOpen()) {
        failed.result = kErrorSnmpGeneral;
        return failed;
    }
    if (!oid || (pdu == SNMP_PDU_SET && (!value || length == 0))) {
        failed.result = kErrorInvalidParameter;
        return failed;
    }
    if (network) {
        if (DWORD error = network()) {
            failed.result = error;
            return failed;
        }
    }
    auto pending = std::make_shared<Pending>();
    pending->pdu = pdu;
    pending->oid = oid;
    uint64_t token = 0;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        token = r.nextToken++;
        // Registered before the post, since the reply may come on the client's thread before post
        // returns.
        r.pending[token] = pending;
    }
    auto forget = [token] {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        r.pending.erase(token);
    };
    // Only a set passes its value and length on; for reads both are dropped, even if the caller
    // gave them.
    SNMP_VARBIND binding{oid, type, static_cast<int32_t>(pdu == SNMP_PDU_SET ? length : 0),
                         const_cast<void*>(pdu == SNMP_PDU_SET ? value : nullptr)};
    SNMP_MESSAGE message{};
    message.address = address.c_str();
    message.pduType = pdu;
    message.totalTimeoutMs = kTotalTimeoutMs;
    message.firstWaitMs = kFirstWaitMs;
    message.retryWaitMs = kRetryWaitMs;
    message.bindingCount = 1;
    message.bindings = &binding;
    message.callback = &onReply;
    message.context = reinterpret_cast<void*>(static_cast<uintptr_t>(token));
    if (const int32_t posted = client.post(message); posted < 0) {
        forget();
        failed.result = errorOfSnmpPost(posted);
        return failed;
    }

    // The wait looks at the request only; the network is asked again once the wait has failed.
    const uint64_t start = steadyMs();
    bool arrived = false;
    sleepMs(0);
    while (true) {
        {
            std::lock_guard guard(pending->lock);
            arrived = pending->arrived;
        }
        // The limit is exclusive: at 15000 ms elapsed the loop goes on, at 15001 it ends.
        if (arrived || steadyMs() - start > kReplyWaitMs)
            break;
        sleepMs(1);
    }
    // From here on the callback no longer finds the token. One that already holds its copy of the
    // request may still write to it, so the reply is taken under the request's lock.
    forget();
    std::lock_guard guard(pending->lock);
    // Decided by the last poll: a reply that lands between that poll and this line still counts as
    // a time-out.
    Reply reply = arrived ? std::move(pending->reply) : Reply{kErrorTimeout, {}};
    // Covers both the wait's own time-out and one reported by the client; any non-zero answer of
    // the check becomes 65, whatever its code.
    if (reply.result == kErrorTimeout && network && network() != 0)
        reply.result = kErrorNetworkAccessDenied;
    if (reply.result != 0)
        logMessage(LogLevel::Info, "snmp",
                   "SNMP request for " + std::string(oid) + " at " + address +
                       " failed: " + std::to_string(reply.result));
    return reply;
}

} // namespace portsupport::snmp
