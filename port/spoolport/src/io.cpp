// Direct writes and reads on the device node, bounded as the port's communication time-outs
// are: a write may take 3 s in all, a read waits 250 ms for data and 200 ms between bytes.
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "platform/devnode/devnode.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "std-device.h"

namespace spoolport {
namespace {

// The write limit and the first read limit cover a whole call. The interval only shortens a single
// wait once some bytes have arrived.
constexpr int kWriteTotalMs = 3000;
constexpr int kReadTotalMs = 250;
constexpr int kReadIntervalMs = 200;

using SteadyClock = std::chrono::steady_clock;

int msUntil(SteadyClock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the descriptor is ready for the given events or ms pass; false on time-out.
bool waitReady(int fd, short events, int ms, uint32_t* error) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        // An error or hang-up on the descriptor also counts as ready; the caller's next read or
        // write then picks up the actual errno.
        if (r > 0)
            return true;
        // The error is left untouched here, which is how callers tell a time-out (still 0) from a
        // failed poll.
        if (r == 0)
            return false;
        if (errno != EINTR) {
            *error = platform::devnode::win32FromErrno(errno);
            return false;
        }
    }
}

} // namespace

// Successive writes go into one job, started by the first of them and kept open until finishJob.
// The count is all or nothing: the full length on success, otherwise the 0 that writeData has set.
uint32_t writeToQueue(StdDevice& device, const void* data, DWORD length, DWORD* written) {
    using namespace platform::os;
    if (!device.job) {
        device.job = platform::spooler::RawJob::start(device.queue, "Veririd");
        // A failure that left no last error must still come back as nonzero, hence the fallback to
        // 29.
        if (!device.job)
            return lastError() ? lastError() : static_cast<uint32_t>(kErrorWriteFault);
    }
    if (!device.job->write(data, length)) {
        // The spooler cancelled the job; the next write starts another.
        device.job.reset();
        logMessage(LogLevel::Warning, "spoolport", "raw job to " + device.queue + " failed");
        return lastError() ? lastError() : static_cast<uint32_t>(kErrorWriteFault);
    }
    *written = length;
    return 0;
}

uint32_t finishJob(StdDevice& device) {
    using namespace platform::os;
    if (!device.job)
        return 0;
    // The job is moved out first, so the device holds none whatever finish returns, and a second
    // call gives 0.
    auto job = std::move(device.job);
    if (job->finish())
        return 0;
    logMessage(LogLevel::Warning, "spoolport",
               "raw job to " + device.queue + " was not accepted: its bytes did not reach it");
    return lastError() ? lastError() : static_cast<uint32_t>(kErrorWriteFault);
}

// The count is kept up to date even when the call fails, and runTransfer relies on that to resume
// at the right byte. If the device takes 400 of 1000 bytes and then stalls, the result is 1460
// with written at 400.
uint32_t writeData(StdDevice& device, const void* data, DWORD length, DWORD* written) {
    *written = 0;
    if (!device.queue.empty())
        return writeToQueue(device, data, length, written);
    const auto* p = static_cast<const uint8_t*>(data);
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(kWriteTotalMs);
    while (*written < length) {
        ssize_t n = ::write(device.fd, p + *written, length - *written);
        if (n > 0) {
            *written += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so EAGAIN means the device is full for now. That case,
        // like a write of 0 bytes, goes on to wait for room.
        if (n < 0 && errno != EAGAIN)
            return platform::devnode::win32FromErrno(errno);
        uint32_t error = 0;
        if (!waitReady(device.fd, POLLOUT, msUntil(deadline), &error))
            return error ? error : kErrorTimeout;
    }
    return 0;
}

uint32_t readData(StdDevice& device, void* buffer, DWORD size, DWORD* read) {
    *read = 0;
    if (!device.queue.empty())
        return kErrorNotSupported;
    auto* p = static_cast<uint8_t*>(buffer);
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(kReadTotalMs);
    while (*read < size) {
        ssize_t n = ::read(device.fd, p + *read, size - *read);
        if (n > 0) {
            *read += static_cast<DWORD>(n);
            continue;
        }
        if (n == 0)
            break; // end of data
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return platform::devnode::win32FromErrno(errno);
        // The deadline is fixed at the start and arriving data does not extend it. With bytes in
        // at 30 ms, 220 ms remain and the wait is cut to 200; with bytes in at 100 ms, the
        // remaining 150 ms are used.
        int wait = msUntil(deadline);
        if (*read > 0 && wait > kReadIntervalMs)
            wait = kReadIntervalMs;
        uint32_t error = 0;
        // On a time-out error is still 0, so running out of time is a success with whatever has
        // arrived, possibly nothing.
        if (wait == 0 || !waitReady(device.fd, POLLIN, wait, &error))
            return error;
    }
    return 0;
}

} // namespace spoolport
