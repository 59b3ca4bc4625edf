// The host's timer, through which Devora ends a discovery on the thread that started it (the
// setup tool's user-interface thread). The host program installs its implementation once (the
// setup tool: a Qt timer on its event loop); tests install a fake. Without an installed service
// Devora uses its own: a timer thread that hands each tick to the UI thread through the UI
// services (platform/ui runOnUiThread), so the tick runs where the host's UI work runs.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// The procedure a timer calls on each tick, with the context given at its start.
typedef void (*DevoraTimerProc)(void* procContext);

typedef struct DEVORA_TIMER_SERVICE {
    void* context; // passed back to every function below
    // Starts a timer that calls proc(procContext) every elapseMs on the host thread that called
    // setTimer, until killed. Returns a non-zero identifier, 0 on failure.
    UINT_PTR (*setTimer)(void* context, UINT elapseMs, DevoraTimerProc proc, void* procContext);
    // Stops a timer; no tick of it runs after this returns (one that is running may finish).
    void (*killTimer)(void* context, UINT_PTR timerId);
    // Runs the host work queued for the calling thread (events, blocking calls of other threads
    // waiting for it), and returns. May be NULL; does nothing on a thread without such work.
    // Devora calls it while it waits for the discovery library's thread to end, so a discovery
    // callback that waits for the UI thread can finish.
    void (*processPending)(void* context);
} DEVORA_TIMER_SERVICE;

// Installs the host's timer service for the process (copied; NULL restores Devora's own).
// Refused (0) while a discovery runs.
SUITE_API BOOL Devora_SetTimerService(const DEVORA_TIMER_SERVICE* service);

typedef BOOL (*PFN_Devora_SetTimerService)(const DEVORA_TIMER_SERVICE*);

#ifdef __cplusplus
}
#endif
