// The network phase: the outside network discovery library searches the targets; its hits come
// on its own thread through onNetworkHit, which finds the run by its id under the lock, so a hit
// for a run that has ended is dropped without touching anything freed.
#include <cstring>
#include <optional>

#include "dediviza/dediviza.h"
#include "finder.h"
#include "platform/os/loader.h"
#include "portsupport/portsupport.h"

namespace devfinder {
namespace {

constexpr const char* kDefaultNetworkLibrary = "dediviza.dll";
constexpr int32_t kSearchKind = QOR_DISCOVERY_SNMP;
constexpr std::size_t kHitTextLimit = 4096;

struct NetworkLibrary {
    platform::os::Module module;
    PFN_QorDiscovery_Start ip = nullptr;
    PFN_QorDiscovery_Start ipx = nullptr;
    PFN_QorDiscovery_Close close = nullptr;
};

std::optional<NetworkLibrary> bindNetworkLibrary() {
    NetworkLibrary n;
    n.module = loadNamedLibrary(SELECT_INFO_DISCVR_DLL, kDefaultNetworkLibrary);
    if (!n.module)
        return std::nullopt;
    n.ip = n.module.symbol<PFN_QorDiscovery_Start>("QorDiscovery_IP");
    n.ipx = n.module.symbol<PFN_QorDiscovery_Start>("QorDiscovery_IPX");
    n.close = n.module.symbol<PFN_QorDiscovery_Close>("QorDiscovery_Close");
    if (!n.ip || !n.ipx || !n.close)
        return std::nullopt;
    return n;
}

std::string_view textOf(const char* text) {
    return text ? std::string_view(text, strnlen(text, kHitTextLimit)) : std::string_view();
}

// The network library's callback; the context carries the run's id.
void onNetworkHit(const QOR_DISCOVERY_HIT* hit, void* context) {
    const uint64_t id = reinterpret_cast<uintptr_t>(context);
    std::shared_ptr<Run> run;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        run = currentRun();
        if (!run || run->id != id || !run->searching || run->networkFinished)
            return;
        if (!hit) {
            run->networkFinished = true;
            stateChanged().notify_all();
            return;
        }
        ++run->networkCallsInFlight;
    }
    const DWORD subtype = (run->flags & DISCOVERY_NETWORK_IP) ? PORT_DIRECT_IP : PORT_IPXSPX;
    if (DISCOVERY_RECORD* r =
            makeRecord(PORT_NETWORK, subtype, hit->maker, textOf(hit->address), textOf(hit->extra),
                       textOf(hit->model), textOf(hit->description), textOf(hit->manufacturer))) {
        deliver(*run, r);
        freeRecord(r);
    }
    std::lock_guard<std::mutex> guard(stateLock());
    if (--run->networkCallsInFlight == 0)
        stateChanged().notify_all();
}

} // namespace

void runNetworkPhase(const std::shared_ptr<Run>& run) {
    auto library = bindNetworkLibrary();
    if (!library)
        return;
    const bool ip = run->flags & DISCOVERY_NETWORK_IP;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        if (run->searching || run->targets.empty() || run->targets[0] == '\0')
            return;
        run->networkFinished = false;
        run->searching = true;
    }
    void* context = reinterpret_cast<void*>(static_cast<uintptr_t>(run->id));
    const BOOL started = (ip ? library->ip : library->ipx)(
        kSearchKind, run->targets.c_str(), &onNetworkHit, context, run->params.data());
    if (started) {
        {
            std::unique_lock<std::mutex> lock(stateLock());
            stateChanged().wait(lock, [&] { return run->networkFinished || run->stopRequested; });
        }
        library->close();
    }
    // No hit goes to the caller once the phase is over, even from a library that calls late:
    // the search is marked over first, then the hits under way are waited for.
    std::unique_lock<std::mutex> lock(stateLock());
    run->searching = false;
    stateChanged().wait(lock, [&] { return run->networkCallsInFlight == 0; });
    run->networkFinished = false;
}

} // namespace devfinder
