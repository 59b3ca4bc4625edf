// Internals of the discovery library: the portsupport binding, the discovery state shared by
// the exports, the discovery thread and the network library's callback, and the two phases.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devfinder/devfinder.h"
#include "platform/os/loader.h"
#include "portsupport/binding.h"

namespace devfinder {

inline constexpr uint32_t kErrorInvalidThreadId = 1444;

// The four portsupport functions devfinder binds.
portsupport::Binding& supportBinding();

// One discovery, from DeviceDiscovery to EndDiscovery. The fields below `lock` are guarded by
// stateLock(); the others are fixed once the thread runs.
struct Run {
    uint64_t id = 0; // told apart from earlier and later runs by the network callback
    DWORD flags = 0;
    DISCOVERY_CALLBACK callback = nullptr;
    DWORD userData = 0;
    std::string targets;       // NUL-separated, ending with an empty entry
    std::vector<DWORD> params; // ending with 0
    bool localRequested = false;
    bool networkRequested = false;
    std::thread thread;

    bool running = false; // the thread has not ended yet
    bool stopRequested = false;
    bool callbacksAllowed = true; // false once the caller ended the discovery from a callback
    bool searching = false;       // the network library's search runs
    bool networkFinished = false; // its finish notice arrived
    int networkCallsInFlight = 0; // network hits being handed to the caller
};

// The lock of the discovery state, taken for each check and never held across a wait or a
// call into the caller or another library.
std::mutex& stateLock();

// Signalled, under stateLock(), at every change of a run that someone may wait for: a stop
// request, the network library's finish notice, the last network hit handed on, the thread's
// end.
std::condition_variable& stateChanged();

// The started discovery (null when none), under stateLock().
std::shared_ptr<Run>& currentRun();

// True when a stop of the run was asked for (takes the lock).
bool stopRequested(const Run& run);

// Hands a record to the caller unless the caller ended the discovery from a callback.
void deliver(Run& run, const DISCOVERY_RECORD* record);

// Loads the library a GetSelectInformation code names (defaultName when it names none), found
// beside the programs with ExistCheckApplicationModule. Empty when it is not there or does not
// load.
platform::os::Module loadNamedLibrary(DWORD code, const char* defaultName);

// The phases, on the discovery thread.
void runLocalPhase(Run& run);
void runNetworkPhase(const std::shared_ptr<Run>& run);

// 0 when the manufacturer is the device maker's IEEE-1284 text (compared without case), else -1.
int32_t localMakerFlag(std::string_view manufacturer);

// A record in one zero-filled global memory block; null when it cannot be allocated. Free it
// with freeRecord.
DISCOVERY_RECORD* makeRecord(DWORD type, DWORD subtype, int32_t makerFlag, std::string_view address,
                             std::string_view extra, std::string_view model,
                             std::string_view description, std::string_view manufacturer);
void freeRecord(DISCOVERY_RECORD* record);

} // namespace devfinder
