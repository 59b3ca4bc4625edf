// The two worker kinds of the asynchronous calls.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "busy.h"
#include "devora/devora.h"
#include "exchange.h"

namespace devora {

// Starts a worker of the kind that runs work and hands its answer to callback (length 0 when
// work failed, or when the kind's named lock could not be taken). The in-process busy mark is
// set before this returns and cleared, with the named lock given back, before the callback
// runs. False, with no callback to follow, when a worker of the kind is already running or no
// thread could be started.
bool startWorker(WorkerKind kind, DataReceiveProc callback,
                 std::function<std::optional<std::string>()> work);

// The send-and-receive worker of one exchange (DATA_SEND_RCV_THREAD).
bool startSendReceiveWorker(Exchange exchange, DataReceiveProc callback);

} // namespace devora
