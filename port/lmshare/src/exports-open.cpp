// Opening and freeing a port's block.
#include <string>

#include "exports.h"
#include "printer.h"

namespace lmshare {

// The common path of exports that work on an open block: it turns the handle into its Share, runs
// op through withBlock and converts the result. op returns 0 for success or an error code, which
// becomes the thread's last error with a BOOL of 0.
BOOL blockCall(LMSHARE_HANDLE handle, const std::function<uint32_t(LockedBlock&)>& op) noexcept {
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        // Holding a shared_ptr keeps the Share alive until op is done, even if another thread
        // frees the handle meanwhile.
        std::shared_ptr<Share> share = findShare(handle);
        if (!share) {
            return fail(platform::os::kErrorInvalidParameter);
        }
        const uint32_t error = share->withBlock(op);
        return error == 0 ? 1 : fail(error);
    });
}

namespace {

BOOL openShare(const std::string& port, std::string printer, LMSHARE_HANDLE* handle) {
    uint32_t error = 0;
    std::unique_ptr<Share> share = Share::open(port, std::move(printer), error);
    if (!share) {
        // An open that fails without giving a code still reports a general failure, so the caller
        // does not find an error of 0.
        return fail(error != 0 ? error : platform::os::kErrorGenFailure);
    }
    *handle = registerShare(std::move(share));
    return 1;
}

} // namespace

} // namespace lmshare

using namespace lmshare;

SUITE_API BOOL GetShareInformation(const char* printerName, LMSHARE_HANDLE* handle) {
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        if (printerName == nullptr || handle == nullptr) {
            return fail(platform::os::kErrorInvalidParameter);
        }
        *handle = nullptr;
        std::string port;
        const uint32_t error = portOfPrinter(printerName, port);
        // The caller's handle is already null here, so a failed lookup leaves no stale value
        // behind.
        if (error != 0) {
            return fail(error);
        }
        return openShare(port, printerName, handle);
    });
}

SUITE_API BOOL GetShareInformationEx(const char* portName, LMSHARE_HANDLE* handle) {
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        if (portName == nullptr || handle == nullptr) {
            return fail(platform::os::kErrorInvalidParameter);
        }
        *handle = nullptr;
        return openShare(portName, std::string(), handle);
    });
}

SUITE_API BOOL FreeShareInformation(LMSHARE_HANDLE handle) {
    return platform::os::guarded<BOOL>(0, [&]() -> BOOL {
        // Taking the handle out of the registry first makes a second free fail with invalid
        // parameter. The Share itself goes when its last shared_ptr does, which may be in a
        // blockCall still running on another thread.
        std::shared_ptr<Share> share = unregisterShare(handle);
        if (!share) {
            return fail(platform::os::kErrorInvalidParameter);
        }
        return 1;
    });
}

SUITE_API BOOL DllEntryPoint(HMODULE, DWORD, void*) {
    return 1;
}
