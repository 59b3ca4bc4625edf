// The stand-in kind library of the dispatcher tests.
#include "fake-kind.h"

#include <cstring>

#include "platform/os/export.h"
#include "portsupport/global-memory.h"

namespace {

// Answers the three kind entries from one shared state, which a test reads and changes through
// FakeKind_State. The entries differ only in the letter they pass to serve, which first records
// the call and then acts on its code. Nothing here takes a lock, so calls must come one at a time.
FakeKindState g_state{};

// How many slots each kind code is given by the dispatcher.
int slotsOf(char entry, DWORD code) {
    switch (code) {
    case 1:
        return 4;
    case 3:
    case 4:
    case 5:
    case 10:
        return 4;
    case 6:
        return 2;
    case 12:
        // Only the USB entry gets a second slot with a status read.
        return entry == 'U' ? 2 : 1;
    case 11:
    case 3000:
    case 100:
        return 1;
    default:
        return 0;
    }
}

DWORD serve(char entry, DWORD code, HANDLE handle, UINT_PTR* slots) {
    FakeKindState& s = g_state;
    // Calls beyond the array's 256 places are still answered but leave no record.
    if (s.callCount < 256) {
        FakeKindCall& call = s.calls[s.callCount++];
        // With a null array the count is 0, so the loop below reads nothing.
        call = FakeKindCall{entry, code, handle, {}, slots ? slotsOf(entry, code) : 0};
        for (int i = 0; i < call.slotCount && i < 5; ++i)
            call.slots[i] = slots[i];
    }
    switch (code) {
    case 100:
        // Copies at most 259 characters; the last byte stays 0 from the zeroed state and ends the
        // text.
        std::strncpy(s.settings, reinterpret_cast<const char*>(slots[0]), sizeof s.settings - 1);
        return 0;
    case 1:
        if (s.openResult == 0)
            *reinterpret_cast<HANDLE*>(slots[2]) = s.openHandle;
        return s.openResult;
    case 3:
        *reinterpret_cast<DWORD*>(slots[2]) = static_cast<DWORD>(slots[1]);
        return 0;
    case 5:
        if (s.lockTransferMemory) {
            s.lockedMemory = reinterpret_cast<HANDLE>(slots[0]);
            portsupport::gmem::globalLock(s.lockedMemory);
        }
        return 0;
    case 6:
        *reinterpret_cast<DWORD*>(slots[0]) = s.transferState;
        // State 0 means still running and keeps the lock. Clearing the handle stops a later check
        // from unlocking twice.
        if (s.transferState != 0 && s.lockedMemory) {
            portsupport::gmem::globalUnlock(s.lockedMemory);
            s.lockedMemory = nullptr;
        }
        return 0;
    case 10: {
        const DWORD size = static_cast<DWORD>(slots[1]);
        // Copied only if a byte is left over, so 12 characters need a buffer of 13. The length is
        // reported either way.
        if (s.deviceId && s.deviceIdLength < size)
            std::memcpy(reinterpret_cast<char*>(slots[0]), s.deviceId, s.deviceIdLength);
        *reinterpret_cast<DWORD*>(slots[2]) = s.deviceIdLength;
        return 0;
    }
    case 12:
        if (s.statusResult == 0)
            *reinterpret_cast<BYTE*>(slots[0]) = s.statusByte;
        return s.statusResult;
    default:
        return 0;
    }
}

} // namespace

SUITE_API FakeKindState* FakeKind_State() {
    return &g_state;
}
SUITE_API DWORD USB_IO_IF(DWORD code, HANDLE h, UINT_PTR* s) {
    return serve('U', code, h, s);
}
SUITE_API DWORD PORT9100_IO_IF(DWORD code, HANDLE h, UINT_PTR* s) {
    return serve('T', code, h, s);
}
SUITE_API DWORD STDPR_IO_IF(DWORD code, HANDLE h, UINT_PTR* s) {
    return serve('S', code, h, s);
}
