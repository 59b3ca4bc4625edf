// Client ports: each has a thread that runs the posted exchanges in order and delivers the
// replies, and a wake descriptor that lets a close end an exchange under way at once.
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/os/export-guard.h"
#include "request.h"
#include "values.h"
#include "zuvozuri/zuvozuri.h"

namespace zuvozuri {

namespace {

// Keeps a table of numbered ports, each with a worker thread and a queue of copied messages.
// Posting validates and copies the message on the caller's thread; the worker then takes one
// request at a time, runs exchange without holding a lock, and calls the callback with the result.
// Closing takes the port out of the table first, then stops the worker. The table lock is taken
// before a port's own lock, and is not held while a thread is joined.
constexpr int32_t kKindUdp = 1;
// Counts waiting requests only. The worker removes a request before running it, so 32 can wait
// while one more is under way.
constexpr std::size_t kMaxQueued = 32;
constexpr int32_t kMaxBindings = 64;

class Port {
public:
    // The descriptor is non-blocking and close-on-exec; if it could not be created, start()
    // refuses to run the port.
    Port() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Port() {
        if (m_wake >= 0) {
            ::close(m_wake);
        }
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool start() {
        if (m_wake < 0) {
            return false;
        }
        try {
            m_thread = std::thread([this] { run(); });
            return true;
        } catch (...) {
            return false;
        }
    }

    int32_t post(Request request) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_queue.size() >= kMaxQueued) {
            return ZUVOZURI_POST_BUSY;
        }
        m_queue.push_back(std::move(request));
        m_changed.notify_one();
        return 0;
    }

    // Ends the thread; from the port's own callback the thread is left to end by itself.
    void stop(std::unique_ptr<Port> self) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Set before the wake descriptor is written: a worker woken by it must already see the
            // flag, or it would deliver a null reply for the abandoned exchange. Queued requests
            // are dropped without a callback.
            m_stop = true;
            m_queue.clear();
            m_changed.notify_all();
        }
        // Nothing reads this count back, so the descriptor stays readable and also ends a wait
        // that begins after this write.
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        // A callback that closes its own port runs on this thread, which cannot join itself. The
        // port has to outlive the callback, so it takes ownership of itself until run() has left
        // its loop.
        if (std::this_thread::get_id() == m_thread.get_id()) {
            m_thread.detach();
            m_orphan = std::move(self); // freed when run() returns
            return;
        }
        // Waits for a callback already running, which is why none can run after the close returns.
        m_thread.join();
    }

private:
    void run() {
        while (true) {
            Request request;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop) {
                    break;
                }
                request = std::move(m_queue.front());
                m_queue.pop_front();
            }
            std::optional<Reply> reply = exchange(request, m_wake, m_stop);
            // Checked again because the port may have been closed during the exchange; even a
            // reply that did arrive is then discarded.
            if (m_stop) {
                break;
            }
            deliver(request, reply);
        }
        // Only the worker thread sets and reads m_orphan, so it needs no lock. Destroying the port
        // here is the last use of its members.
        if (m_orphan) {
            // Closed from its own callback: nothing else refers to the port any more.
            std::unique_ptr<Port> self = std::move(m_orphan);
        }
    }

    static void deliver(const Request& request, const std::optional<Reply>& reply) {
        if (!reply) {
            request.header.callback(request.header.context, nullptr);
            return;
        }
        std::vector<SNMP_VARBIND> bindings;
        bindings.reserve(reply->bindings.size());
        for (const Binding& b : reply->bindings) {
            // These pointers refer to the strings in reply and are good only during the callback.
            // c_str() supplies the NUL after each value that the length leaves out.
            bindings.push_back(SNMP_VARBIND{b.oid.c_str(), b.type,
                                            static_cast<int32_t>(b.value.size()),
                                            const_cast<char*>(b.value.c_str())});
        }
        // Starting from the request's header hands the caller its own context, PDU type and
        // time-outs back; only the fields that belong to the reply are replaced.
        SNMP_MESSAGE message = request.header;
        message.address = request.address.c_str();
        message.errorStatus = reply->errorStatus;
        message.errorIndex = reply->errorIndex;
        message.bindingCount = static_cast<int32_t>(bindings.size());
        message.bindings = bindings.empty() ? nullptr : bindings.data();
        request.header.callback(request.header.context, &message);
    }

    int m_wake;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Request> m_queue;
    // Atomic because exchange reads it without m_lock.
    std::atomic<bool> m_stop{false};
    std::unique_ptr<Port> m_orphan;
};

