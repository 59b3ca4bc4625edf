// Writes: the data goes out in requests of TransferBlockSize bytes; a request that stalls is
// watched every 5 ms, the printer's status every 300 ms, and one that moved less than it was
// given ends the write with 1460.
#include "backend.h"
#include "platform/os/clock.h"
#include "transfer.h"

namespace usbport {
namespace {

constexpr uint32_t kPollMs = 5;
constexpr uint64_t kStatusEveryMs = 300;

// Reads and caches the status byte under the process lock; a failed read leaves `fallback`
// (or, when fallback is null, the byte cached before). Returns the byte now cached.
uint8_t refreshStatus(UsbHandle& h, const uint8_t* fallback) {
    std::lock_guard<std::recursive_mutex> g(processLock());
    uint8_t s = 0;
    if (readPortStatus(h, h.settings.statusCheckTimeout, &s) == 0)
        h.status = s;
    else if (fallback)
        h.status = *fallback;
    return h.status;
}

// One request; *moved is what the device took. Its result is not passed on by the caller.
uint32_t writeRequest(UsbHandle& h, const uint8_t* data, DWORD length, DWORD timeoutMs,
                      DWORD* moved) {
    *moved = 0;
    if (h.kind == kKindMaker) {
        const uint8_t ready = kStatusReady;
        uint8_t s = refreshStatus(h, &ready);
        if (h.settings.busyCheck == 0)
            return kErrorWriteFault;
        if (s != kStatusReady)
            return kErrorNotReady;
    } else if (h.settings.busyCheck == 0) {
        return kErrorWriteFault;
    }
    Channel* channel = writeChannel(h);
    if (!channel)
        return kErrorInvalidHandle;
    const uint32_t reopens = h.reopens;

    IoResult r = channel->write(data, length);
    *moved = static_cast<DWORD>(r.count);
    if (r.error == 0 && *moved == length)
        return 0;
    if (r.error != 0 && r.error != kErrorIoPending)
        return kErrorWriteFault;

    uint64_t lastGrowth = platform::os::steadyMs();
    uint64_t lastStatus = lastGrowth;
    while (*moved < length && !h.closing) {
        platform::os::sleepMs(kPollMs);
        r = channel->write(data + *moved, length - *moved);
        uint64_t now = platform::os::steadyMs();
        if (r.count > 0) {
            *moved += static_cast<DWORD>(r.count);
            lastGrowth = now;
        }
        if (*moved == length)
            break;
        if (r.error != 0 && r.error != kErrorIoPending)
            break;
        if (now - lastStatus >= kStatusEveryMs) {
            lastStatus = now;
            uint8_t status = refreshStatus(h, nullptr);
            // A status read that reopened the devices took this request's device with it.
            if (h.reopens != reopens)
                return kErrorTimeout;
            if (status != kStatusReady)
                break;
        }
        if (now - lastGrowth >= timeoutMs)
            break;
    }
    if (*moved == length)
        return 0;
    platform::os::sleepMs(kPollMs);
    cancelRequest(h, *channel);
    return kErrorTimeout;
}

} // namespace

uint32_t writeData(UsbHandle& h, const uint8_t* data, DWORD length, DWORD* written, DWORD timeoutMs,
                   bool fromWorker) {
    *written = 0;
    if (!writeChannel(h))
        return kErrorInvalidHandle;
    if (h.kind == kKindClass && !fromWorker) {
        const uint8_t notReady = 0x15;
        if (refreshStatus(h, &notReady) != kStatusReady)
            return kErrorNotReady;
    }
    DWORD requestTimeout = timeoutMs;
    if (h.kind == kKindClass && h.settings.writeRetryTimeout > requestTimeout)
        requestTimeout = h.settings.writeRetryTimeout;

    std::unique_lock<std::recursive_mutex> whole(processLock(), std::defer_lock);
    if (h.kind == kKindMaker)
        whole.lock();
    while (*written < length) {
        DWORD remaining = length - *written;
        DWORD chunk =
            remaining < h.settings.transferBlockSize ? remaining : h.settings.transferBlockSize;
        DWORD moved = 0;
        writeRequest(h, data + *written, chunk, requestTimeout, &moved);
        *written += moved;
        if (moved < chunk)
            return kErrorTimeout;
    }
    return 0;
}

} // namespace usbport
