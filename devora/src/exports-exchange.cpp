// Raw exchange, open and close.
#include <cstring>

#include "device.h"
#include "devora/devora.h"
#include "exports.h"
#include "worker.h"

namespace devora {

// With a callback the exchange moves to a worker: buffer and replyLength stay untouched, and the
// result only says whether the worker started. Without one the call blocks until the exchange is
// over.
BOOL readIntoBuffer(const Exchange& exchange, DataReceiveProc callback, char* buffer,
                    int32_t bufferSize, int32_t* replyLength) {
    if (callback) {
        return startSendReceiveWorker(exchange, callback) ? 1 : 0;
    }
    size_t length = 0;
    bool ok = deliverToBuffer(exchangeAnswer(exchange), buffer, sizeOf(bufferSize), &length);
    if (replyLength) {
        *replyLength = static_cast<int32_t>(length);
    }
    return ok ? 1 : 0;
}

} // namespace devora

using namespace devora;

SUITE_API BOOL Devora_DataSendReceive(const char* port, const char* job, int32_t jobLength,
                                      BOOL noReply, DataReceiveProc callback, char* receive,
                                      UINT receiveSize, UINT* replyLength, int32_t timeoutMs,
                                      int32_t retry, int32_t intervalMs, BOOL alreadyOpen) {
    return guarded("Devora_DataSendReceive", [&] {
        // Only an active send-and-receive worker refuses the call here; workers of another kind
        // are not asked about.
        if (isWorkerActive(WorkerKind::SendReceive) || !hasText(port)) {
            return false;
        }
        std::string bytes;
        // A null job or a length of zero or less leaves bytes empty, which the engine treats as a
        // pure read.
        if (job && jobLength > 0) {
            bytes = expandCallerJob(std::string_view(job, static_cast<size_t>(jobLength)));
        }
        // A raw job may carry anything (a password command, an account list): the dump masks
        // what each block's commands or echoes name.
        Exchange exchange =
            makeExchange(port, std::move(bytes), timeoutMs, retry, intervalMs, DumpSecret::Detect);
        // The callback is tested first, so with one given noReply, alreadyOpen and the receive
        // buffer have no effect.
        if (callback) {
            return startSendReceiveWorker(std::move(exchange), callback);
        }
        // A receive size of 0 makes the engine return right after the write, without any read.
        if (noReply) {
            return sendReceive(exchange, 0, alreadyOpen != 0).ok();
        }
        size_t length = 0;
        bool ok = deliverToBuffer(sendReceive(exchange, kWorkBufferSize, alreadyOpen != 0), receive,
                                  receiveSize, &length);
        // Stored on failure as well: 0 after a failed exchange, the full length when the reply was
        // too long for receive.
        if (replyLength) {
            *replyLength = static_cast<UINT>(length);
        }
        return ok;
    });
}

SUITE_API BOOL Devora_OpenDevice(const char* /*printerName*/, const char* port) {
    return guarded("Devora_OpenDevice", [&] {
        if (!hasText(port)) {
            return false;
        }
        // The lock is held only for the opening, while the device stays open after the return.
        // Later exchanges must pass a non-zero alreadyOpen to use that handle and leave it open.
        DeviceLock lock;
        return lock.owns() && openDevice(port);
    });
}

SUITE_API BOOL Devora_CloseDevice(void) {
    return guarded("Devora_CloseDevice", [&] {
        DeviceLock lock;
        // False has two causes: the lock was not obtained in time, or no device was open.
        return lock.owns() && closeDevice();
    });
}

SUITE_API BOOL Devora_WorkerIsRunning(void) {
    // A worker runs until its callback has returned; the library takes calls again from the
    // moment it calls back.
    return guarded("Devora_WorkerIsRunning", [] { return anyWorkerThread() ? 1 : 0; });
}