struct PortTable {
    std::mutex lock;
    std::map<int32_t, std::unique_ptr<Port>> ports;
    int32_t last = 0;
};

PortTable& ports() {
    // Never freed on purpose of lifetime: destroying a port whose thread is still joinable at
    // process exit would end the process through std::terminate.
    static PortTable* t = new PortTable;
    return *t;
}

// Copies and checks a posted message.
int32_t copyMessage(const SNMP_MESSAGE* m, Request& request) {
    if (m == nullptr || m->callback == nullptr ||
        (m->pduType != SNMP_PDU_GET && m->pduType != SNMP_PDU_GET_NEXT &&
         m->pduType != SNMP_PDU_SET)) {
        return ZUVOZURI_POST_BAD_MESSAGE;
    }
    if (m->address == nullptr || !isIpv4Address(m->address)) {
        return ZUVOZURI_POST_BAD_ADDRESS;
    }
    if (m->bindingCount < 1 || m->bindingCount > kMaxBindings || m->bindings == nullptr) {
        return ZUVOZURI_POST_BAD_BINDING;
    }
    request.header = *m;
    // The caller's array may be gone once the post returns. The address pointer in the header is
    // just as short-lived, and deliver replaces it with the copy.
    request.header.bindings = nullptr;
    request.address = m->address;
    for (int32_t i = 0; i < m->bindingCount; ++i) {
        const SNMP_VARBIND& b = m->bindings[i];
        if (b.oid == nullptr || !parseOid(b.oid) || b.length < 0 ||
            (b.length > 0 && b.value == nullptr)) {
            return ZUVOZURI_POST_BAD_BINDING;
        }
        Binding copy{b.oid, b.type,
                     b.length > 0 ? std::string(static_cast<const char*>(b.value),
                                                static_cast<std::size_t>(b.length))
                                  : std::string()};
        // Encoded only as a check, so that a bad value is refused at the post; buildPdu encodes it
        // again for sending.
        if (m->pduType == SNMP_PDU_SET && !encodeSetValue(copy.type, copy.value)) {
            return ZUVOZURI_POST_BAD_BINDING;
        }
        request.bindings.push_back(std::move(copy));
    }
    normaliseTimeouts(request);
    return 0;
}

} // namespace

} // namespace zuvozuri

using namespace zuvozuri;

SUITE_API int32_t ZuvOzuri_OpenPort(int32_t kind, int32_t reserved) {
    return platform::os::guarded<int32_t>(0, [&]() -> int32_t {
        if (kind != kKindUdp || reserved != 0) {
            return 0;
        }
        auto port = std::make_unique<Port>();
        if (!port->start()) {
            return 0;
        }
        PortTable& t = ports();
        std::lock_guard<std::mutex> guard(t.lock);
        if (t.last == INT32_MAX) {
            t.last = 0;
        }
        // Incremented before use, so the first port is 1 and 0 stays free to mean failure.
        const int32_t number = ++t.last;
        t.ports.emplace(number, std::move(port));
        return number;
    });
}

SUITE_API int32_t ZuvOzuri_PostSnmpMessage(int32_t port, const SNMP_MESSAGE* message) {
    return platform::os::guarded<int32_t>(ZUVOZURI_POST_NO_MEMORY, [&]() -> int32_t {
        Request request;
        const int32_t checked = copyMessage(message, request);
        PortTable& t = ports();
        // Held through post(), so a close on another thread cannot free the port in between. An
        // unknown port is reported ahead of any fault in the message.
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.ports.find(port);
        if (it == t.ports.end()) {
            return ZUVOZURI_POST_BAD_PORT;
        }
        return checked != 0 ? checked : it->second->post(std::move(request));
    });
}

SUITE_API int32_t ZuvOzuri_ClosePort(int32_t port) {
    return platform::os::guarded<int32_t>(0, [&]() -> int32_t {
        std::unique_ptr<Port> closing;
        {
            PortTable& t = ports();
            std::lock_guard<std::mutex> guard(t.lock);
            auto it = t.ports.find(port);
            if (it == t.ports.end()) {
                return 0;
            }
            closing = std::move(it->second);
            t.ports.erase(it);
        }
        // The raw pointer is taken first because the move empties closing. The table lock is
        // already released, since the worker's callback may itself post or close and would
        // otherwise block the join.
        Port* p = closing.get();
        p->stop(std::move(closing));
        return 1;
    });
}
