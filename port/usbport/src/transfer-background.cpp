// The background transfer: one worker per handle writes a transfer memory block; the caller
// checks it to its end, when the record is collected. The status cache answers meanwhile.
#include "backend.h"
#include "platform/os/clock.h"
#include "platform/os/log.h"
#include "portsupport/global-memory.h"
#include "transfer.h"

namespace usbport {
namespace {

// Runs a write on a worker thread while the caller polls for its end. startTransfer locks the
// memory block, stores the record in the handle and starts the worker, which sends through
// writeData and updates the counters under the process lock. checkTransfer reports progress and,
// once the worker is finished, collects the record; stopTransfer does so on close. Collecting
// joins the worker, so it must happen without the process lock, which the worker needs to finish.
constexpr uint64_t kStatusEveryMs = 300;
constexpr uint32_t kErrorBusy = 170;

// Sends the whole block in one writeData call, so done stays 0 until that call returns and then
// jumps to the final count. Clearing both flags at the end is what releases a waiting
// cancelTransfer.
void workerClass(UsbHandle& h, UsbTransfer& t, const uint8_t* data) {
    DWORD timeout =
        t.timeoutMs > h.settings.writeRetryTimeout ? t.timeoutMs : h.settings.writeRetryTimeout;
    DWORD written = 0;
    uint32_t r = writeData(h, data, t.remaining, &written, timeout, true);
    std::lock_guard<std::recursive_mutex> g(processLock());
    t.done += written;
    t.remaining -= written;
    t.exitCode = static_cast<int32_t>(r);
    t.flags &= ~kFlagRunning;
    h.flags &= ~kFlagCancel;
}

// Sends one block per writeData call, so checkTransfer sees done grow: 10000 bytes at a block size
// of 4096 go out as 4096, 4096 and 1808. After a failed block it pauses, checks the status and
// retries, until timeoutMs has passed since the last complete block.
void workerMaker(UsbHandle& h, UsbTransfer& t, const uint8_t* data) {
    uint64_t lastSuccess = platform::os::steadyMs();
    uint32_t result = 0;
    for (;;) {
        DWORD remaining;
        {
            std::lock_guard<std::recursive_mutex> g(processLock());
            remaining = t.remaining;
        }
        // Stopping here leaves result at 0, so a stopped transfer is told from a complete one by
        // done alone.
        if (remaining == 0 || (t.flags & kFlagCancel) || h.closing)
            break;
        DWORD chunk =
            remaining < h.settings.transferBlockSize ? remaining : h.settings.transferBlockSize;
        DWORD written = 0;
        uint32_t r = writeData(h, data, chunk, &written, t.timeoutMs, true);
        {
            std::lock_guard<std::recursive_mutex> g(processLock());
            t.done += written;
            t.remaining -= written;
        }
        // Advances after a partial write too, so the retry starts at the first byte the device has
        // not taken.
        data += written;
        if (r == 0) {
            lastSuccess = platform::os::steadyMs();
            continue;
        }
        platform::os::sleepMs(kStatusEveryMs);
        {
            std::lock_guard<std::recursive_mutex> g(processLock());
            uint8_t s = 0;
            // The inner braces only limit the lock; the breaks below leave the retry loop itself.
            if (readPortStatus(h, h.settings.statusCheckTimeout, &s) != 0) {
                result = kErrorWriteFault;
                break;
            }
            h.status = s;
            if (s != kStatusReady) {
                result = kErrorWriteFault;
                break;
            }
        }
        // A partly sent block does not move lastSuccess, so trickling data cannot extend the time
        // limit.
        if (platform::os::steadyMs() - lastSuccess >= t.timeoutMs) {
            result = kErrorTimeout;
            break;
        }
    }
    std::lock_guard<std::recursive_mutex> g(processLock());
    t.exitCode = static_cast<int32_t>(result);
    t.flags &= ~kFlagRunning;
}

// Collects an ended transfer: joins its worker and frees the record.
void collect(UsbHandle& h) {
    // Taking the record out first leaves the handle empty, so a second call finds nothing to do.
    std::unique_ptr<UsbTransfer> t = std::move(h.transfer);
    if (!t)
        return;
    if (t->worker.joinable())
        t->worker.join();
    // Must follow the join, because the worker reads from the block until it returns.
    portsupport::gmem::globalUnlock(t->block);
    h.flags &= ~kFlagRunning;
}

} // namespace

uint32_t startTransfer(UsbHandle& h, HANDLE block, DWORD offset, DWORD length, DWORD timeoutMs) {
    if (h.transfer) {
        // One record per handle: a running transfer is not replaced, an ended one unchecked is
        // collected first.
        if (h.transfer->flags & kFlagRunning)
            return kErrorBusy;
        collect(h);
    }
    if (timeoutMs == 0)
        timeoutMs = h.kind == kKindMaker ? 180000 : 1000;
    auto t = std::make_unique<UsbTransfer>();
    // The block stays locked while the worker writes from it.
    auto* base = static_cast<const uint8_t*>(portsupport::gmem::globalLock(block));
    if (!base)
        return kErrorInvalidHandle;
    // With a 64-bit size_t the sum cannot wrap as a DWORD would: offset 0xFFFFFFF0 plus length
    // 0x20 gives 0x100000010, not 0x10.
    if (static_cast<size_t>(offset) + length > portsupport::gmem::globalSize(block)) {
        portsupport::gmem::globalUnlock(block);
        return kErrorInvalidParameter;
    }
    t->block = block;
    t->offset = offset;
    t->remaining = length;
    t->timeoutMs = timeoutMs;
    t->flags = kFlagRunning;
    h.flags |= kFlagRunning;
    // The record lives on the heap, so this reference stays valid when the pointer moves into the
    // handle.
    UsbTransfer& ref = *t;
    const uint8_t* data = base + offset;
    try {
        // Held until the record is in the handle, so the worker cannot do its final bookkeeping
        // before then.
        std::lock_guard<std::recursive_mutex> g(processLock());
        t->worker = std::thread([&h, &ref, data] {
            if (h.kind == kKindMaker)
                workerMaker(h, ref, data);
            else
                workerClass(h, ref, data);
            ref.ended = true;
        });
        h.transfer = std::move(t);
    } catch (const std::system_error&) {
        // The thread did not start and the record was not moved, so only the flag and the block
        // lock need undoing.
        h.flags &= ~kFlagRunning;
        portsupport::gmem::globalUnlock(block);
        return kErrorNotEnoughMemory;
    }
    return 0;
}

// Sets *state to 0 while running and 1 once ended. The call that reports 1 also frees the record,
// so the next one returns kErrorInvalidHandle.
uint32_t checkTransfer(UsbHandle& h, DWORD* state, DWORD* done) {
    int32_t exitCode = 0;
    {
        std::lock_guard<std::recursive_mutex> g(processLock());
        if (!h.transfer)
            return kErrorInvalidHandle;
        *done = h.transfer->done;
        bool finished = !(h.transfer->flags & kFlagRunning) || h.transfer->ended;
        if (!finished) {
            *state = 0;
            return 0;
        }
        *state = 1;
        exitCode = h.transfer->exitCode;
    }
    if (exitCode != 0)
        platform::os::logMessage(platform::os::LogLevel::Info, "usbport",
                                 "background transfer to " + h.portName + " ended with " +
                                     std::to_string(exitCode) + " after " + std::to_string(*done) +
                                     " bytes");
    collect(h);
    // The workers' own results are not passed on: done tells how far the transfer came.
    return exitCode < 0 ? static_cast<uint32_t>(exitCode) : 0;
}

// Waits in 1 ms steps for workerClass to clear a flag, so the caller must not hold the process
// lock. The record stays for checkTransfer to collect.
uint32_t cancelTransfer(UsbHandle& h) {
    if (h.kind != kKindClass)
        return kErrorInvalidParameter;
    UsbTransfer* t = h.transfer.get();
    if (!t || !(t->flags & kFlagRunning))
        return 0;
    h.flags |= kFlagCancel;
    while ((t->flags & kFlagRunning) && (h.flags & kFlagCancel))
        platform::os::sleepMs(1);
    h.flags &= ~kFlagCancel;
    return 0;
}

void stopTransfer(UsbHandle& h) {
    // Set before the join, because the supervised write loop ends early only when it sees this
    // flag.
    h.closing = true;
    if (!h.transfer)
        return;
    h.transfer->flags |= kFlagCancel;
    collect(h);
}

uint32_t readStatus(UsbHandle& h, BYTE* status, DWORD option) {
    std::lock_guard<std::recursive_mutex> g(processLock());
    // The flag stays set until the transfer is collected, so an ended but unchecked transfer still
    // gets the cached byte.
    if (h.flags & kFlagRunning) {
        *status = h.status;
        return 0;
    }
    uint8_t s = 0;
    if (readPortStatus(h, option, &s) != 0)
        return kErrorTimeout;
    h.status = s;
    *status = s;
    return 0;
}

} // namespace usbport
