// Data over the connection: one-step writes and reads, the background transfer on a thread of
// its own, file send and receive, and the progress count.
#include <algorithm>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "portsupport/global-memory.h"
#include "rawport/rawport.h"
#include "session.h"

namespace rawport {
namespace {

using namespace platform::os;
namespace gmem = portsupport::gmem;

// Moves data between the caller and the direct-IP connection through the session's api functions.
// Plain writes and reads pass no callback and use the result of the call. File calls and the
// background transfer arm s.waiting, pass onReport and sleep until the record is done.
// P9100_TransferData fills s.transfer and starts the thread, and P9100_TransferCheck polls that
// record and removes it once the thread has finished. transferMutex guards the transfer record,
// and s.waiting has a mutex of its own.
constexpr uint32_t kProgressPollMs = 300;
constexpr uint32_t kCancelGraceMs = 100;

// The flags are tested as well as the bool, because kTransferStarted is set before the thread runs
// and the bool only once the write is accepted. A finished record that nobody has collected does
// not count as running.
bool transferRunning(Session& s) {
    std::lock_guard lock(s.transferMutex);
    return s.transferRunning ||
           (s.transfer && (s.transfer->flags & (kTransferStarted | kTransferSending)));
}

// Negative results become 0. Cast directly, -1 would turn into 4294967295 bytes.
DWORD progressOf(Session& s) {
    const int32_t bytes = s.api.progress(s.address.c_str());
    return bytes > 0 ? static_cast<DWORD>(bytes) : 0;
}

// The body of the transfer thread. Its result stays here; the done count tells the caller.
void runTransfer(SessionPtr session) {
    Session& s = *session;
    const char* data = nullptr;
    DWORD length = 0, idleMs = 0;
    {
        std::lock_guard lock(s.transferMutex);
        data = s.transfer->locked + s.transfer->offset;
        length = s.transfer->length;
        idleMs = s.transfer->idleTimeoutMs;
    }
    // Armed before the write, since a report may arrive while that call is still under way.
    s.waiting.arm(WaitType::Transfer, length);
    DWORD sendLength = length;
    DWORD result = 0;
    // With a callback, 0 means that the write was accepted and the outcome follows as a report.
    // Without one, as in P9100_WriteData, success is kQorSent.
    if (s.api.write(s.address.c_str(), data, &sendLength, onReport, userDataOf(s.waiting)) != 0) {
        result = kErrorWriteFault88;
    } else {
        {
            std::lock_guard lock(s.transferMutex);
            s.transfer->flags |= kTransferSending;
            s.transferRunning = true;
        }
        uint64_t lastPoll = steadyMs();
        uint64_t idleStart = lastPoll;
        while (!s.waiting.isDone()) {
            sleepMs(1);
            bool cancel = false;
            {
                std::lock_guard lock(s.transferMutex);
                cancel = (s.transfer->flags & kTransferCancel) != 0;
            }
            if (cancel) {
                s.api.cancel(s.address.c_str());
                result = kErrorCancelled;
                break;
            }
            const uint64_t now = steadyMs();
            // The loop wakes about every millisecond to notice a report or a cancel request, but
            // asks for the progress only after more than 300 ms.
            if (now - lastPoll > kProgressPollMs) {
                lastPoll = now;
                std::lock_guard lock(s.transferMutex);
                s.transfer->done = std::max(s.transfer->done, progressOf(s));
                if (s.transfer->done != 0)
                    idleStart = now;
            }
            if (now - idleStart > idleMs) {
                s.api.cancel(s.address.c_str());
                result = kErrorTimeout;
                break;
            }
        }
    }
    int32_t finalStatus = 0;
    uint32_t finalBytes = 0;
    {
        std::lock_guard lock(s.waiting.mutex);
        // Without a report the status counts as 0, which leads to the branch below that takes the
        // byte count from the progress instead.
        finalStatus = s.waiting.done ? s.waiting.finalStatus : 0;
        finalBytes = s.waiting.finalBytes;
        s.waiting.active = false;
    }
    std::lock_guard lock(s.transferMutex);
    // A sent report is still a fault when bytes are missing: with length 1000 and 600 reported,
    // done becomes 600 and the result is a write fault.
    if (finalStatus == kQorSent) {
        s.transfer->done = finalBytes;
        if (finalBytes != length)
            result = kErrorWriteFault88;
    } else {
        // Taking the larger value keeps the count from falling back when the progress now reads 0.
        s.transfer->done = std::max(s.transfer->done, progressOf(s));
        // An earlier reason, such as a time-out or a cancel, is kept.
        if (result == 0)
            result = kErrorWriteFault88;
    }
    if (result != 0)
        logMessage(LogLevel::Info, "rawport",
                   "background transfer ended with " + std::to_string(result));
    // Clearing both flags is what P9100_TransferCheck takes as the end. The lock is held until the
    // memory is unlocked, so the record cannot be removed in between.
    s.transfer->flags &= ~(kTransferStarted | kTransferSending);
    s.transferRunning = false;
    gmem::globalUnlock(s.transfer->memory);
    s.transfer->locked = nullptr;
}

// Waits in 1 ms sleeps until the waiting record is done, cancelling once after limitMs.
void waitForFile(Session& s, uint32_t limitMs) {
    const uint64_t start = steadyMs();
    bool cancelled = false;
    while (!s.waiting.isDone()) {
        sleepMs(1);
        if (!cancelled && steadyMs() - start > limitMs) {
            s.api.cancel(s.address.c_str());
            cancelled = true;
        }
        // Leaves right after the cancel without waiting for its report, so callers must look at
        // done again.
        if (cancelled)
            break;
    }
}

} // namespace

// The checks of a data call: the network first, then no transfer running, a connection and the
// caller's pointers.
DWORD dataCallError(Session& s, const void* first, const void* second) {
    // A network error is returned ahead of the parameter checks, so it wins when both apply.
    if (DWORD error = s.networkError())
        return error;
    if (transferRunning(s) || !s.connected || !first || !second)
        return platform::os::kErrorInvalidParameter;
    return 0;
}

} // namespace rawport

