// The send-and-receive engine.
#include "exchange.h"

#include <cstring>
#include <vector>

#include "device.h"
#include "dump.h"
#include "platform/os/clock.h"
#include "platform/os/log.h"

namespace devora {

namespace os = platform::os;

namespace {

// Waited before each read pass of an exchange that has a job, retries included; a pure read starts
// at once.
constexpr uint32_t kPauseBeforeReadMs = 500;
// Waited after each stored chunk, so a reply that arrives in 3 chunks spends 600 ms here on top of
// the port's own waiting.
constexpr uint32_t kPauseBetweenChunksMs = 200;

// Negative caller values count as 0. A plain cast would turn -1 into 4294967295 ms, a wait of
// weeks.
uint32_t nonNegative(int32_t value) {
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}

// Writes the whole job (WriteDeviceData); a port error closes the device.
bool writeDeviceData(std::string_view data, uint32_t timeoutMs, DumpSecret secret) {
    size_t done = 0;
    while (done < data.size()) {
        DWORD written = 0;
        // Built anew on each pass because address and remaining size both move with done: after
        // 100 of 300 bytes, the next call offers 200 bytes from offset 100.
        UINT_PTR slots[4] = {reinterpret_cast<UINT_PTR>(data.data() + done),
                             static_cast<UINT_PTR>(data.size() - done),
                             reinterpret_cast<UINT_PTR>(&written), timeoutMs};
        DWORD rc = deviceCall(kIoWrite, slots);
        if (rc != 0) {
            os::logMessage(os::LogLevel::Warning, "devora",
                           "write failed with " + std::to_string(rc));
            closeDevice();
            break;
        }
        // A count of zero would repeat the loop forever, and one above the remainder would make
        // the next subtraction wrap around. Both end the loop with the device left open, unlike a
        // port error.
        if (written == 0 || written > data.size() - done) {
            break;
        }
        done += written;
    }
    // Only the part the port accepted is dumped, so a broken write shows how far it got.
    writeCommunicationDump(data.substr(0, done), DumpDirection::Send, secret);
    if (done != data.size()) {
        os::logMessage(os::LogLevel::Warning, "devora",
                       "wrote " + std::to_string(done) + " of " + std::to_string(data.size()) +
                           " bytes");
        return false;
    }
    return true;
}

struct ReadOutcome {
    ExchangeStatus status = ExchangeStatus::Ok;
    std::string bytes;
};

// Reads until the device stops sending (ReadDeviceData). A reply that would not fit size fails.
ReadOutcome readDeviceData(size_t size, uint32_t firstTimeoutMs, uint32_t laterTimeoutMs,
                           DumpSecret secret) {
    ReadOutcome out;
    // Rounds up to a multiple of 256 that is always larger than size: 1000 gives (3 + 1) * 256 =
    // 1024, and 256 gives 512. The spare room lets a single read return more than size, which is
    // how an overlong reply is noticed.
    const size_t chunkSize = (size / 256 + 1) * 256;
    std::vector<char> chunk(chunkSize);
    for (;;) {
        std::memset(chunk.data(), 0, chunk.size());
        DWORD count = 0;
        // The first read may use the full timeout, since the device may still be working; once
        // bytes have arrived, the shorter one decides that the reply is over.
        UINT_PTR slots[4] = {reinterpret_cast<UINT_PTR>(chunk.data()),
                             static_cast<UINT_PTR>(chunkSize), reinterpret_cast<UINT_PTR>(&count),
                             out.bytes.empty() ? firstTimeoutMs : laterTimeoutMs};
        DWORD rc = deviceCall(kIoRead, slots);
        if (rc != 0) {
            os::logMessage(os::LogLevel::Warning, "devora",
                           "read failed with " + std::to_string(rc));
            closeDevice();
            out.status = ExchangeStatus::PortError;
            break;
        }
        // An empty read is the normal end of a reply, not an error. If nothing came before it, the
        // status stays Ok with no bytes, and sendReceive takes that as a reason for another
        // attempt.
        if (count == 0) {
            break;
        }
        // With size 1000 and 900 bytes held, 100 more are accepted and 101 fail. The chunk that
        // fails is not appended, so it is missing from the dump too.
        if (count > chunkSize || out.bytes.size() + count > size) {
            os::logMessage(os::LogLevel::Error, "devora",
                           "the reply is longer than " + std::to_string(size) + " bytes");
            out.status = ExchangeStatus::Overflow;
            break;
        }
        out.bytes.append(chunk.data(), count);
        os::sleepMs(kPauseBetweenChunksMs);
    }
    // Dumped before the clearing below, so the part received ahead of an error is still recorded.
    writeCommunicationDump(out.bytes, DumpDirection::Receive, secret);
    if (out.status != ExchangeStatus::Ok) {
        out.bytes.clear();
    }
    return out;
}

} // namespace

int32_t attemptsOf(int32_t retry) {
    // 0x8003 becomes 3 and gives 4 attempts. Clearing bit 15 also keeps the addition below from
    // overflowing, as the largest possible value is 0x7FFF7FFF.
    int32_t extra = retry & ~0x8000;
    return extra < 0 ? 1 : extra + 1;
}

ExchangeResult sendReceive(const Exchange& x, size_t receiveSize, bool alreadyOpen) {
    ExchangeResult result;
    DeviceLock lock;
    if (!lock.owns()) {
        result.status = ExchangeStatus::Busy;
        return result;
    }
    if (x.port.empty()) {
        result.status = ExchangeStatus::OpenFailed;
        return result;
    }
    const uint32_t timeoutMs = nonNegative(x.timing.timeoutMs);
    const uint32_t intervalMs = nonNegative(x.timing.intervalMs);
    const int32_t attempts = attemptsOf(x.timing.retry);
    const bool engineOpens = !alreadyOpen;

    // Closes what the engine opened and hands the result back.
    auto finish = [&](ExchangeStatus status, std::string reply = {}) {
        // A failed port call has already closed the device, hence the second test. A device opened
        // by the caller is left alone here.
        if (engineOpens && deviceIsOpen()) {
            closeDevice();
        }
        result.status = status;
        result.reply = std::move(reply);
        return result;
    };

    if (engineOpens && !openDevice(x.port)) {
        return finish(ExchangeStatus::OpenFailed);
    }
    bool closedAfterReply = false;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            os::sleepMs(intervalMs);
        }
        // Reached when the previous attempt read something that did not answer the job: the device
        // was closed after that reply and must be opened again to read on.
        if (engineOpens && closedAfterReply) {
            if (!openDevice(x.port)) {
                return finish(ExchangeStatus::OpenFailed);
            }
            closedAfterReply = false;
        }
        if (!deviceIsOpen()) {
            return finish(ExchangeStatus::PortError);
        }
        // The job goes out on the first attempt only, so a retry cannot make the device carry out
        // a command twice.
        if (attempt == 0 && !x.job.empty() && !writeDeviceData(x.job, timeoutMs, x.secret)) {
            return finish(ExchangeStatus::WriteFailed);
        }
        if (receiveSize == 0) {
            return finish(ExchangeStatus::Ok);
        }
        if (!x.job.empty()) {
            os::sleepMs(kPauseBeforeReadMs);
        }
        // Later chunks get a tenth of the timeout: 3000 ms becomes 300, and values below 10 become
        // 0.
        ReadOutcome read = readDeviceData(receiveSize, timeoutMs, timeoutMs / 10, x.secret);
        if (read.status != ExchangeStatus::Ok) {
            return finish(read.status);
        }
        // Nothing arrived, so the device stays open and the next attempt reads on the same handle.
        if (read.bytes.empty()) {
            continue;
        }
        if (engineOpens) {
            closeDevice();
            closedAfterReply = true;
        }
        if (x.job.empty()) {
            return finish(ExchangeStatus::Ok, std::move(read.bytes));
        }
        std::string answers = extractAnswers(x.job, read.bytes);
        if (!answers.empty()) {
            return finish(ExchangeStatus::Ok, std::move(answers));
        }
    }
    return finish(ExchangeStatus::NoAnswer);
}

bool deliverToBuffer(const ExchangeResult& result, char* buffer, size_t size, size_t* length) {
    if (buffer && size > 0) {
        std::memset(buffer, 0, size);
    }
    // The length is reported even when the reply does not fit, so a caller can learn the size it
    // needs. A failed exchange reports 0.
    const size_t n = result.ok() ? result.reply.size() : 0;
    if (length) {
        *length = n;
    }
    // A reply of exactly size bytes is accepted and then has no zero after it; callers that need a
    // terminator must check for that themselves.
    if (!result.ok() || !buffer || n > size) {
        return false;
    }
    std::memcpy(buffer, result.reply.data(), n);
    return true;
}

} // namespace devora
