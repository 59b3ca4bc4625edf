// The busy registry: at most one worker of each kind per process (an in-process mark, set before
// a start returns and cleared once the worker is done with the device, before it calls back) and
// per desktop (a named lock of the kind's name, taken by the worker). Apart from the mark, the
// registry counts the worker threads still in the library (until their callbacks return).
#pragma once

namespace devora {

enum class WorkerKind { SendReceive = 2, PinList = 4 };

// The kind's lock name ("DATA_SEND_RCV_THREAD", "PIN_INFO_GET_THREAD").
const char* workerName(WorkerKind kind);

// Sets the in-process mark and counts the worker's thread; false when a worker of the kind is
// already marked.
bool markWorkerActive(WorkerKind kind);
void clearWorkerActive(WorkerKind kind);
bool isWorkerActive(WorkerKind kind);
bool anyWorkerActive();
// The worker's thread leaves the library (its callback has returned, or it never started).
void workerThreadEnded(WorkerKind kind);
// Whether a worker's thread is in the library, its callback included.
bool anyWorkerThread();

// Takes the kind's named lock: at most 180 one-millisecond tries, 500 ms apart (BusyEntry).
bool enterWorkerLock(WorkerKind kind);
// Gives it back (BusyLeave).
void leaveWorkerLock(WorkerKind kind);

} // namespace devora
