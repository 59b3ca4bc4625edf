// Texts of the block: device IDs, document name, warning check mode and the device password.
#include <cstring>

#include "exports.h"

namespace os = platform::os;
using namespace lmshare;

namespace {

enum class EmptyText { NotFound, Copied };

// Copies a fixed text field out to the caller; the text's length is taken within the field,
// whatever the writer left in it.
template <std::size_t N>
uint32_t copyText(const char (&field)[N], char* buffer, DWORD* size, EmptyText empty) {
    const std::size_t n = strnlen(field, N - 1);
    const DWORD capacity = *size;
    *size = static_cast<DWORD>(n + 1);
    if (capacity < n + 1) {
        return os::kErrorInsufficientBuffer;
    }
    if (n == 0 && empty == EmptyText::NotFound) {
        return os::kErrorNotFound;
    }
    std::memcpy(buffer, field, n);
    buffer[n] = '\0';
    return 0;
}

// Stores a text of at most N - 1 bytes, clearing the rest of the field.
template <std::size_t N> void storeText(char (&field)[N], const char* text, std::size_t length) {
    std::memset(field, 0, N);
    std::memcpy(field, text, length);
}

// A getter of a text field: the size pointer is required, the buffer unless the size is 0.
template <std::size_t N>
BOOL getText(LMSHARE_HANDLE handle, char (Block::*field)[N], char* buffer, DWORD* size,
             EmptyText empty) {
    if (size == nullptr || (buffer == nullptr && *size != 0)) {
        return fail(os::kErrorInvalidParameter);
    }
    return blockCall(handle,
                     [&](LockedBlock& b) { return copyText(b.block.*field, buffer, size, empty); });
}

} // namespace

SUITE_API BOOL AP_SetDeviceID(LMSHARE_HANDLE handle, const char* text, DWORD length) {
    if (text == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    if (length >= sizeof(Block::deviceId)) {
        return fail(os::kErrorInsufficientBuffer);
    }
    const std::size_t n = strnlen(text, length);
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        storeText(b.block.deviceId, text, n);
        return 0;
    });
}

SUITE_API BOOL AP_GetDeviceID(LMSHARE_HANDLE handle, char* buffer, DWORD* size) {
    return getText(handle, &Block::deviceId, buffer, size, EmptyText::NotFound);
}

SUITE_API BOOL LM_GetPrintDeviceID(LMSHARE_HANDLE handle, char* buffer, DWORD* size) {
    return getText(handle, &Block::printDeviceId, buffer, size, EmptyText::NotFound);
}

SUITE_API BOOL LM_GetPrintDocName(LMSHARE_HANDLE handle, char* buffer, DWORD* size) {
    return getText(handle, &Block::printDocName, buffer, size, EmptyText::Copied);
}

SUITE_API BOOL AP_SetWarningCheckMode(LMSHARE_HANDLE handle, const char* mode) {
    if (mode == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    const std::size_t n = strnlen(mode, sizeof(Block::warningCheckMode));
    if (n >= sizeof(Block::warningCheckMode)) {
        return fail(os::kErrorInsufficientBuffer);
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        storeText(b.block.warningCheckMode, mode, n);
        return 0;
    });
}

SUITE_API BOOL AP_GetWarningCheckMode(LMSHARE_HANDLE handle, char* buffer, DWORD* size) {
    return getText(handle, &Block::warningCheckMode, buffer, size, EmptyText::NotFound);
}

SUITE_API BOOL AP_SetDevicePassword(LMSHARE_HANDLE handle, const char* password) {
    const std::size_t n =
        password == nullptr ? 0 : strnlen(password, sizeof(Block::devicePassword));
    if (n >= sizeof(Block::devicePassword)) {
        return fail(os::kErrorInsufficientBuffer);
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        storeText(b.block.devicePassword, password == nullptr ? "" : password, n);
        return 0;
    });
}

SUITE_API BOOL AP_GetDevicePassword(LMSHARE_HANDLE handle, char* buffer, DWORD* size) {
    if (buffer == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    return getText(handle, &Block::devicePassword, buffer, size, EmptyText::NotFound);
}
