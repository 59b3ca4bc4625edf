// snmplegacy: the legacy SNMP kind library, on the suite's SNMP client ZUVOZURI (net-snmp), which
// it loads by name. A handle stands for one agent: its dotted IPv4 address (a port name's "IP_"
// dropped) and UDP port (the standard port 161 meaning the client's configured agent port). The
// status is the printer's hrPrinterStatus (Host Resources MIB).
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dvlink/kind-libraries.h"
#include "platform/os/export-guard.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/spooler/spooler.h"
#include "zuvozuri/zuvozuri.h"

namespace {

constexpr const char* kPrinterStatusOid = "1.3.6.1.2.1.25.3.5.1.1.1";
constexpr int32_t kTotalTimeoutMs = 5000;
constexpr int32_t kFirstWaitMs = 3000;
constexpr int32_t kRetryWaitMs = 1000;
// The client always calls back within the message's time-outs; this bounds the wait beyond that.
constexpr auto kReplyWait = std::chrono::milliseconds(kTotalTimeoutMs + 5000);

struct Client {
    ZUVOZURI_OPEN_PORT open = nullptr;
    ZUVOZURI_POST_SNMP_MESSAGE post = nullptr;
    ZUVOZURI_CLOSE_PORT close = nullptr;
};

// The SNMP client, loaded at the first open and kept while this library is loaded.
const Client* client() {
    static std::mutex lock;
    static platform::os::Module module;
    static Client c;
    std::lock_guard guard(lock);
    if (!c.open) {
        module = platform::os::Module("ZUVOZURI.DLL");
        Client loaded{module.symbol<ZUVOZURI_OPEN_PORT>("ZuvOzuri_OpenPort"),
                      module.symbol<ZUVOZURI_POST_SNMP_MESSAGE>("ZuvOzuri_PostSnmpMessage"),
                      module.symbol<ZUVOZURI_CLOSE_PORT>("ZuvOzuri_ClosePort")};
        if (!loaded.open || !loaded.post || !loaded.close) {
            platform::os::logMessage(platform::os::LogLevel::Warning, "snmplegacy",
                                     "the SNMP client does not load: " +
                                         platform::os::moduleLoadError());
            return nullptr;
        }
        c = loaded;
    }
    return &c;
}

struct Agent {
    int32_t port = 0; // the client's port
    std::string address;
    uint16_t remotePort = 0;
};

std::mutex g_agentsLock;
std::map<LONG, Agent>& agents() {
    static std::map<LONG, Agent> table;
    return table;
}
LONG g_nextHandle = 1;

// One exchange in flight; shared between the waiting call and the client's callback, so either
// may be the last to let go of it.
struct Exchange {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    LONG value = 0;
};

void onReply(void* context, SNMP_MESSAGE* reply) {
    auto* holder = static_cast<std::shared_ptr<Exchange>*>(context);
    std::shared_ptr<Exchange> exchange = std::move(*holder);
    delete holder;
    LONG value = 0;
    if (reply && reply->errorStatus == 0 && reply->bindingCount >= 1 &&
        reply->bindings[0].type == SNMP_TYPE_INTEGER && reply->bindings[0].value)
        value = static_cast<LONG>(
            std::strtol(static_cast<const char*>(reply->bindings[0].value), nullptr, 10));
    std::lock_guard guard(exchange->lock);
    exchange->value = value;
    exchange->answered = true;
    exchange->done.notify_all();
}

// The agent's hrPrinterStatus, or 0 when it gave none.
LONG readStatus(const Client& c, const Agent& agent) {
    auto exchange = std::make_shared<Exchange>();
    SNMP_VARBIND binding{kPrinterStatusOid, SNMP_TYPE_NULL, 0, nullptr};
    SNMP_MESSAGE message{};
    message.address = agent.address.c_str();
    message.remotePort = agent.remotePort;
    message.pduType = SNMP_PDU_GET;
    message.totalTimeoutMs = kTotalTimeoutMs;
    message.firstWaitMs = kFirstWaitMs;
    message.retryWaitMs = kRetryWaitMs;
    message.bindingCount = 1;
    message.bindings = &binding;
    message.callback = onReply;
    auto* holder = new std::shared_ptr<Exchange>(exchange);
    message.context = holder;
    if (c.post(agent.port, &message) != 0) {
        delete holder;
        return 0;
    }
    std::unique_lock wait(exchange->lock);
    exchange->done.wait_for(wait, kReplyWait, [&] { return exchange->answered; });
    return exchange->answered ? exchange->value : 0;
}

LONG openAgent(const SNMPLEGACY_OPEN_RECORD* record) {
    if (!record || record->kind != 1 || !record->address)
        return 0;
    std::string address = record->address;
    if (strncasecmp(address.c_str(), "IP_", 3) == 0)
        address.erase(0, 3);
    if (!platform::spooler::isDottedIpv4(address))
        return 0;
    const Client* c = client();
    if (!c)
        return 0;
    const int32_t port = c->open(1, 0);
    if (port <= 0)
        return 0;
    Agent agent{
        port, address,
        static_cast<uint16_t>(record->port == LEGACY_SNMP_STANDARD_PORT ? 0 : record->port)};
    std::lock_guard guard(g_agentsLock);
    const LONG handle = g_nextHandle++;
    agents().emplace(handle, std::move(agent));
    return handle;
}

} // namespace

SUITE_API LONG Snmplegacy_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record) {
    return platform::os::guarded<LONG>(platform::os::kResultOnly, 0, [&]() -> LONG {
        if (operation == LEGACY_SNMP_OPEN)
            return openAgent(reinterpret_cast<const SNMPLEGACY_OPEN_RECORD*>(record));
        const Client* c = client();
        if (!c)
            return 0;
        std::unique_lock guard(g_agentsLock);
        auto it = agents().find(static_cast<LONG>(handle));
        if (it == agents().end())
            return 0;
        const Agent agent = it->second;
        if (operation == LEGACY_SNMP_CLOSE) {
            agents().erase(it);
            guard.unlock();
            c->close(agent.port);
            return 1;
        }
        guard.unlock();
        return operation == LEGACY_SNMP_STATUS ? readStatus(*c, agent) : 0;
    });
}