using namespace rawport;
namespace gmem = portsupport::gmem;
using platform::os::kErrorInvalidParameter;

SUITE_API DWORD P9100_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                                DWORD /*timeoutMs*/) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        if (DWORD error = dataCallError(s, data, written))
            return error;
        *written = 0;
        DWORD sent = length;
        // With no callback the result of the call is final. On failure *written stays 0, even if
        // part of the data went out.
        if (s.api.write(s.address.c_str(), data, &sent, nullptr, 0) != kQorSent)
            return kErrorWriteFault88;
        *written = sent;
        return 0;
    });
}

SUITE_API DWORD P9100_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read,
                               DWORD /*timeoutMs*/) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        if (DWORD error = dataCallError(s, buffer, read))
            return error;
        *read = 0;
        // Holds the buffer size on the way in and the number of bytes received on the way out.
        DWORD got = size;
        if (s.api.read(s.address.c_str(), buffer, &got, nullptr, 0) != 0)
            return kErrorReadFault30;
        *read = got;
        return 0;
    });
}

SUITE_API DWORD P9100_TransferData(HANDLE handle, HANDLE memory, DWORD offset, DWORD length,
                                   DWORD timeoutMs) {
    return withSession(handle, [&](Session& s, SessionPtr& session) -> DWORD {
        if (DWORD error = s.networkError(); error != 0)
            return error;
        if (!s.connected || transferRunning(s))
            return kErrorInvalidParameter;
        // The sum is formed in size_t. In 32 bits an offset of 0xFFFFFFFF with length 2 would wrap
        // to 1 and pass. A range that ends exactly at the end of the block is allowed.
        if (static_cast<std::size_t>(offset) + length > gmem::globalSize(memory))
            return kErrorInvalidParameter;
        // The lock outlives this call: the thread gives it back when the transfer ends.
        auto* locked = static_cast<const char*>(gmem::globalLock(memory));
        if (!locked)
            return platform::os::lastError();
        {
            // A finished record that was never collected is overwritten here, and its byte count
            // is lost.
            std::lock_guard lock(s.transferMutex);
            TransferRecord record;
            record.memory = memory;
            record.locked = locked;
            record.offset = offset;
            record.length = length;
            record.idleTimeoutMs = timeoutMs;
            // Set before the thread exists, so a check made right after this call already sees a
            // running transfer.
            record.flags = kTransferStarted;
            s.transfer = record;
        }
        try {
            // The thread is detached and gets its own copy of the session pointer. Nothing joins
            // it, so its end shows only in the record.
            std::thread(runTransfer, session).detach();
        } catch (...) {
            // Undoes both earlier steps when the thread cannot be created, so that no transfer
            // appears to be running.
            std::lock_guard lock(s.transferMutex);
            s.transfer.reset();
            gmem::globalUnlock(memory);
            return kErrorThreadNotStarted;
        }
        return 0;
    });
}

