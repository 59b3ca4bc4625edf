// The device calls and the asynchronous colour read.
#include "device.h"

#include <cstring>
#include <mutex>

#include "platform/os/log.h"
#include "platform/ui/services.h"
#include "settings.h"
#include "state.h"

namespace tintora {

namespace {

constexpr size_t kValueMax = 15;
constexpr UINT kRevisionReplySize = 512;
constexpr int32_t kDownloadReplySize = 256;

// Built on first use, so code running during static initialisation finds it constructed. An empty
// hook means no cursor, which both ends of WaitCursor test for.
WaitCursorHook& waitCursorHook() {
    static WaitCursorHook hook;
    return hook;
}

// The wait cursor for a scope, ended on every path.
class WaitCursor {
public:
    WaitCursor() {
        if (waitCursorHook()) {
            waitCursorHook()(true);
        }
    }
    ~WaitCursor() {
        if (waitCursorHook()) {
            waitCursorHook()(false);
        }
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A synchronous call inside the guard: the mark is cleared when the call returns.
template <typename Fn> bool guarded(Fn&& call) {
    // Declared first, so it is destroyed last: the cursor covers the guard's own test and goes
    // away only after the mark is cleared.
    WaitCursor cursor;
    SharedInfo& shared = programState().shared;
    // On refusal the call never runs and endOperation is skipped, because this call set no mark.
    // The caller gets the same false as for a failed exchange.
    if (!shared.beginOperation()) {
        return false;
    }
    // The mark is cleared by a plain statement, not by a destructor, so the callable has to return
    // normally; an exception would leave the mark set.
    bool ok = call();
    shared.endOperation();
    return ok;
}

DEVORA_VALUE_TEXT valueText(const std::string& text) {
    DEVORA_VALUE_TEXT out = {};
    // The zeroed struct supplies the terminator: at most sizeof Text - 1 bytes are copied, and a
    // longer text is cut without notice.
    std::memcpy(out.Text, text.data(), std::min(text.size(), sizeof out.Text - 1));
    return out;
}

// The read waiting for its answer.
struct PendingRead {
    // Guards the two fields below, which change together: the read is started on one thread and
    // may be answered on the library's worker.
    std::mutex mutex;
    bool pending = false;
    ColourReadHandler handler;
};

PendingRead& pendingRead() {
    static PendingRead read;
    return read;
}

void onColourAnswer(const char* text, int32_t length) {
    deliverColourAnswer(text, length);
}

} // namespace

void setWaitCursorHook(WaitCursorHook hook) {
    waitCursorHook() = std::move(hook);
}

// For example "12", CR LF, form feed, "-5", CR LF: the CR is at 2, the saturation starts at 5, and
// the result is hue "-12" and saturation "-5".
ColourTexts parseColourAnswer(std::string_view text) {
    ColourTexts out;
    size_t cr = text.find('\r');
    out.hue = std::string(text.substr(0, std::min(cr, kValueMax)));
    // The three separator characters are skipped by count, not checked. The bound keeps substr
    // from throwing; without a CR the saturation stays empty.
    if (cr != std::string_view::npos && cr + 3 <= text.size()) {
        std::string_view rest = text.substr(cr + 3);
        out.saturation = std::string(rest.substr(0, std::min(rest.find('\r'), kValueMax)));
    }
    // An empty hue becomes "-" here, which colourValue then refuses because no digit follows the
    // sign.
    if (out.hue != "0") {
        if (!out.hue.empty() && out.hue[0] == '-') {
            out.hue.erase(0, 1);
        } else {
            out.hue.insert(0, "-");
        }
    }
    return out;
}

std::optional<int> colourValue(const std::string& text, size_t maxDigits) {
    size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    // The first test catches both an empty text and a lone "-". The digit limit also keeps the sum
    // below from overflowing at the default of 3.
    if (start == text.size() || text.size() - start > maxDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    // Tested on the magnitude, before the sign is applied: "-100" passes, "101" and "-101" do not.
    if (value > 100) {
        return std::nullopt;
    }
    return start ? -value : value;
}

bool DeviceAccess::readRevision(const std::string& address) {
    Revision& revision = programState().revision;
    // Emptied before the exchange, so a failed query leaves no earlier versions behind and
    // densityAdjustSupported answers false.
    revision = {};
    COMM_TIMING t = communicationTiming();
    std::string job = revisionJob();
    char reply[kRevisionReplySize] = {};
    UINT length = 0;
    bool exchanged = guarded([&] {
        return Devora_DataSendReceive(address.c_str(), job.data(), static_cast<int32_t>(job.size()),
                                      0, nullptr, reply, sizeof reply, &length, t.timeoutMs,
                                      t.retryCount, t.retryIntervalMs, 0) == 1;
    });
    if (!exchanged || length == 0) {
        return false;
    }
    // The view is limited to the buffer's 512 bytes, whatever length the library reports.
    std::optional<Revision> parsed =
        parseRevision(std::string_view(reply, std::min<size_t>(length, sizeof reply)));
    if (!parsed) {
        platform::os::logMessage(platform::os::LogLevel::Error, "tintora",
                                 "the firmware revision is unreadable");
        return false;
    }
    revision = *parsed;
    return true;
}

// Does not use guarded(): the call returns before the answer is there, so the mark must stay set
// until deliverColourAnswer clears it.
bool DeviceAccess::startColourRead(const std::string& address, ColourReadHandler handler) {
    COMM_TIMING t = communicationTiming();
    SharedInfo& shared = programState().shared;
    if (!shared.beginOperation()) {
        return false;
    }
    PendingRead& read = pendingRead();
    {
        // Stored before the library is called, since the answer may arrive before that call
        // returns. The lock is released first, so that deliverColourAnswer can take it.
        std::lock_guard<std::mutex> lock(read.mutex);
        read.pending = true;
        read.handler = std::move(handler);
    }
    COLOR_ADJUST_VALUE value = {};
    if (Devora_GetColorAdjustValue(address.c_str(), onColourAnswer, &value, t.timeoutMs,
                                   t.retryCount, t.retryIntervalMs) != 1) {
        {
            // A refused start takes the handler back, so a caller that got false has none left
            // waiting.
            std::lock_guard<std::mutex> lock(read.mutex);
            read.pending = false;
            read.handler = nullptr;
        }
        shared.endOperation();
        return false;
    }
    return true;
}

void deliverColourAnswer(const char* text, int32_t length) {
    PendingRead& read = pendingRead();
    ColourReadHandler handler;
    {
        std::lock_guard<std::mutex> lock(read.mutex);
        // Cleared before the pending test, so an abandoned read releases the mark too. Holding the
        // mutex keeps this from running while closeSharedInfo closes the handle.
        programState().shared.endOperation();
        if (!read.pending) {
            return;
        }
        read.pending = false;
        // Moved out so that it runs without the lock and may itself start another read. The
        // moved-from function has no specified state, hence the explicit reset.
        handler = std::move(read.handler);
        read.handler = nullptr;
    }
    std::optional<ColourTexts> values;
    if (text && length > 0) {
        ColourTexts parsed = parseColourAnswer(std::string_view(text, static_cast<size_t>(length)));
        // One unreadable value discards both. A null or empty answer skips this test and reaches
        // the handler as nothing, without a log entry.
        if (colourValue(parsed.hue) && colourValue(parsed.saturation)) {
            values = parsed;
        } else {
            platform::os::logMessage(platform::os::LogLevel::Error, "tintora",
                                     "the colour values are unreadable");
        }
    }
    // Handed over without waiting: the worker ends at once (giving the device library back for
    // the next call), and an answer the UI thread never takes, at the program's end, holds it
    // nowhere.
    if (handler) {
        platform::ui::services().runOnUiThread(
            [handler = std::move(handler), values = std::move(values)] { handler(values); }, false);
    }
}

void abandonColourRead() {
    PendingRead& read = pendingRead();
    // The operation mark is left alone, because the exchange may still be running; its answer
    // clears it.
    std::lock_guard<std::mutex> lock(read.mutex);
    read.pending = false;
    read.handler = nullptr;
}

void closeSharedInfo() {
    PendingRead& read = pendingRead();
    // Locks here instead of calling abandonColourRead: the mutex is not recursive, and forgetting
    // and closing must be one step for a late answer.
    std::lock_guard<std::mutex> lock(read.mutex);
    read.pending = false;
    read.handler = nullptr;
    programState().shared.close();
}

bool DeviceAccess::setColour(const std::string& address, const std::string& hue,
                             const std::string& saturation) {
    COMM_TIMING t = communicationTiming();
    return guarded([&] {
        // Passes a retry count of 1 in place of the configured one; timeout and interval still
        // come from the settings.
        return Devora_SetColorAdjustValue(address.c_str(), valueText(hue), valueText(saturation),
                                          t.timeoutMs, 1, t.retryIntervalMs) == 1;
    });
}

bool DeviceAccess::readDensityParams(const std::string& address, SCANNER_DENSITY_PARAMS& out) {
    COMM_TIMING t = communicationTiming();
    return guarded([&] {
        return Devora_GetScannerDensityAdjustParams(address.c_str(), nullptr, &out, t.timeoutMs,
                                                    t.retryCount, t.retryIntervalMs) == 1;
    });
}

bool DeviceAccess::sendDensityTable(const std::string& address, const void* table, int32_t size,
                                    std::string& reply) {
    reply.clear();
    // Refused before the guard, so neither the cursor nor the mark is touched and the reply stays
    // empty.
    if (!table || size <= 0) {
        return false;
    }
    COMM_TIMING t = communicationTiming();
    char answer[kDownloadReplySize] = {};
    bool ok = guarded([&] {
        return Devora_SetScannerDensityAdjustData(address.c_str(), table, size, answer,
                                                  sizeof answer, t.timeoutMs, 1,
                                                  t.retryIntervalMs) == 1;
    });
    // Copied on failure too, so the caller can judge the device's text. The bounded length covers
    // an answer that fills the buffer without a terminator.
    reply.assign(answer, strnlen(answer, sizeof answer));
    return ok;
}

} // namespace tintora
