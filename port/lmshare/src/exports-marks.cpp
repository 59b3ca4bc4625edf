// Application presence and operation marks, printer and monitor status, status codes.
#include <algorithm>
#include <cstring>

#include "exports.h"

namespace os = platform::os;
using namespace lmshare;

namespace {

// Copies a count-prefixed code area out to the caller; tooSmallExtra is added to the count
// reported when the caller's array is too small.
uint32_t copyCodes(const uint32_t* area, uint32_t storedCount, DWORD* codes, DWORD* count,
                   uint32_t tooSmallExtra) {
    // The stored count comes from the monitor, so it is limited before it sizes the copy: 300
    // becomes 255, the words the area really has.
    const uint32_t c = clampedCount(storedCount);
    const DWORD capacity = *count;
    // Nothing is copied in this case. With 10 codes stored and room for 5, the caller gets 10
    // back, or 11 when tooSmallExtra is 1.
    if (capacity < c) {
        *count = c + tooSmallExtra;
        return os::kErrorInsufficientBuffer;
    }
    // The exports let codes be null when the capacity is 0, and memcpy must not be given a null
    // pointer even for zero bytes.
    if (c > 0) {
        std::memcpy(codes, area, c * sizeof(uint32_t));
    }
    *count = c;
    return 0;
}

} // namespace

SUITE_API BOOL AP_ApplicationStatusOn(LMSHARE_HANDLE handle, DWORD presenceBits,
                                      DWORD operationBits) {
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        sweepDeadHolders(b);
        // The same bits go into the block and into this handle's slot of the holder table within
        // one call, so the shared counters and the record of who set them stay in step. Change
        // both or neither.
        markOn(b.block, presenceBits, operationBits);
        recordMarksOn(b.holders, b.slot, presenceBits, operationBits);
        return 0;
    });
}

SUITE_API BOOL AP_ApplicationStatusOff(LMSHARE_HANDLE handle, DWORD presenceBits,
                                       DWORD operationBits) {
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        sweepDeadHolders(b);
        // Mirrors AP_ApplicationStatusOn: what leaves the block must leave this slot's record too,
        // or the two would disagree about what the handle still counts.
        markOff(b.block, presenceBits, operationBits);
        recordMarksOff(b.holders, b.slot, presenceBits, operationBits);
        return 0;
    });
}

SUITE_API BOOL AP_GetApplicationStatus(LMSHARE_HANDLE handle, DWORD* presenceBits,
                                       DWORD* operationBits) {
    if (presenceBits == nullptr && operationBits == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    // Cleared before the handle is even looked up, so a failed call leaves zeros rather than old
    // values in the caller's words.
    if (presenceBits != nullptr) {
        *presenceBits = 0;
    }
    if (operationBits != nullptr) {
        *operationBits = 0;
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        sweepDeadHolders(b);
        if (presenceBits != nullptr) {
            *presenceBits = b.block.presenceBits;
        }
        if (operationBits != nullptr) {
            *operationBits = b.block.operationBits;
        }
        return 0;
    });
}

SUITE_API BOOL AP_GetApplicationExistNumber(LMSHARE_HANDLE handle, DWORD bitIndex, DWORD* count) {
    // Valid indexes are 0 to 31; the check keeps the read inside useCounters. Unlike in
    // AP_GetApplicationStatus, *count keeps its old value on failure.
    if (bitIndex >= kCounterSlots || count == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        sweepDeadHolders(b);
        *count = b.block.useCounters[bitIndex];
        return 0;
    });
}

SUITE_API BOOL AP_SetPrinterStatus(LMSHARE_HANDLE handle, DWORD status1, DWORD status2,
                                   DWORD status3) {
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        // All three words are set in one block call, so LM_GetPrinterStatus does not pick up a mix
        // of two settings.
        b.block.printerStatus[0] = status1;
        b.block.printerStatus[1] = status2;
        b.block.printerStatus[2] = status3;
        return 0;
    });
}

SUITE_API BOOL LM_GetPrinterStatus(LMSHARE_HANDLE handle, DWORD* status1, DWORD* status2,
                                   DWORD* status3) {
    DWORD* out[3] = {status1, status2, status3};
    if (status1 == nullptr && status2 == nullptr && status3 == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    // Null entries are skipped here and below, so a caller may ask for just one or two of the
    // words.
    for (DWORD* p : out) {
        if (p != nullptr) {
            *p = 0;
        }
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        for (int i = 0; i < 3; ++i) {
            if (out[i] != nullptr) {
                *out[i] = b.block.printerStatus[i];
            }
        }
        return 0;
    });
}

SUITE_API BOOL LM_GetMonitorStatus(LMSHARE_HANDLE handle, DWORD* first, DWORD* second) {
    if (first == nullptr && second == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    if (first != nullptr) {
        *first = 0;
    }
    if (second != nullptr) {
        *second = 0;
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        // Only bit 0 is passed on: a monitor word of 6 reads as 0 and one of 7 as 1.
        if (first != nullptr) {
            *first = b.block.monitorWord1 & 1u;
        }
        if (second != nullptr) {
            *second = b.block.monitorWord2 & 1u;
        }
        return 0;
    });
}

SUITE_API BOOL AP_SetStatusCodeAll(LMSHARE_HANDLE handle, const DWORD* codes, DWORD* count) {
    if (codes == nullptr || count == nullptr || *count < 4) {
        return fail(os::kErrorInvalidParameter);
    }
    // A count of 10 stores 8 codes and zeros at indexes 8 and 9; a count of 300 is cut to 255,
    // storing 253 codes and zeros at 253 and 254. The minimum of 4 thus means at least two real
    // codes.
    const uint32_t n = std::min<uint32_t>(*count, kCodeSlots);
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        // The caller's last two entries are not read. Slots from n on keep their earlier contents,
        // and statusCodeCount is left alone because it is the monitor's word.
        std::memcpy(b.block.statusCodes, codes, (n - 2) * sizeof(uint32_t));
        b.block.statusCodes[n - 2] = 0;
        b.block.statusCodes[n - 1] = 0;
        return 0;
    });
}

SUITE_API BOOL LM_GetStatusCodeAll(LMSHARE_HANDLE handle, DWORD* codes, DWORD* count) {
    // A null array with a count of 0 is allowed as a size query: it fails with 122 and sets
    // *count, or succeeds if no codes are stored.
    if (count == nullptr || (codes == nullptr && *count != 0)) {
        return fail(os::kErrorInvalidParameter);
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        return copyCodes(b.block.statusCodes, b.block.statusCodeCount, codes, count, 0);
    });
}

SUITE_API BOOL LM_GetWarningPrintStatusCodeAll(LMSHARE_HANDLE handle, DWORD* codes, DWORD* count) {
    if (count == nullptr || (codes == nullptr && *count != 0)) {
        return fail(os::kErrorInvalidParameter);
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        // The extra 1 applies only to the too-small answer; a successful call reports the plain
        // number of codes.
        return copyCodes(b.block.warningCodes, b.block.warningCodeCount, codes, count, 1);
    });
}
