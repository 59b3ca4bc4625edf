// Reads: each pass asks whether data waits, reads up to TransferBlockSize with an inactivity
// time-out, and the read ends on a short answer, on silence after data, or at its deadline.
// A device error reopens the back end once.
#include "backend.h"
#include "platform/os/clock.h"
#include "transfer.h"

namespace usbport {
namespace {

// Reads from the device in passes and recovers once from a device error. readData chooses the
// inactivity limit and runs readLoop, which asks for waiting data and calls readRequest for each
// block. The device's own error travels beside the result, because readData decides by it whether
// to reopen and run the loop again. The maker's kind holds the process lock throughout, the class
// kind only for its first check.
constexpr uint32_t kAfterDataMs = 100;
constexpr uint32_t kClassPassPauseMs = 10;

// One read request: completes when data arrives. *error receives the device's error for the
// recovery decision.
uint32_t readRequest(UsbHandle& h, Channel& channel, uint8_t* buffer, DWORD size,
                     DWORD inactivityMs, DWORD* moved, uint32_t* error) {
    *moved = 0;
    IoResult r = channel.read(buffer, size);
    if (r.error == 0 && r.count > 0) {
        *moved = static_cast<DWORD>(r.count);
        return 0;
    }
    // A read that ends at once without data also lands here with error 0: the class kind reports
    // kErrorNotReady, the maker's kind 0.
    if (r.error != kErrorIoPending) {
        *error = r.error;
        return h.kind == kKindClass ? kErrorNotReady : r.error;
    }
    const uint64_t start = platform::os::steadyMs();
    for (;;) {
        platform::os::sleepMs(1);
        r = channel.read(buffer, size);
        if (r.count > 0) {
            *moved = static_cast<DWORD>(r.count < size ? r.count : size);
            return 0;
        }
        if (r.error != kErrorIoPending) {
            cancelRequest(h, channel);
            *error = r.error;
            return 0;
        }
        if (platform::os::steadyMs() - start >= inactivityMs) {
            cancelRequest(h, channel);
            platform::os::sleepMs(5);
            *error = kErrorIoPending;
            return kErrorTimeout;
        }
    }
}

uint32_t readLoop(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* read, DWORD timeoutMs,
                  DWORD inactivityMs, uint32_t* error) {
    Channel* channel = readChannel(h);
    if (!channel) {
        *error = kErrorInvalidHandle;
        return kErrorInvalidHandle;
    }
    // Kept because the limit is changed to readIntervalTimeout once data has arrived.
    const DWORD firstInactivity = inactivityMs;
    uint64_t deadlineStart = platform::os::steadyMs();
    bool hadData = false;
    while (*read < size) {
        DWORD remaining = size - *read;
        DWORD request =
            remaining < h.settings.transferBlockSize ? remaining : h.settings.transferBlockSize;
        std::optional<bool> available = dataAvailable(h);
        DWORD moved = 0;
        // An unknown answer is treated like waiting data; only a definite no skips the read.
        if (!available || *available) {
            uint32_t r =
                readRequest(h, *channel, buffer + *read, request, inactivityMs, &moved, error);
            *read += moved;
            if (r != 0)
                return r;
        }
        if (moved > 0) {
            // With a block size of 4096 and a 5000-byte answer, the first pass moves 4096 and goes
            // on, the second moves 904 and ends the read.
            if (moved < request || *read == size)
                return 0;
            platform::os::sleepMs(kAfterDataMs);
            inactivityMs = h.settings.readIntervalTimeout;
            deadlineStart = platform::os::steadyMs();
            hadData = true;
        } else {
            // Covers an answer that is an exact multiple of the block size, where no short block
            // marks the end.
            if (hadData)
                return 0;
            if (available && *available) {
                platform::os::sleepMs(kAfterDataMs);
                inactivityMs = firstInactivity;
                deadlineStart = platform::os::steadyMs();
            }
        }
        // With timeoutMs 0 this holds on the first pass, so the loop runs once.
        if (platform::os::steadyMs() - deadlineStart >= timeoutMs) {
            *error = 0;
            return kErrorTimeout;
        }
        if (h.kind == kKindClass)
            platform::os::sleepMs(kClassPassPauseMs);
    }
    return 0;
}

} // namespace

uint32_t readData(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* read, DWORD timeoutMs) {
    *read = 0;
    std::unique_lock<std::recursive_mutex> whole(processLock(), std::defer_lock);
    if (h.kind == kKindClass) {
        std::lock_guard<std::recursive_mutex> g(processLock());
        // Leaves the device to the background worker: the caller gets success with *read at 0.
        if ((h.flags & kFlagRunning) && h.status == kStatusReady)
            return 0;
    } else {
        whole.lock();
    }
    // This limits one silent request, while timeoutMs still limits the loop. For the maker's kind
    // with readRetryTimeout 1000, a timeoutMs of 500 gives 1000, but 50 stays 50.
    DWORD inactivity = timeoutMs ? timeoutMs : h.settings.readRetryTimeout;
    if (h.kind == kKindMaker && timeoutMs > 100 && timeoutMs < h.settings.readRetryTimeout)
        inactivity = h.settings.readRetryTimeout;

    uint32_t error = 0;
    uint32_t r = readLoop(h, buffer, size, read, timeoutMs, inactivity, &error);
    if (r == 0 && readChannel(h))
        return 0;
    if (givesUpAtOnce(error))
        return 0;
    if (!reopenBackend(h))
        return error;
    uint32_t ignored = 0;
    // *read is not reset, so the second run appends after the bytes the first one delivered. Its
    // result is dropped, and *read tells how much came.
    readLoop(h, buffer, size, read, timeoutMs, inactivity, &ignored);
    return 0;
}

} // namespace usbport