// Reports state 0 while the transfer runs and 1 once it has ended. The reason for a failure is not
// passed on, so the caller has to compare done with the length it asked for.
SUITE_API DWORD P9100_TransferCheck(HANDLE handle, DWORD* state, DWORD* done) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        if (!state || !done)
            return kErrorInvalidParameter;
        std::lock_guard lock(s.transferMutex);
        if (!s.transfer)
            return kErrorInvalidParameter;
        *done = s.transfer->done;
        if (s.transfer->flags & (kTransferStarted | kTransferSending)) {
            *state = 0;
        } else {
            *state = 1;
            // The final state is given out once; a further check finds no record and returns an
            // invalid parameter error.
            s.transfer.reset();
        }
        return 0;
    });
}

SUITE_API DWORD P9100_WriteFile(HANDLE handle, const char* path, DWORD* sent, DWORD timeoutMs) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        if (DWORD error = dataCallError(s, path, sent))
            return error;
        *sent = 0;
        s.waiting.arm(WaitType::FileSend, 0, timeoutMs);
        if (s.api.writeFile(s.address.c_str(), path, onReport, userDataOf(s.waiting)) != 0) {
            // The call was refused, so no report is awaited any more.
            s.waiting.disarm();
            return kErrorWriteFault88;
        }
        // Waits 100 ms longer than the caller's limit: 5000 becomes 5100. The limit itself was
        // handed to arm() above.
        waitForFile(s, timeoutMs + kCancelGraceMs);
        std::lock_guard lock(s.waiting.mutex);
        s.waiting.active = false;
        // The wait ended by cancelling, so the larger of the last reported and the current
        // progress is given as the count.
        if (!s.waiting.done) {
            *sent = std::max<DWORD>(s.waiting.progress, progressOf(s));
            return kErrorWriteFault88;
        }
        *sent = s.waiting.finalBytes;
        return s.waiting.finalStatus == kQorSent ? 0 : kErrorWriteFault88;
    });
}

SUITE_API DWORD P9100_ReadFile(HANDLE handle, const char* path, DWORD* received, DWORD timeoutMs) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        if (DWORD error = dataCallError(s, path, received))
            return error;
        *received = 0;
        s.waiting.arm(WaitType::FileReceive);
        if (s.api.readFile(s.address.c_str(), path, 0x7FFFFFFF, onReport, userDataOf(s.waiting)) !=
            0) {
            s.waiting.disarm();
            return kErrorReadFault30;
        }
        waitForFile(s, timeoutMs);
        std::lock_guard lock(s.waiting.mutex);
        s.waiting.active = false;
        // Either 0 or kQorReceived counts as success. In other cases *received stays 0.
        if (s.waiting.done &&
            (s.waiting.finalStatus == 0 || s.waiting.finalStatus == kQorReceived)) {
            *received = s.waiting.finalBytes;
            return 0;
        }
        return kErrorReadFault30;
    });
}

SUITE_API DWORD P9100_Progress(HANDLE handle, DWORD* bytes) {
    return withSession(handle, [&](Session& s, SessionPtr&) -> DWORD {
        // Does not test for a running transfer, so the count can be read while one is under way.
        if (!s.connected || !bytes)
            return kErrorInvalidParameter;
        *bytes = progressOf(s);
        return 0;
    });
}
