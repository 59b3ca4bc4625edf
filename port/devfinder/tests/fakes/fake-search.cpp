// A stand-in network discovery library for the discovery tests. FAKE_SEARCH_HITS holds hits
// "address,extra,model,description,manufacturer,maker" separated by '|' ("-" for a null text).
// FAKE_SEARCH_MODE: "normal" (the hits, then the finish notice), "silent" (the hits, no finish
// notice), "late" (hits every 10 ms for 300 ms, on and on after QorDiscovery_Close returns).
// FAKE_SEARCH_LOG names a file that gets one line per call.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dediviza/dediviza.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void log(const std::string& line) {
    static std::mutex lock;
    const std::string file = env("FAKE_SEARCH_LOG");
    if (file.empty())
        return;
    std::lock_guard<std::mutex> guard(lock);
    std::ofstream(file, std::ios::app) << line << "\n";
}

// A parsed hit that owns its texts. A separate flag tells a null text from an empty one; fields
// missing at the end of an entry stay empty, not null, and maker stays 0.
struct Hit {
    std::string texts[5];
    bool null[5] = {};
    int32_t maker = 0;
};

std::vector<Hit> hits() {
    std::vector<Hit> out;
    std::stringstream all(env("FAKE_SEARCH_HITS"));
    std::string entry;
    while (std::getline(all, entry, '|')) {
        std::stringstream fields(entry);
        Hit h;
        std::string f;
        // The index is tested before getline, so the sixth field is still unread after five texts.
        // "a,-,m" gives texts "a", null and "m", then two empty ones.
        for (int i = 0; i < 5 && std::getline(fields, f, ','); ++i) {
            h.texts[i] = f;
            h.null[i] = f == "-";
        }
        if (std::getline(fields, f, ','))
            h.maker = std::atoi(f.c_str());
        // An empty entry between two bars still counts as a hit, with five empty texts; an empty
        // list gives none.
        out.push_back(h);
    }
    return out;
}

// The pointers passed lead into h and the local hit, so a callback must copy whatever it wants to
// keep after it returns.
void send(const Hit& h, QOR_DISCOVERY_CALLBACK callback, void* context) {
    auto t = [&](int i) { return h.null[i] ? nullptr : h.texts[i].c_str(); };
    QOR_DISCOVERY_HIT hit{t(0), t(1), t(2), t(3), t(4), h.maker};
    callback(&hit, context);
}

std::mutex g_lock;
std::thread g_thread;
std::atomic<bool> g_stop{false};

BOOL start(const char* what, int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
           void* context, const DWORD* params) {
    std::string list;
    // Targets are NUL-terminated texts one after another, ended by an empty one: "a\0b\0\0" is
    // logged as "a;b;". A null pointer logs an empty list.
    for (const char* p = targets; p && *p; p += std::strlen(p) + 1)
        list += std::string(p) + ";";
    log(std::string(what) + " kind " + std::to_string(kind) + " targets " + list + " params " +
        std::to_string(params ? params[0] : 0));
    std::lock_guard<std::mutex> guard(g_lock);
    // Assigning to a std::thread that is still joinable terminates the process, so an earlier
    // search is waited for first.
    if (g_thread.joinable())
        g_thread.join();
    // Cleared only after the join; any earlier and a search told to stop could carry on.
    g_stop = false;
    const std::string mode = env("FAKE_SEARCH_MODE");
    const std::vector<Hit> found = hits();
    // The lambda captures copies because start returns while the thread still runs, and its locals
    // are gone by then. Mode and hits are therefore fixed at the start of the search.
    g_thread = std::thread([=] {
        // This branch does not look at g_stop, which is how its callbacks outlive the close: 30
        // rounds of 10 ms each.
        if (mode == "late") {
            for (int i = 0; i < 30; ++i) {
                for (const Hit& h : found)
                    send(h, callback, context);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return;
        }
        for (const Hit& h : found) {
            if (g_stop)
                return;
            send(h, callback, context);
        }
        if (mode == "silent")
            return;
        // A null hit is the finish notice; a search stopped by then ends without one.
        if (!g_stop)
            callback(nullptr, context);
    });
    return 1;
}

} // namespace

SUITE_API BOOL QorDiscovery_IP(int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
                               void* context, const DWORD* params) {
    return start("ip", kind, targets, callback, context, params);
}

SUITE_API BOOL QorDiscovery_IPX(int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
                                void* context, const DWORD* params) {
    return start("ipx", kind, targets, callback, context, params);
}

SUITE_API BOOL QorDiscovery_Close(void) {
    log("close");
    // Set before the join below, so a running search can leave at its next check instead of
    // sending its remaining hits.
    g_stop = true;
    if (env("FAKE_SEARCH_MODE") == "late") {
        std::lock_guard<std::mutex> guard(g_lock);
        g_thread.detach(); // a library that goes on calling after its close
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // After this join no callback of the search can still arrive. The callback itself must not
    // call this function, as a thread cannot join itself.
    if (g_thread.joinable())
        g_thread.join();
    return 1;
}
