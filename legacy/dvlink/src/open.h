// Opening and closing a port (codes 1 and 2).
#pragma once

#include "kind.h"

namespace dvlink {

// Code 1 with the open mode and the caller's slots.
LONG openDevice(DWORD mode, const UINT_PTR* slots);
// Code 2, under the dispatcher's lock: the kind's close, then the library and the block are
// freed, also when the kind's close failed. 0 for a block that cannot be locked.
LONG closeDevice(HANDLE handle);
// The same without taking the lock (for a failed open that holds it already).
LONG closeHandle(HANDLE handle);

} // namespace dvlink
