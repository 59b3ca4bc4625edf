// The host timer Devora ends a discovery with (see devora/host-timer.h).
#pragma once

#include "devora/host-timer.h"

namespace devora {

// Starts a periodic timer on the host's thread; 0 on failure.
UINT_PTR startHostTimer(UINT elapseMs, DevoraTimerProc proc, void* procContext);
void killHostTimer(UINT_PTR timerId);
// Runs the host's queued work for the calling thread (nothing without a hook).
void processHostPending();
// Installs a service (copied), or restores the built-in one for NULL.
void installTimerService(const DEVORA_TIMER_SERVICE* service);

} // namespace devora
