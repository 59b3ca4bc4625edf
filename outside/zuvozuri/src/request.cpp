// SNMP exchanges on net-snmp's single-session interface, one session per exchange.
#include "request.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <net-snmp/library/large_fd_set.h>

#include "platform/os/log.h"
#include "snmpsettings/snmp-settings.h"
#include "values.h"

namespace zuvozuri {

namespace {

// Carries out one request on a net-snmp session of its own. exchange opens the session, sends a
// fresh PDU for each attempt and polls the session's socket together with the port's wake
// descriptor. Incoming packets are handed to the library, which calls onResponse, and that stores
// the reply in a Pending on exchange's stack. All of this happens on the calling thread, so the
// reply needs no lock; only opening and closing sessions is serialised across ports.
constexpr int kDefaultTotalMs = 5000;
constexpr int kMaxTotalMs = 60000;

using Clock = std::chrono::steady_clock;

// net-snmp's global set-up runs once, without reading configuration or persistent files.
std::mutex& sessionLock() {
    // A local static is initialised once even when several threads arrive together, and Session
    // takes this lock before its first library call, so the options are set in time. The mutex is
    // never deleted, so threads still running at exit can use it.
    static std::mutex* lock = [] {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        return new std::mutex;
    }();
    return *lock;
}

// The session of one exchange, opened and closed under the session lock.
class Session {
public:
    Session(const std::string& peer, const snmpsettings::Settings& settings, int totalMs) {
        std::lock_guard<std::mutex> guard(sessionLock());
        netsnmp_session s;
        snmp_sess_init(&s);
        s.version = settings.version;
        s.community = reinterpret_cast<u_char*>(const_cast<char*>(settings.community.c_str()));
        s.community_len = settings.community.size();
        s.peername = const_cast<char*>(peer.c_str());
        // The library must not resend by itself, because exchange does so with its own, uneven
        // waits.
        s.retries = 0;
        // The library keeps every request of the exchange outstanding, so a late answer to an
        // earlier send still counts.
        s.timeout = static_cast<long>(totalMs) * 1000;
        m_session = snmp_sess_open(&s);
    }
    ~Session() {
        if (m_session != nullptr) {
            std::lock_guard<std::mutex> guard(sessionLock());
            snmp_sess_close(m_session);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    void* get() const { return m_session; }

private:
    void* m_session = nullptr;
};

struct Pending {
    std::optional<Reply> reply;
};

int onResponse(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
    auto* pending = static_cast<Pending*>(magic);
    // Only the first reply counts. A second answer, possible after a resend, is ignored, as are
    // the calls the library makes for other events.
    if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || pdu == nullptr || pending->reply) {
        return 1;
    }
    Reply reply;
    reply.errorStatus = static_cast<int32_t>(pdu->errstat);
    reply.errorIndex = static_cast<int32_t>(pdu->errindex);
    for (netsnmp_variable_list* v = pdu->variables; v != nullptr; v = v->next_variable) {
        // Names and values are copied into strings because the library frees the PDU after the
        // callback.
        reply.bindings.push_back(Binding{formatOid(v->name, v->name_length),
                                         static_cast<int32_t>(v->type), replyValue(*v)});
    }
    pending->reply = std::move(reply);
    return 1;
}

netsnmp_pdu* buildPdu(const Request& request) {
    const int command = request.header.pduType == SNMP_PDU_GET        ? SNMP_MSG_GET
                        : request.header.pduType == SNMP_PDU_GET_NEXT ? SNMP_MSG_GETNEXT
                                                                      : SNMP_MSG_SET;
    netsnmp_pdu* pdu = snmp_pdu_create(command);
    if (pdu == nullptr) {
        return nullptr;
    }
    for (const Binding& b : request.bindings) {
        const std::optional<std::vector<oid>> name = parseOid(b.oid);
        bool added = false;
        // Reads carry a null value whatever type and value the caller gave; only a set encodes
        // them.
        if (name && command != SNMP_MSG_SET) {
            added = snmp_add_null_var(pdu, name->data(), name->size()) != nullptr;
        } else if (name) {
            const std::optional<EncodedValue> value = encodeSetValue(b.type, b.value);
            added =
                value && snmp_pdu_add_variable(pdu, name->data(), name->size(), value->type,
                                               value->bytes.data(), value->bytes.size()) != nullptr;
        }
        if (!added) {
            // The PDU is still owned here, so a binding that cannot be added must free it, along
            // with those already added.
            snmp_free_pdu(pdu);
            return nullptr;
        }
    }
    return pdu;
}

// Waits until the session's socket or the wake descriptor is readable, at most ms.
enum class Waited { Readable, Timeout, Woken };
Waited waitReadable(int socket, int wakeFd, int ms) {
    pollfd p[2] = {{socket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // A negative time would make poll() wait without limit, hence the floor of 0.
    const int r = ::poll(p, 2, std::max(ms, 0));
    // The wake descriptor is looked at first, so a close wins when a reply is waiting as well.
    if (r > 0 && (p[1].revents & POLLIN) != 0) {
        return Waited::Woken;
    }
    if (r > 0) {
        return Waited::Readable;
    }
    // A failed or interrupted poll() also ends up here; the caller works out the time left and
    // goes on.
    return Waited::Timeout;
}

int msUntil(Clock::time_point t) {
    // Fractions are cut off, so less than one millisecond left counts as none.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count());
}

} // namespace

void normaliseTimeouts(Request& r) {
    const SNMP_MESSAGE& m = r.header;
    // The order matters: the total caps both waits, and the first wait is the fallback for the
    // resend wait. Given 5000, 3000 and 1000, sends go out at about 0, 3000 and 4000 ms. With a
    // total of 2000 and a first wait of 3000, the first wait becomes 2000 and fills the whole
    // exchange.
    r.totalMs = m.totalTimeoutMs > 0 ? std::min(m.totalTimeoutMs, kMaxTotalMs) : kDefaultTotalMs;
    r.firstMs = m.firstWaitMs > 0 ? std::min(m.firstWaitMs, r.totalMs) : r.totalMs;
    r.retryWaitMs = m.retryWaitMs > 0 ? std::min(m.retryWaitMs, r.totalMs) : r.firstMs;
}

std::optional<Reply> exchange(const Request& request, int wakeFd, const std::atomic<bool>& stop) {
    const snmpsettings::Settings settings = snmpsettings::read("zuvozuri.ini");
    const uint16_t port =
        request.header.remotePort != 0 ? request.header.remotePort : settings.port;
    const std::string peer = "udp:" + request.address + ":" + std::to_string(port);
    // Declared before the session: closing the session may still call onResponse.
    Pending pending;
    Session session(peer, settings, request.totalMs);
    if (session.get() == nullptr) {
        platform::os::logMessage(platform::os::LogLevel::Error, "zuvozuri",
                                 "cannot open a session to " + request.address);
        return std::nullopt;
    }
    // The transport belongs to the session, which closes it; only its socket number is used here.
    netsnmp_transport* transport = snmp_sess_transport(session.get());
    if (transport == nullptr) {
        return std::nullopt;
    }
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(request.totalMs);
    for (int attempt = 0; !pending.reply && msUntil(end) > 0 && !stop; ++attempt) {
        // Each attempt needs a new PDU because a successful send hands it over to the library.
        // After a failed send it is still ours and has to be freed.
        netsnmp_pdu* pdu = buildPdu(request);
        if (pdu == nullptr) {
            return std::nullopt;
        }
        if (snmp_sess_async_send(session.get(), pdu, onResponse, &pending) == 0) {
            snmp_free_pdu(pdu);
            platform::os::logMessage(platform::os::LogLevel::Warning, "zuvozuri",
                                     "send to " + request.address + " failed");
            return std::nullopt;
        }
        const int wait = attempt == 0 ? request.firstMs : request.retryWaitMs;
        const Clock::time_point attemptEnd =
            std::min(end, Clock::now() + std::chrono::milliseconds(wait));
        while (!pending.reply && !stop) {
            // Counted from the fixed end of the attempt, so a packet that brings no usable reply
            // does not lengthen the wait.
            const int left = msUntil(attemptEnd);
            if (left <= 0) {
                break;
            }
            const Waited w = waitReadable(transport->sock, wakeFd, left);
            if (w == Waited::Woken) {
                return std::nullopt; // the port is closing
            }
            if (w == Waited::Readable) {
                netsnmp_large_fd_set set;
                // Sized to the socket number, as a plain fd_set cannot hold descriptors from
                // FD_SETSIZE upwards.
                netsnmp_large_fd_set_init(&set, transport->sock + 1);
                NETSNMP_LARGE_FD_SET(transport->sock, &set);
                // Calls onResponse before it returns if the packet answers one of the sends, which
                // ends both loops.
                snmp_sess_read2(session.get(), &set);
                netsnmp_large_fd_set_cleanup(&set);
            }
        }
    }
    // A close that coincides with a reply still yields nothing.
    if (stop) {
        return std::nullopt;
    }
    return std::move(pending.reply);
}

} // namespace zuvozuri
