// The scripted discovery library.
#include "fakes/fake-finder.h"

#include <chrono>

namespace devora_test {

void FakeFinder::reset() {
    if (thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopRequested = true;
        }
        changed.notify_all();
        thread.join();
    }
    std::lock_guard<std::mutex> guard(mutex);
    startResult = 1;
    hits.clear();
    endsBySelf = false;
    starts = ends = 0;
    flags = 0;
    targets.clear();
    firstParam = 0;
    hitsDelivered = 0;
    threadRunning = false;
    stopRequested = false;
}

bool FakeFinder::waitForHits(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return hitsDelivered >= n; });
}

} // namespace devora_test

using devora_test::FakeFinder;
using Callback = void (*)(const void*, DWORD);

extern "C" SUITE_EXPORT FakeFinder* DevoraFakeFinder() {
    static FakeFinder* finder = new FakeFinder;
    return finder;
}

extern "C" SUITE_EXPORT BOOL DeviceDiscovery(DWORD flags, Callback callback, const char* targets,
                                             DWORD userData, const DWORD* params) {
    FakeFinder& f = *DevoraFakeFinder();
    std::lock_guard<std::mutex> guard(f.mutex);
    ++f.starts;
    f.flags = flags;
    f.targets.clear();
    for (const char* t = targets; t && *t; t += std::string(t).size() + 1) {
        f.targets.emplace_back(t);
    }
    f.firstParam = params ? params[0] : 0;
    if (!f.startResult) {
        return 0;
    }
    std::vector<std::string> hits = f.hits;
    bool bySelf = f.endsBySelf;
    f.threadRunning = true;
    f.stopRequested = false;
    f.thread = std::thread([&f, hits, bySelf, callback, userData] {
        for (const std::string& hit : hits) {
            callback(hit.c_str(), userData);
            std::lock_guard<std::mutex> g(f.mutex);
            ++f.hitsDelivered;
            f.changed.notify_all();
        }
        if (!bySelf) {
            std::unique_lock<std::mutex> lock(f.mutex);
            f.changed.wait(lock, [&] { return f.stopRequested; });
        }
        callback(nullptr, userData);
        std::lock_guard<std::mutex> g(f.mutex);
        f.threadRunning = false;
        f.changed.notify_all();
    });
    return 1;
}

extern "C" SUITE_EXPORT BOOL EndDiscovery() {
    FakeFinder& f = *DevoraFakeFinder();
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(f.mutex);
        ++f.ends;
        f.stopRequested = true;
        thread = std::move(f.thread);
    }
    f.changed.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    return 1;
}
