// Helpers shared by the exported functions.
#pragma once

#include <cstddef>
#include <string>

#include "busy.h"
#include "discovery.h"
#include "exchange.h"
#include "platform/os/log.h"

namespace devora {

namespace os = platform::os;

// Runs the body of an export; an exception becomes a failure (nothing crosses the boundary).
template <typename Body> BOOL guarded(const char* name, Body&& body) noexcept {
    try {
        return body() ? 1 : 0;
    } catch (...) {
        try {
            platform::os::logMessage(platform::os::LogLevel::Error, "devora",
                                     std::string(name) + " failed unexpectedly");
        } catch (...) {
        }
        return 0;
    }
}

// The refusal rule of the exports: a worker of either kind or a discovery runs in the process.
inline bool exportsRefused() {
    return anyWorkerActive() || discoveryActive();
}

inline bool hasText(const char* text) {
    return text && text[0] != '\0';
}

inline size_t sizeOf(int32_t size) {
    return size < 0 ? 0 : static_cast<size_t>(size);
}

inline Exchange makeExchange(const char* port, std::string job, int32_t timeoutMs, int32_t retry,
                             int32_t intervalMs, DumpSecret secret = DumpSecret::None) {
    return Exchange{port, std::move(job), Timing{timeoutMs, retry, intervalMs}, secret};
}

// A read shaped as Devora_GetEMailGroup: asynchronous with a callback, else into the buffer.
BOOL readIntoBuffer(const Exchange& exchange, DataReceiveProc callback, char* buffer,
                    int32_t bufferSize, int32_t* replyLength);

} // namespace devora
