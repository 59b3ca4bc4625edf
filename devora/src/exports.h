// Helpers shared by the exported functions.
#pragma once

#include <cstddef>
#include <string>

#include "busy.h"
#include "discovery.h"
#include "exchange.h"
#include "platform/os/export-guard.h"

namespace devora {

namespace os = platform::os;

// Runs the body of an export behind the suite's export barrier: an exception becomes a failure,
// logged under the export's name.
template <typename Body> BOOL guarded(const char* name, Body&& body) noexcept {
    return os::guarded<BOOL>(os::loggedAs("devora", name), 0,
                             [&]() -> BOOL { return body() ? 1 : 0; });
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
