// PIN job-account calls: the system-state check, the list reader (in batches of at most 100
// inquiries, the device opened for every attempt) and the three write passes.
#include <algorithm>
#include <cstring>

#include "device.h"
#include "devora/devora.h"
#include "exports.h"
#include "platform/os/clock.h"
#include "worker.h"

namespace devora {

namespace {

// Reads a device's job accounts and changes them through exchanges on a named port. A list read
// learns the user limit and the account IDs first, then inquires about the IDs batch by batch and
// builds one list from the answers; it yields the whole list or nothing. A change is checked over
// the full record array before the delete, registration and attribute commands go out. The
// exported calls return false while a worker or a discovery is active.
constexpr uint32_t kPauseBeforeReadMs = 200;

// An empty reply counts as a failure just like a failed exchange, so callers parse only non-empty
// text.
std::optional<std::string> inquire(const char* port, const char* templ, const char* what,
                                   const Timing& t) {
    ExchangeResult result =
        exchangeAnswer(makeExchange(port, commandJob({formatText(templ, what)}), t.timeoutMs,
                                    t.retry, t.intervalMs, DumpSecret::Pin));
    if (!result.ok() || result.reply.empty()) {
        return std::nullopt;
    }
    return std::move(result.reply);
}

// One attempt at a batch.
struct BatchAttempt {
    bool opened = false;                // the device could be opened
    std::optional<std::string> answers; // the raw answers; nothing when the attempt failed
};

// One attempt at a batch on a freshly opened device: the inquiries of the pending IDs, then a
// pure read of the raw answers.
BatchAttempt inquireBatch(const std::string& port, const std::vector<std::string>& pending,
                          const Timing& t) {
    // opened stays false both when the lock is not owned and when openDevice fails, and
    // readPinList gives up in either case. The lock is local to one attempt, so the wait between
    // attempts does not hold it.
    BatchAttempt attempt;
    DeviceLock lock;
    if (!lock.owns() || !openDevice(port)) {
        return attempt;
    }
    attempt.opened = true;
    // Both exchanges carry a retry count of 0, because readPinList does the repeating and asks
    // again only for the IDs still pending.
    Exchange write{port, pinInquiryJob(pending), Timing{t.timeoutMs, 0, 0}, DumpSecret::Pin};
    bool written = sendReceive(write, 0, true).ok();
    if (written) {
        // The answers are fetched by a second exchange with an empty job, so the device gets this
        // pause between the inquiries and the read.
        os::sleepMs(kPauseBeforeReadMs);
        Exchange read{port, std::string(), Timing{t.timeoutMs, 0, 0}, DumpSecret::Pin};
        ExchangeResult result = sendReceive(read, kWorkBufferSize, true);
        // Only a reply that is exactly FALSE is dropped here; longer text containing the word goes
        // on to parsePinAnswers.
        if (result.ok() && result.reply != "FALSE") {
            attempt.answers = std::move(result.reply);
        }
    }
    closeDevice();
    return attempt;
}

// GetPinItemFromDevice: the PIN device list of the device, or nothing when any step failed.
std::optional<std::string> readPinList(const std::string& port, const Timing& t) {
    auto maxAnswer = inquire(port.c_str(), kDinquireTemplate, "QORJOBACCOUNTNUMMAXUSER", t);
    if (!maxAnswer) {
        return std::nullopt;
    }
    // The limit has to be known before the IDs are parsed, since parsePinIdList takes it as an
    // argument.
    const size_t maxUsers = parsePinMaxUsers(*maxAnswer);
    auto idAnswer = inquire(port.c_str(), kInfoTemplate, "QORJOBACCOUNTID", t);
    if (!idAnswer) {
        return std::nullopt;
    }
    auto ids = parsePinIdList(*idAnswer, maxUsers);
    if (!ids) {
        os::logMessage(os::LogLevel::Error, "devora", "the device's account list is unreadable");
        return std::nullopt;
    }
    std::vector<PinAnswer> answers;
    const int32_t attempts = attemptsOf(t.retry);
    // With batches of 100, 250 IDs are asked as 0 to 99, 100 to 199 and 200 to 249; std::min keeps
    // the last end iterator inside the vector.
    for (size_t first = 0; first < ids->size(); first += kPinBatchSize) {
        std::vector<std::string> pending(ids->begin() + static_cast<std::ptrdiff_t>(first),
                                         ids->begin() + static_cast<std::ptrdiff_t>(std::min(
                                                            first + kPinBatchSize, ids->size())));
        for (int32_t attempt = 0; attempt < attempts && !pending.empty(); ++attempt) {
            if (attempt > 0) {
                // A negative interval becomes no wait: cast directly, -1 would turn into
                // 4294967295 ms, about 49 days.
                os::sleepMs(t.intervalMs < 0 ? 0u : static_cast<uint32_t>(t.intervalMs));
            }
            BatchAttempt batch = inquireBatch(port, pending, t);
            // A device that cannot be opened ends the read: only an answer is worth waiting for.
            if (!batch.opened) {
                os::logMessage(os::LogLevel::Error, "devora",
                               "the device could not be opened for the account inquiries");
                return std::nullopt;
            }
            // A failed attempt uses up one try and leaves pending as it was, so the next one
            // repeats the same inquiries.
            if (!batch.answers) {
                continue;
            }
            for (PinAnswer& answer : parsePinAnswers(*batch.answers)) {
                // An answer counts only while its ID is pending. If A, B and C are pending and the
                // answers are A, C, A, the second A is ignored and the next attempt asks for B
                // alone.
                auto it = std::find(pending.begin(), pending.end(), answer.id);
                if (it != pending.end()) {
                    pending.erase(it);
                    answers.push_back(std::move(answer));
                }
            }
        }
        // One unanswered ID discards the answers of earlier batches too, so a caller cannot take a
        // partial list for a complete one.
        if (!pending.empty()) {
            os::logMessage(os::LogLevel::Error, "devora",
                           std::to_string(pending.size()) + " accounts stayed unanswered");
            return std::nullopt;
        }
    }
    return buildPinList(maxUsers, answers);
}

} // namespace

} // namespace devora

