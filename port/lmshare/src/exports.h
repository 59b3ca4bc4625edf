// Helpers shared by the exported functions: the handle lookup and the result and last-error
// rules. Every export runs behind platform::os::guarded, which keeps every exception inside.
#pragma once

#include <functional>
#include <new>

#include "lmshare/lmshare.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "share.h"

namespace lmshare {

// A failed export: sets the last error and returns 0.
inline BOOL fail(uint32_t error) {
    platform::os::setLastError(error);
    return 0;
}

// Runs a value operation on the handle's block under the port's mutex: 87 for an unknown
// handle, otherwise the operation's error code (0 success, the last error left alone).
BOOL blockCall(LMSHARE_HANDLE handle, const std::function<uint32_t(LockedBlock&)>& op) noexcept;

} // namespace lmshare
