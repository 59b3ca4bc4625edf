// Vzublpt_IO_IF: the one entry of the parallel-port library.
#include "lpt-driver.h"
#include "platform/os/export-guard.h"
#include "ruvuzeva/ruvuzeva.h"

namespace {

using namespace ruvuzeva;

// Reads slot i of the argument block as T. Slots are raw machine words, so a pointer is
// reinterpreted while a value is narrowed, a DWORD keeping the low 32 bits.
template <typename T> T arg(const UINT_PTR* block, int i) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(block[i]);
    else
        return static_cast<T>(block[i]);
}

// The operations that need an open driver.
int onDriver(DWORD operation, const std::shared_ptr<Driver>& d, UINT_PTR* b) {
    Driver& dr = *d;
    switch (operation) {
    case VZUBLPT_TRANSFER_STATE:
        return transferState(dr, arg<DWORD*>(b, 0), arg<DWORD*>(b, 1));
    case VZUBLPT_MEMORY_ALLOC:
        return memoryAlloc(dr, arg<DWORD>(b, 0), arg<HANDLE*>(b, 1));
    case VZUBLPT_MEMORY_COPY_IN:
        return memoryCopyIn(dr, b[0], arg<const void*>(b, 1), arg<DWORD>(b, 2), arg<DWORD*>(b, 3));
    case VZUBLPT_MEMORY_COPY_OUT:
        return memoryCopyOut(dr, b[0], arg<void*>(b, 1), arg<DWORD>(b, 2), arg<DWORD*>(b, 3));
    // Only the memory and the offset are passed on; the option in the third slot is not read.
    case VZUBLPT_MEMORY_COMMIT:
        return memoryCommit(dr, b[0], arg<DWORD>(b, 1));
    case VZUBLPT_MEMORY_RESIZE:
        return memoryResize(dr, b[0], arg<DWORD>(b, 1));
    case VZUBLPT_MEMORY_FREE:
        return memoryFree(dr, b[0]);
    case VZUBLPT_TRANSFER:
        return startTransfer(d, b[0], b[1], arg<DWORD>(b, 2));
    // One call does one direction. A write needs both data and its count pointer and then wins,
    // leaving the read slots unread; the read half is tried only when the write half is
    // incomplete.
    case VZUBLPT_WRITE_READ: {
        DWORD* written = arg<DWORD*>(b, 2);
        DWORD* read = arg<DWORD*>(b, 5);
        if (b[0] && written)
            return writeBytes(dr, arg<const uint8_t*>(b, 0), arg<DWORD>(b, 1), written);
        if (b[3] && read)
            return readBytes(dr, arg<uint8_t*>(b, 3), arg<DWORD>(b, 4), read);
        return VZUBLPT_FAILED;
    }
    case VZUBLPT_STATUS:
        return readStatus(dr, arg<BYTE*>(b, 0));
    case VZUBLPT_DEVICE_ID:
        return readDeviceId(dr, arg<char*>(b, 0), arg<DWORD>(b, 1), arg<DWORD*>(b, 2));
    case VZUBLPT_CAPS:
        return capabilities(dr, arg<DWORD*>(b, 0));
    // Of the eight words only word 0, the mode, and word 2, the write inactivity limit in ms, are
    // kept.
    case VZUBLPT_SET_PARAMS: {
        const DWORD* params = arg<const DWORD*>(b, 0);
        std::lock_guard<std::mutex> g(dr.lock);
        dr.mode = params[0];
        dr.busyTimeoutMs = params[2];
        return VZUBLPT_OK;
    }
    case VZUBLPT_REVERSE:
        return openReverseChannel(dr);
    case VZUBLPT_EPP:
        return switchToEpp(dr);
    default:
        return VZUBLPT_FAILED;
    }
}

} // namespace

// The port number is ignored: a driver is found by its driver number alone.
SUITE_API int Vzublpt_IO_IF(DWORD operation, DWORD driver, DWORD, UINT_PTR* block) {
    return platform::os::guarded<int>(VZUBLPT_FAILED, [&]() -> int {
        switch (operation) {
        case VZUBLPT_SETTINGS:
            return VZUBLPT_OK; // the library keeps no settings of its own
        case VZUBLPT_OPEN:
            if (!block)
                return VZUBLPT_FAILED;
            return openDriver(arg<const char*>(block, 1), arg<DWORD*>(block, 2),
                              arg<DWORD*>(block, 3));
        case VZUBLPT_CLOSE:
            return closeDriver(driver);
        // Kept apart from onDriver because a reset carries no argument block, which the default
        // branch insists on.
        case VZUBLPT_RESET: {
            auto d = findDriver(driver);
            return d ? resetPrinter(*d) : VZUBLPT_FAILED;
        }
        default: {
            // The shared pointer keeps the driver alive until the operation returns, even if
            // another thread closes it meanwhile. A null block is refused here because onDriver
            // indexes it unchecked; this also holds for operations that read no slot, such as
            // VZUBLPT_EPP.
            auto d = findDriver(driver);
            if (!d || !block)
                return VZUBLPT_FAILED;
            return onDriver(operation, d, block);
        }
        }
    });
}
