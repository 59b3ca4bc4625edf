// A scripted discovery library for Devora's tests: DeviceDiscovery starts a thread that delivers
// the hits the test queued (each as an opaque record: the text itself), then waits for
// EndDiscovery (or ends by itself) and sends the finish notice.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace devora_test {

class SUITE_EXPORT FakeFinder {
public:
    std::mutex mutex;
    std::condition_variable changed;
    BOOL startResult = 1;
    std::vector<std::string> hits;
    bool endsBySelf = false; // the thread ends after its hits without waiting for a stop
    // Recorded.
    int starts = 0;
    int ends = 0;
    DWORD flags = 0;
    std::vector<std::string> targets;
    DWORD firstParam = 0;
    int hitsDelivered = 0;
    bool threadRunning = false;
    bool stopRequested = false;
    std::thread thread;

    void reset();
    // Waits (up to 5 s) until the thread has delivered n hits.
    bool waitForHits(int n);
};

} // namespace devora_test

extern "C" SUITE_EXPORT devora_test::FakeFinder* DevoraFakeFinder();
