// Colour and density values, the copy-density download and the status byte.
#include <algorithm>
#include <cstring>

#include "device.h"
#include "devora/devora.h"
#include "exports.h"
#include "worker.h"

namespace devora {

namespace {

// Reads and sets the colour and density values of a device, downloads density data to it and reads
// its status byte. The value calls format commands around the names below, send them as one job
// and parse the reply or report whether the write succeeded. The two value reads can hand the
// exchange to a worker instead, which leaves the caller's structure unfilled. The status call goes
// to the device directly, under the device lock. The exports return false while a worker or a
// discovery is active.
constexpr const char* kHue = "QORSCANTOPRINTHUE";
constexpr const char* kSaturation = "QORSCANTOPRINTSATURATION";
constexpr const char* kDensity = "QORXFERADJUSTRESULT";
constexpr int32_t kDownloadRetry = 0x8005;
constexpr int32_t kDownloadIntervalMs = 10'000;
// Limits the reply that counts as a success and, less one byte for the terminator, the text copied
// to the caller.
constexpr size_t kDownloadAnswerSize = 256;
// Tested alone, so other bits do not matter: a status of 0x18 reports ready as 1 and 0x08 reports
// 0.
constexpr uint8_t kReadyBit = 0x10;

// The text is placed in a command line, so it must be present, within the length limit and free of
// what isLineSafe rejects.
bool isValueText(std::string_view text) {
    return !text.empty() && text.size() <= kValueMaxLength && isLineSafe(text);
}

} // namespace

} // namespace devora

using namespace devora;

SUITE_API BOOL Devora_GetColorAdjustValue(const char* port, DataReceiveProc callback,
                                          COLOR_ADJUST_VALUE* value, int32_t timeoutMs,
                                          int32_t retry, int32_t intervalMs) {
    return guarded("Devora_GetColorAdjustValue", [&] {
        if (exportsRefused() || !hasText(port) || !value) {
            return false;
        }
        // Cleared before the exchange, so a failed read leaves zeros and not the caller's old
        // values.
        std::memset(value, 0, sizeof *value);
        // Both inquiries travel in one job, because parseColorAnswer expects hue and saturation in
        // the same reply.
        Exchange exchange = makeExchange(port,
                                         commandJob({formatText(kDinquireTemplate, kHue),
                                                     formatText(kDinquireTemplate, kSaturation)}),
                                         timeoutMs, retry, intervalMs);
        if (callback) {
            // The worker is not given the structure, so the caller keeps "0" in both fields and
            // has to take the result from the callback.
            std::strcpy(value->Hue, "0");
            std::strcpy(value->Saturation, "0");
            return startSendReceiveWorker(std::move(exchange), callback);
        }
        ExchangeResult result = exchangeAnswer(exchange);
        if (!result.ok()) {
            return false;
        }
        auto parsed = parseColorAnswer(result.reply);
        if (!parsed) {
            os::logMessage(os::LogLevel::Error, "devora", "the colour values are unreadable");
            return false;
        }
        *value = *parsed;
        return true;
    });
}

SUITE_API BOOL Devora_SetColorAdjustValue(const char* port, DEVORA_VALUE_TEXT hue,
                                          DEVORA_VALUE_TEXT saturation, int32_t timeoutMs,
                                          int32_t retry, int32_t intervalMs) {
    return guarded("Devora_SetColorAdjustValue", [&] {
        if (exportsRefused() || !hasText(port)) {
            return false;
        }
        std::string_view hueText = fieldText(hue.Text);
        std::string_view saturationText = fieldText(saturation.Text);
        // Both values are checked before the job is built, so a bad saturation also keeps the hue
        // from being sent.
        if (!isValueText(hueText) || !isValueText(saturationText)) {
            os::logMessage(os::LogLevel::Error, "devora", "refused a colour value");
            return false;
        }
        // Only the hue passes through turnHueSign; the saturation is sent as given.
        std::string deviceHue = turnHueSign(hueText);
        // A string_view need not end in a zero, so the saturation is copied into a string for
        // c_str(). That temporary lives until the commandJob call has finished.
        std::string job = commandJob(
            {formatText(kDefaultTemplate, kHue, deviceHue.c_str()),
             formatText(kDefaultTemplate, kSaturation, std::string(saturationText).c_str())});
        return exchangeWrite(makeExchange(port, std::move(job), timeoutMs, retry, intervalMs));
    });
}

