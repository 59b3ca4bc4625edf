// DeviceIO_IF: the open and close, and every other code passed to the kind of the handle after
// the common checks: a live handle, a block that locks, the required slots, the counts cleared.
#include "dvlink/dvlink.h"
#include "kind.h"
#include "open.h"
#include "platform/os/clock.h"
#include "platform/os/export-guard.h"

namespace dvlink {
namespace {

namespace gmem = portsupport::gmem;

constexpr DWORD kPortStateReady = 0x1000000;

bool known(DWORD code) {
    return (code >= DVLINK_CODE_CLOSE && code <= DVLINK_CODE_SAVE_HANDLE_STATE) ||
           code == DVLINK_CODE_EXTEND;
}

// The slots a code requires (their bit set when the slot must not be 0).
unsigned requiredSlots(DWORD code) {
    switch (code) {
    case DVLINK_CODE_MEMORY_ALLOC:
    case DVLINK_CODE_MEMORY_REALLOC:
        return 0b11;
    case DVLINK_CODE_READ_MEMORY:
        return 0b10100;
    case DVLINK_CODE_WRITE_DATA:
    case DVLINK_CODE_READ_DATA:
    case DVLINK_CODE_GET_DEVICE_ID:
        return 0b111;
    case DVLINK_CODE_TRANSFER_DATA:
        return 0b100;
    case DVLINK_CODE_TRANSFER_CHECK:
        return 0b1010;
    case DVLINK_CODE_GET_TRANSFER_CAPS:
    case DVLINK_CODE_READ_STATUS:
    case DVLINK_CODE_LPT_REQUEST_23:
        return 0b1;
    case DVLINK_CODE_GET_PORT_STATE:
        return 0b1011;
    case DVLINK_CODE_RESTORE_HANDLE_STATE:
        return 0b11;
    case DVLINK_CODE_SAVE_HANDLE_STATE:
        return 0b111;
    default:
        return 0;
    }
}

// The codes that cannot do without their slots (a reset without them has the option 0).
bool takesSlots(DWORD code) {
    return code != DVLINK_CODE_CLOSE && code != DVLINK_CODE_LPT_REQUEST_24 &&
           code != DVLINK_CODE_RESET_DEVICE;
}

bool slotsPresent(DWORD code, const UINT_PTR* s) {
    const unsigned required = requiredSlots(code);
    for (int i = 0; required >> i; ++i)
        if ((required >> i & 1) && s[i] == 0)
            return false;
    // A write of memory from a source needs the count's slot.
    return !(code == DVLINK_CODE_WRITE_MEMORY && s[2] && !s[4]);
}

// Code 13: one try after another until one gives a length above 1, an error, or the time-out
// has passed since the first try; a time-out of 0 tries once.
LONG deviceId(const Kind& kind, const Device& d, UINT_PTR* s) {
    DWORD* length = slotPointer<DWORD>(s, 2);
    const uint64_t start = platform::os::steadyMs();
    for (;;) {
        DWORD got = 0;
        if (LONG e = kind.deviceIdTry(d, s, &got))
            return e;
        if (got > 1) {
            *length = got;
            return 0;
        }
        if (s[3] == 0)
            return 0;
        platform::os::sleepMs(kind.deviceIdRetryMs());
        if (platform::os::steadyMs() - start >= s[3])
            return 0;
    }
}

// Code 20: a copy of the whole handle block for the caller.
LONG saveState(const Device& d, UINT_PTR* s) {
    void* copy = copyHandleBlock(d);
    if (!copy)
        return DVLINK_NO_MEMORY;
    *slotPointer<void*>(s, 0) = copy;
    *slotPointer<DWORD>(s, 1) = d.header().innerOffset;
    *slotPointer<DWORD>(s, 2) = d.header().innerSize;
    return 0;
}

LONG onHandle(DWORD code, HANDLE handle, UINT_PTR* s) {
    Device d(handle);
    if (!d)
        return code == DVLINK_CODE_MEMORY_FREE ? DVLINK_MEMORY_FAILED : DVLINK_BAD_ARGUMENT;
    const Kind* kind = findKind(d.header().kind);
    if (!kind || (kind->needsEntry() && !d.header().entry))
        return DVLINK_BAD_ARGUMENT;
    if (takesSlots(code) && (!s || !slotsPresent(code, s)))
        return DVLINK_BAD_ARGUMENT;
    switch (code) {
    case DVLINK_CODE_MEMORY_ALLOC:
        return kind->memoryAlloc(d, s);
    case DVLINK_CODE_MEMORY_REALLOC:
        return kind->memoryReAlloc(d, s);
    case DVLINK_CODE_MEMORY_FREE:
        return kind->memoryFree(d, s);
    case DVLINK_CODE_WRITE_MEMORY:
        return kind->writeMemory(d, s);
    case DVLINK_CODE_READ_MEMORY:
        return kind->readMemory(d, s);
    case DVLINK_CODE_WRITE_DATA:
        *slotPointer<DWORD>(s, 2) = 0;
        return kind->writeData(d, s);
    case DVLINK_CODE_READ_DATA:
        *slotPointer<DWORD>(s, 2) = 0;
        return kind->readData(d, s);
    case DVLINK_CODE_TRANSFER_DATA:
        if (!s[0])
            return DVLINK_MEMORY_FAILED;
        return kind->transferData(d, s);
    case DVLINK_CODE_TRANSFER_CHECK:
        return kind->transferCheck(d, s);
    case DVLINK_CODE_GET_TRANSFER_CAPS:
        return kind->transferCaps(d, slotPointer<DWORD>(s, 0));
    case DVLINK_CODE_GET_DEVICE_ID:
        *slotPointer<DWORD>(s, 2) = 0;
        return deviceId(*kind, d, s);
    case DVLINK_CODE_RESET_DEVICE:
        return kind->reset(d, s);
    case DVLINK_CODE_READ_STATUS:
        return kind->readStatus(d, slotPointer<BYTE>(s, 0));
    case DVLINK_CODE_GET_PORT_STATE:
        *slotPointer<DWORD>(s, 1) = kPortStateReady;
        *slotPointer<BYTE>(s, 3) = 0;
        return kind->portState(d, s);
    case DVLINK_CODE_LPT_REQUEST_23:
        return kind->lptRequest23(d, s);
    case DVLINK_CODE_LPT_REQUEST_24:
        return kind->lptRequest24(d);
    case DVLINK_CODE_RESTORE_HANDLE_STATE:
        return kind->restoreState(d, s);
    case DVLINK_CODE_SAVE_HANDLE_STATE:
        return saveState(d, s);
    case DVLINK_CODE_EXTEND:
        return kind->extend(d, s);
    default:
        return 0;
    }
}

} // namespace
} // namespace dvlink

SUITE_API LONG DeviceIO_IF(DWORD code, HANDLE handle, UINT_PTR* slots) {
    using namespace dvlink;
    return platform::os::guarded<LONG>(platform::os::kResultOnly, DVLINK_NO_MEMORY, [&]() -> LONG {
        if (code == DVLINK_CODE_OPEN)
            return openDevice(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(handle)), slots);
        if (!known(code))
            return 0;
        if (!gmem::isLive(handle))
            return DVLINK_BAD_HANDLE;
        if (code == DVLINK_CODE_CLOSE)
            return closeDevice(handle);
        return onHandle(code, handle, slots);
    });
}