using namespace devora;

SUITE_API BOOL Devora_PinIDSettingIsEnable(const char* port, int32_t timeoutMs, int32_t retry,
                                           int32_t intervalMs) {
    return guarded("Devora_PinIDSettingIsEnable", [&] {
        if (exportsRefused() || !hasText(port)) {
            return false;
        }
        auto answer = inquire(port, kDinquireTemplate, "QORJOBACCOUNTSYSTEM",
                              Timing{timeoutMs, retry, intervalMs});
        return answer && answer->find("OFF") != std::string::npos;
    });
}

SUITE_API BOOL Devora_GetPinItem(const char* port, DataReceiveProc callback, char* buffer,
                                 int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,
                                 int32_t retry, int32_t intervalMs) {
    return guarded("Devora_GetPinItem", [&] {
        if (exportsRefused() || !hasText(port)) {
            return false;
        }
        Timing t{timeoutMs, retry, intervalMs};
        if (callback) {
            // The worker may run after this call has returned, so the port text is copied into the
            // lambda instead of keeping the caller's pointer. In this mode buffer and replyLength
            // are not touched.
            return startWorker(WorkerKind::PinList, callback,
                               [p = std::string(port), t] { return readPinList(p, t); });
        }
        auto list = readPinList(port, t);
        if (!list) {
            if (replyLength) {
                *replyLength = 0;
            }
            return false;
        }
        // The length is stored before the size check, so a caller learns what it needs: a 300-byte
        // list and a 256-byte buffer give false, a length of 300 and an unchanged buffer.
        if (replyLength) {
            *replyLength = static_cast<int32_t>(list->size());
        }
        const size_t size = sizeOf(bufferSize);
        if (!buffer || size < list->size()) {
            return false;
        }
        // A list that fills the buffer exactly is accepted and has no zero after it, so
        // replyLength marks its end.
        std::memset(buffer, 0, size);
        std::memcpy(buffer, list->data(), list->size());
        return true;
    });
}

SUITE_API BOOL Devora_SetPinItem(const char* port, const PIN_ITEM_RECORD* records, int32_t count,
                                 int32_t timeoutMs, int32_t retry, int32_t intervalMs) {
    return guarded("Devora_SetPinItem", [&] {
        if (exportsRefused() || !hasText(port) || !records || count <= 0) {
            return false;
        }
        const PIN_ITEM_RECORD* end = records + count;
        // Every record that asks for a change must carry an ID that may stand in a command.
        for (const PIN_ITEM_RECORD* r = records; r != end; ++r) {
            // The whole array is checked before the first command is sent. A record with none of
            // the three flags set is not checked.
            if ((r->Delete || r->Registration || r->Modify) && !pinRecordId(*r)) {
                os::logMessage(os::LogLevel::Error, "devora",
                               "a job-account record has no valid ID; nothing was sent");
                return false;
            }
        }
        using Pass = std::optional<std::string> (*)(const PIN_ITEM_RECORD&);
        // The order matters: deletions are sent before registrations, and an attribute command
        // follows the registration of an account added in the same call.
        const Pass passes[] = {pinDeleteCommand, pinRegistrationCommand, pinAttributeCommand};
        bool allAccepted = true;
        for (Pass pass : passes) {
            std::vector<std::string> commands;
            for (const PIN_ITEM_RECORD* r = records; r != end; ++r) {
                if (auto command = pass(*r)) {
                    commands.push_back(std::move(*command));
                }
            }
            for (size_t first = 0; first < commands.size(); first += kPinBatchSize) {
                std::vector<std::string> batch(
                    commands.begin() + static_cast<std::ptrdiff_t>(first),
                    commands.begin() + static_cast<std::ptrdiff_t>(
                                           std::min(first + kPinBatchSize, commands.size())));
                ExchangeResult result = exchangeAnswer(makeExchange(
                    port, commandJob(batch), timeoutMs, retry, intervalMs, DumpSecret::Pin));
                // One reply covers a whole batch, so a failure word anywhere in it marks the batch
                // as refused.
                if (!result.ok() || result.reply.find("FAILED") != std::string::npos ||
                    result.reply.find("FALSE") != std::string::npos) {
                    // Later batches and passes are still sent, so false means that at least one
                    // batch failed, not that the device is unchanged.
                    allAccepted = false;
                }
            }
        }
        return allAccepted;
    });
}