SUITE_API BOOL Devora_GetScannerDensityAdjustParams(const char* port, DataReceiveProc callback,
                                                    SCANNER_DENSITY_PARAMS* params,
                                                    int32_t timeoutMs, int32_t retry,
                                                    int32_t intervalMs) {
    return guarded("Devora_GetScannerDensityAdjustParams", [&] {
        if (exportsRefused() || !hasText(port)) {
            return false;
        }
        Exchange exchange = makeExchange(port, commandJob({formatText(kInquireTemplate, kDensity)}),
                                         timeoutMs, retry, intervalMs);
        if (callback) {
            return startSendReceiveWorker(std::move(exchange), callback);
        }
        // params is required only on this path, because the callback path does not use it.
        if (!params) {
            return false;
        }
        std::memset(params, 0, sizeof *params);
        ExchangeResult result = exchangeAnswer(exchange);
        // The parser writes straight into the caller's structure, so its contents count only when
        // the call returns true.
        return result.ok() && parseDensityAnswer(result.reply, *params);
    });
}

SUITE_API BOOL Devora_SetScannerDensityAdjustParams(const char* port, SCANNER_DENSITY_PARAMS params,
                                                    int32_t timeoutMs, int32_t retry,
                                                    int32_t intervalMs) {
    return guarded("Devora_SetScannerDensityAdjustParams", [&] {
        // An empty first value refuses the call; the emptiness of the other values is not tested
        // here.
        if (exportsRefused() || !hasText(port) || fieldText(params.Value[0][0]).empty()) {
            return false;
        }
        // The values end up in one command, so a single unsuitable one stops the job before
        // anything is sent.
        for (const auto& group : params.Value) {
            for (const auto& value : group) {
                if (!isLineSafe(fieldText(value))) {
                    os::logMessage(os::LogLevel::Error, "devora", "refused a density value");
                    return false;
                }
            }
        }
        std::string job =
            commandJob({formatText(kDefaultTemplate, kDensity, densityValueList(params).c_str())});
        return exchangeWrite(makeExchange(port, std::move(job), timeoutMs, retry, intervalMs));
    });
}

SUITE_API BOOL Devora_SetScannerDensityAdjustData(const char* port, const void* data,
                                                  int32_t dataLength, char* answer,
                                                  int32_t answerSize, int32_t timeoutMs,
                                                  int32_t /*unused1*/, int32_t /*unused2*/) {
    return guarded("Devora_SetScannerDensityAdjustData", [&] {
        if (exportsRefused() || !hasText(port) || !data || dataLength <= 0) {
            return false;
        }
        // The view is built with an explicit length, so zero bytes inside the data do not cut it
        // short.
        std::string job = densityDownloadJob(
            std::string_view(static_cast<const char*>(data), static_cast<size_t>(dataLength)));
        // The caller's last two arguments are ignored; the download uses its own retry setting and
        // an interval of 10 seconds.
        ExchangeResult result = exchangeAnswer(
            makeExchange(port, std::move(job), timeoutMs, kDownloadRetry, kDownloadIntervalMs));
        // A reply of 257 bytes or more fails the call even though the exchange itself succeeded.
        bool ok = result.ok() && result.reply.size() <= kDownloadAnswerSize;
        const size_t size = sizeOf(answerSize);
        if (answer && size > 0) {
            // The answer buffer is optional. When given, it is cleared on failure too, and the
            // zeros also terminate the text copied below.
            std::memset(answer, 0, size);
            if (ok) {
                std::string_view text(result.reply);
                // Without a zero byte find returns npos, and std::min turns that into the full
                // length.
                text = text.substr(0, std::min(text.find('\0'), text.size()));
                // One byte stays free for the terminator: a 200-byte text and a 64-byte buffer
                // give 63 characters, and the call still returns true.
                size_t n = std::min({text.size(), kDownloadAnswerSize - 1, size - 1});
                std::memcpy(answer, text.data(), n);
            }
        }
        return ok;
    });
}

SUITE_API BOOL Devora_GetDeviceStatus(const char* port, int32_t* ready, int32_t /*unused1*/,
                                      int32_t /*unused2*/, int32_t /*unused3*/) {
    return guarded("Devora_GetDeviceStatus", [&] {
        if (exportsRefused() || !hasText(port) || !ready) {
            return false;
        }
        // The lock must be owned before the device is opened, and being local it is released after
        // closeDevice.
        DeviceLock lock;
        if (!lock.owns() || !openDevice(port)) {
            return false;
        }
        BYTE status = 0;
        // The slot carries the address of status as an integer, so status has to outlive the
        // device call.
        UINT_PTR slots[1] = {reinterpret_cast<UINT_PTR>(&status)};
        DWORD rc = deviceCall(kIoReadStatus, slots);
        // Closed before rc is examined, so a failed status call does not leave the device open.
        // ready is written only on success.
        closeDevice();
        if (rc != 0) {
            return false;
        }
        *ready = (status & kReadyBit) ? 1 : 0;
        return true;
    });
}
