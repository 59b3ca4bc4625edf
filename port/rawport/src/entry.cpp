// The kind entry PORT9100_IO_IF: the kind codes of the dispatcher onto the P9100_ operations.
#include "platform/os/lasterror.h"
#include "rawport/rawport.h"
#include "session.h"

namespace {

// Turns the untyped slot array of a kind call into typed arguments and hands them to the matching
// P9100_ operation or to a session function. ptr() reads a slot as an address and num() as a
// number. The meaning of a slot depends on the code.
template <typename T> T* ptr(const UINT_PTR* s, int i) {
    return reinterpret_cast<T*>(s[i]);
}
// Keeps the low 32 bits of the slot.
DWORD num(const UINT_PTR* s, int i) {
    return static_cast<DWORD>(s[i]);
}

} // namespace

SUITE_API DWORD PORT9100_IO_IF(DWORD code, HANDLE handle, UINT_PTR* s) {
    using namespace platform::os;
    // Close and reset read no slots, so only they may come without an array.
    if (!s && code != 2 && code != 11)
        return kErrorInvalidParameter;
    switch (code) {
    case 1:
        // The slots hold printer, port and out pointer, while the function takes the out pointer
        // first.
        return P9100_OpenDevice(ptr<HANDLE>(s, 2), ptr<const char>(s, 0), ptr<const char>(s, 1));
    case 2:
        return P9100_CloseDevice(handle);
    case 3:
        return P9100_WriteData(handle, ptr<const void>(s, 0), num(s, 1), ptr<DWORD>(s, 2),
                               num(s, 3));
    case 4:
        return P9100_ReadData(handle, ptr<void>(s, 0), num(s, 1), ptr<DWORD>(s, 2), num(s, 3));
    case 5:
        return P9100_TransferData(handle, ptr<void>(s, 0), num(s, 1), num(s, 2), num(s, 3));
    case 6:
        return P9100_TransferCheck(handle, ptr<DWORD>(s, 0), ptr<DWORD>(s, 1));
    case 9:
        // The handle is checked first. The caps value is written even though the result is an
        // error code.
        return rawport::withSession(handle, [&](rawport::Session&, rawport::SessionPtr&) -> DWORD {
            if (DWORD* caps = ptr<DWORD>(s, 0))
                *caps = 1;
            return kErrorNotSupported;
        });
    case 10:
        return P9100_GetDeviceID(handle, ptr<char>(s, 0), num(s, 1), ptr<DWORD>(s, 2), num(s, 3));
    case 11:
        return rawport::withSession(handle, [](rawport::Session&, rawport::SessionPtr&) -> DWORD {
            return kErrorNotSupported;
        });
    case 12:
        return rawport::readStatus(handle, ptr<BYTE>(s, 0));
    case 100:
        return P9100_SetDevIniFileName(ptr<const char>(s, 0));
    default:
        return kErrorInvalidParameter;
    }
}
