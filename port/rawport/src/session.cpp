// Sessions, the handle blocks that carry them, and the report routine of the direct-IP library.
#include "session.h"

#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "portsupport/global-memory.h"

namespace rawport {

namespace gmem = portsupport::gmem;

// The binding is built on the first call and shared by all sessions; the language makes that first
// construction thread-safe.
portsupport::Binding& supportBinding() {
    static portsupport::Binding binding(
        {"SetDevIniFileName", "CheckIPAddress", "GetIPAddressFromPrinterName", "GetPrinterInfo5",
         "ExistCheckDriverModule", "ExistCheckApplicationModule", "GetSelectInformation",
         "InitialNetwork", "NetworkCleanup", "CheckNetworkStatus"});
    return binding;
}

// Clears the previous outcome under the lock, so a report never meets a half-reset record. Call it
// before the library call whose report is awaited.
void WaitingRecord::arm(WaitType t, uint32_t expectedLength, uint32_t limit) {
    std::lock_guard lock(mutex);
    active = true;
    type = t;
    done = false;
    finalStatus = 0;
    expected = expectedLength;
    progress = 0;
    finalBytes = 0;
    startMs = platform::os::steadyMs();
    limitMs = limit;
}

void WaitingRecord::disarm() {
    std::lock_guard lock(mutex);
    active = false;
}

bool WaitingRecord::isDone() {
    std::lock_guard lock(mutex);
    return done;
}

// The library may hand a cancel word only in progress reports; it is written only when present.
void onReport(const QorResult* r, UINT_PTR userData) {
    auto setCancel = [r](int32_t value) {
        if (r && r->cancel)
            *r->cancel = value;
    };
    auto* w = reinterpret_cast<WaitingRecord*>(userData);
    if (!w || !r) {
        setCancel(1);
        return;
    }
    std::lock_guard lock(w->mutex);
    // A report that comes after the wait was given up is answered with cancel and leaves the
    // record as it is.
    if (!w->active) {
        setCancel(1);
        return;
    }
    auto finish = [&] {
        w->finalStatus = r->status;
        // A negative byte count is stored as 0 instead of wrapping to a huge unsigned value.
        w->finalBytes = r->bytes > 0 ? static_cast<uint32_t>(r->bytes) : 0;
        w->done = true;
        setCancel(1);
    };
    // A report without a cancel word is the end of the transfer, whatever its status.
    const bool completion = r->status != 0;
    switch (w->type) {
    case WaitType::Connect:
        w->finalStatus = r->status;
        w->done = true;
        break;
    case WaitType::Transfer:
        // With 4096 expected, a report of status 0 and 1024 bytes sets progress to 1024 and lets
        // the transfer go on; one of 4096 bytes finishes it.
        if (completion || static_cast<uint32_t>(r->bytes) == w->expected) {
            finish();
        } else {
            w->progress = static_cast<uint32_t>(r->bytes);
            setCancel(0);
        }
        break;
    case WaitType::FileSend:
        // The limit is checked only when a report arrives. With limitMs 500, a status 0 report at
        // 500 ms continues and one at 501 ms finishes, leaving finalStatus 0.
        if (completion || platform::os::steadyMs() - w->startMs > w->limitMs) {
            finish();
        } else {
            w->progress = static_cast<uint32_t>(r->bytes);
            setCancel(0);
        }
        break;
    case WaitType::FileReceive:
        if (r->status == 0 || r->status == kQorReceived || r->status < 0)
            finish();
        else
            setCancel(1);
        break;
    default:
        setCancel(1);
        break;
    }
}

DWORD Session::networkError() const {
    auto check = supportBinding().get<PFN_CheckNetworkStatus>("CheckNetworkStatus");
    // A missing check function counts as no error.
    if (!check || check(network))
        return 0;
    return platform::os::lastError();
}

DWORD sessionOf(HANDLE handle, SessionPtr& session) {
    if (gmem::globalFlags(handle) & gmem::kInvalidHandle)
        return platform::os::kErrorInvalidHandle;
    gmem::Locked<SessionPtr*> block(handle);
    if (!block)
        return platform::os::lastError();
    // Copies the shared pointer while the block is locked, so the caller's session outlives a
    // close of the handle.
    session = **block.get();
    return session ? 0u : static_cast<DWORD>(platform::os::kErrorInvalidHandle);
}

} // namespace rawport
