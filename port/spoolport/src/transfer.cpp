// The background transfer: a worker writes a locked transfer memory block to the device in
// chunks, retrying every 500 ms while the device takes nothing, until the idle limit passes.
#include "platform/os/clock.h"
#include "platform/os/log.h"
#include "portsupport/global-memory.h"
#include "std-device.h"

namespace spoolport {
namespace {

// Bounds one writeData call, so the cancel flag is looked at between chunks. A 100000-byte
// transfer goes out as 65535 and then 34465 bytes if each chunk is taken whole.
constexpr DWORD kChunk = 65535;
constexpr uint32_t kRetryPauseMs = 500;

// Runs on the worker thread. It ends when nothing remains, on cancel, or at the idle limit; only
// the last sets a result and is logged.
void runTransfer(StdDevice& device, Transfer& t) {
    uint64_t lastProgress = platform::os::steadyMs();
    const uint8_t* p = t.data;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(transferLock());
            if (t.remaining == 0 || (t.flags & kTransferCancel))
                break;
        }
        DWORD chunk = t.remaining < kChunk ? t.remaining : kChunk;
        DWORD written = 0;
        uint32_t r = writeData(device, p, chunk, &written);
        // Progress counts even if the chunk failed part-way: the pointer moves by what was taken,
        // and the idle clock restarts.
        if (written > 0) {
            std::lock_guard<std::mutex> g(transferLock());
            t.done += written;
            t.remaining -= written;
            p += written;
            lastProgress = platform::os::steadyMs();
        }
        if (r == 0)
            continue;
        // The limit must be exceeded, not just reached. With 2000 ms and writes that fail at once,
        // the attempts at 0 to 2000 ms all lead to another pause and the one at 2500 ms stops.
        if (written == 0 && platform::os::steadyMs() - lastProgress > t.idleLimitMs) {
            t.result = kErrorTimeout;
            break;
        }
        platform::os::sleepMs(kRetryPauseMs);
    }
    portsupport::gmem::globalUnlock(t.memory);
    if (t.result)
        platform::os::logMessage(platform::os::LogLevel::Warning, "spoolport",
                                 "background transfer to " + device.portName + " stopped after " +
                                     std::to_string(t.done) + " bytes: idle limit reached");
    // Clearing the flag comes last, after the block is unlocked, so whoever sees the transfer
    // ended can rely on the worker having let go of the memory.
    std::lock_guard<std::mutex> g(transferLock());
    t.flags &= ~kTransferRunning;
}

} // namespace

uint32_t startTransfer(StdDevice& device, HANDLE memory, DWORD offset, DWORD length) {
    {
        std::lock_guard<std::mutex> g(transferLock());
        if (device.transfer && (device.transfer->flags & kTransferRunning))
            return kErrorBusy;
    }
    // A finished transfer nobody checked is collected before the next one starts.
    if (device.transfer && device.transfer->worker.joinable())
        device.transfer->worker.join();
    // The join has to come first: destroying a std::thread that is still joinable terminates the
    // process.
    device.transfer.reset();

    auto t = std::make_unique<Transfer>();
    const auto* base = static_cast<const uint8_t*>(portsupport::gmem::globalLock(memory));
    if (!base)
        return kErrorInvalidHandle;
    // The worker writes only from inside the block.
    if (static_cast<size_t>(offset) + length > portsupport::gmem::globalSize(memory)) {
        // The sum is formed in size_t, so with 64 bits a large offset plus length cannot wrap
        // round to a small value and pass.
        portsupport::gmem::globalUnlock(memory);
        return kErrorInvalidParameter;
    }
    t->memory = memory;
    t->data = base + offset;
    t->remaining = length;
    t->idleLimitMs = device.transmissionRetryMs;
    t->flags = kTransferRunning;
    try {
        Transfer& ref = *t;
        // The new worker's first step takes this same lock, so it cannot get going until the
        // record is stored in the device.
        std::lock_guard<std::mutex> g(transferLock());
        t->worker = std::thread([&device, &ref] { runTransfer(device, ref); });
        device.transfer = std::move(t);
    } catch (const std::system_error& e) {
        // No worker exists to unlock the block, so it is done here. The device keeps no record,
        // and a later check gives 87.
        portsupport::gmem::globalUnlock(memory);
        return static_cast<uint32_t>(e.code().value() == EAGAIN ? 8 : 31);
    }
    return 0;
}

uint32_t checkTransfer(StdDevice& device, DWORD* state, DWORD* done) {
    std::unique_ptr<Transfer> ended;
    {
        std::lock_guard<std::mutex> g(transferLock());
        if (!device.transfer)
            return kErrorInvalidParameter;
        *done = device.transfer->done;
        if (device.transfer->flags & kTransferRunning) {
            *state = 0;
            return 0;
        }
        *state = 1;
        // The record is taken out under the lock, but joined after it is released, so other
        // transfers are not held up.
        ended = std::move(device.transfer);
    }
    if (ended->worker.joinable())
        ended->worker.join();
    return 0;
}

} // namespace spoolport
