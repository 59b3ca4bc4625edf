// Worker threads. A worker runs detached inside this library (which is never unloaded, so a
// caller may let go of it while a worker still runs) and calls its callback exactly once. The
// worker is done with the device and gives up its busy mark and its named lock before it calls
// back: a device call made from the callback, or right after it, is served. The answer stays the
// worker's until the callback returns.
#include "worker.h"

#include <system_error>
#include <thread>

#include "platform/os/log.h"

namespace devora {

namespace os = platform::os;

namespace {

void runWorker(WorkerKind kind, DataReceiveProc callback,
               const std::function<std::optional<std::string>()>& work) {
    static const char kEmpty[1] = {0};
    if (!enterWorkerLock(kind)) {
        clearWorkerActive(kind);
        callback(kEmpty, 0);
        workerThreadEnded(kind);
        return;
    }
    std::optional<std::string> answer;
    try {
        answer = work();
    } catch (...) {
        os::logMessage(os::LogLevel::Error, "devora", "a worker's exchange failed");
        answer.reset();
    }
    leaveWorkerLock(kind);
    clearWorkerActive(kind);
    if (answer && !answer->empty()) {
        callback(answer->c_str(), static_cast<int32_t>(answer->size()));
    } else {
        callback(kEmpty, 0);
    }
    workerThreadEnded(kind);
}

} // namespace

bool startWorker(WorkerKind kind, DataReceiveProc callback,
                 std::function<std::optional<std::string>()> work) {
    if (!callback || !markWorkerActive(kind)) {
        return false;
    }
    try {
        std::thread thread(runWorker, kind, callback, std::move(work));
        thread.detach();
        return true;
    } catch (const std::system_error&) {
        os::logMessage(os::LogLevel::Error, "devora", "cannot start a worker thread");
        clearWorkerActive(kind);
        workerThreadEnded(kind);
        return false;
    }
}

bool startSendReceiveWorker(Exchange exchange, DataReceiveProc callback) {
    return startWorker(WorkerKind::SendReceive, callback,
                       [x = std::move(exchange)]() -> std::optional<std::string> {
                           ExchangeResult result = exchangeAnswer(x);
                           if (!result.ok()) {
                               return std::nullopt;
                           }
                           return std::move(result.reply);
                       });
}

} // namespace devora
