// The send-and-receive engine on which every export stands: open, write the job once, read the
// reply in chunks with retries that only read, close, and cut out the answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/protocol.h"

namespace devora {

struct Timing {
    int32_t timeoutMs = 0;
    int32_t retry = 0;
    int32_t intervalMs = 0;
};

// One exchange.
struct Exchange {
    std::string port;
    std::string job; // the bytes as sent (tags already expanded); empty: a pure read
    Timing timing;
    DumpSecret secret = DumpSecret::None;
};

enum class ExchangeStatus {
    Ok,
    Busy,        // the device lock could not be taken
    OpenFailed,  // the device could not be opened (or opened again)
    WriteFailed, // the job was not written in full
    PortError,   // the port library failed a read; the device was closed
    Overflow,    // the reply would not fit the reply buffer
    NoAnswer,    // nothing (that answers the job) was read in any attempt
};

struct ExchangeResult {
    ExchangeStatus status = ExchangeStatus::NoAnswer;
    std::string reply; // the answers (or the raw reply of a pure read); empty unless Ok
    bool ok() const { return status == ExchangeStatus::Ok; }
};

// Number of attempts of a retry value: bit 15 ignored, never less than one.
int32_t attemptsOf(int32_t retry);

// Runs one exchange (SendReceiveWithRetry). receiveSize 0: the job is only written and the
// result is Ok when it was written in full. Otherwise the reply may hold at most receiveSize
// bytes. alreadyOpen: the caller holds the device open; the engine neither opens nor closes it.
// Blocks; holds the device lock throughout.
ExchangeResult sendReceive(const Exchange& exchange, size_t receiveSize, bool alreadyOpen);

// A job that wants a reply, run with a work buffer of kWorkBufferSize.
inline ExchangeResult exchangeAnswer(const Exchange& exchange) {
    return sendReceive(exchange, kWorkBufferSize, false);
}

// A job that is only written.
inline bool exchangeWrite(const Exchange& exchange) {
    return sendReceive(exchange, 0, false).ok();
}

// Copies a reply into a caller's buffer (zeroed over its size first) when it fits; stores the
// length when asked. The result rules of Devora_DataSendReceive.
bool deliverToBuffer(const ExchangeResult& result, char* buffer, size_t size, size_t* length);

} // namespace devora
