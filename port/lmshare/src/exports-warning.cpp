// Warning display and notice words, the job-transfer flag and the access count.
#include "exports.h"

namespace os = platform::os;
using namespace lmshare;

namespace {

// Stores a word of the block.
BOOL storeWord(LMSHARE_HANDLE handle, uint32_t Block::*word, uint32_t value) {
    // The member pointer names the word to change, so one helper serves several setters. The value
    // is written inside the operation, which runs under the port's mutex, and the returned 0
    // reports success.
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        b.block.*word = value;
        return 0;
    });
}

// Reads a word of the block into a required pointer, as stored or as 0/1.
enum class Read { AsStored, AsFlag };
BOOL readWord(LMSHARE_HANDLE handle, uint32_t Block::*word, DWORD* out, Read how) {
    // The pointer is checked before the handle is looked up, so a null output fails with the
    // parameter error whatever the handle is.
    if (out == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    *out = 0;
    // Zero is already in the output at this point, so a refused handle or a mutex that was not
    // taken in time leaves the caller with 0 and not with an old value.
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        const uint32_t v = b.block.*word;
        *out = how == Read::AsFlag ? (v != 0 ? 1u : 0u) : v;
        return 0;
    });
}

// Brings a BOOL to exactly 0 or 1 before it is stored: 5 and -1 both become 1.
uint32_t flag(BOOL value) {
    return value != 0 ? 1u : 0u;
}

} // namespace

// Counts the displays that are present, so the exists word outlives the first one to go. After two
// calls with a nonzero value the count is 2; one call with 0 lowers it to 1 and the word stays 1,
// and the next call with 0 clears both.
SUITE_API BOOL AP_SetWarningDisplayAPExist(LMSHARE_HANDLE handle, BOOL exists) {
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        Block& k = b.block;
        if (exists != 0) {
            k.warningDisplayApExists = 1;
            // The count stops at its maximum, because wrapping round to 0 would make it look as if
            // no display were left.
            if (k.warningDisplayApCount != UINT32_MAX) {
                ++k.warningDisplayApCount;
            }
        } else {
            // A call with 0 that has no matching earlier call leaves the count at 0 and does not
            // wrap it to the maximum.
            if (k.warningDisplayApCount > 0) {
                --k.warningDisplayApCount;
            }
            if (k.warningDisplayApCount == 0) {
                k.warningDisplayApExists = 0;
            }
        }
        return 0;
    });
}

SUITE_API BOOL AP_GetWarningDisplayAPExist(LMSHARE_HANDLE handle, DWORD* exists, DWORD* count) {
    // Either pointer may be null when the caller wants just the other value, but a call that asks
    // for neither is refused.
    if (exists == nullptr && count == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    if (exists != nullptr) {
        *exists = 0;
    }
    if (count != nullptr) {
        *count = 0;
    }
    // Both values are read in one operation under the mutex, so the flag and the count belong to
    // the same moment.
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        if (exists != nullptr) {
            *exists = b.block.warningDisplayApExists != 0 ? 1u : 0u;
        }
        if (count != nullptr) {
            *count = b.block.warningDisplayApCount;
        }
        return 0;
    });
}

SUITE_API BOOL AP_SetWarningDisplayExist(LMSHARE_HANDLE handle, BOOL exists) {
    return storeWord(handle, &Block::warningDisplayExists, flag(exists));
}

SUITE_API BOOL AP_SetWarningStatusChangeFix(LMSHARE_HANDLE handle, BOOL fixed) {
    return storeWord(handle, &Block::warningStatusChangeFix, flag(fixed));
}

SUITE_API BOOL AP_SetWarningNoticeRequest(LMSHARE_HANDLE handle, BOOL requested) {
    return storeWord(handle, &Block::warningNoticeRequest, flag(requested));
}

SUITE_API BOOL AP_SetWarningNoticeExist(LMSHARE_HANDLE handle, BOOL exists) {
    return storeWord(handle, &Block::warningNoticeExists, flag(exists));
}

// The two values are kept just while close is nonzero. A call with close 0 and values 7 and 9
// stores 0, 0 and 0, so no values of an earlier request remain. All three words change in one
// operation, so a reader under the mutex never meets a new flag with old values.
SUITE_API BOOL AP_SetWarningDisplayClose(LMSHARE_HANDLE handle, BOOL close, DWORD value1,
                                         DWORD value2) {
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        const bool on = close != 0;
        b.block.warningDisplayClose = on ? 1u : 0u;
        b.block.warningDisplayCloseValue1 = on ? value1 : 0u;
        b.block.warningDisplayCloseValue2 = on ? value2 : 0u;
        return 0;
    });
}

// The result is stored unchanged, without the reduction to 0 or 1 that the setters taking a BOOL
// apply.
SUITE_API BOOL AP_SetWarningNoticeResult(LMSHARE_HANDLE handle, DWORD result) {
    return storeWord(handle, &Block::warningNoticeResult, result);
}

SUITE_API BOOL AP_SetJobTransferStart(LMSHARE_HANDLE handle, DWORD value) {
    return storeWord(handle, &Block::jobTransferStart, value);
}

SUITE_API BOOL AP_SetComMemAccCount(LMSHARE_HANDLE handle, DWORD count) {
    return storeWord(handle, &Block::comMemAccessCount, count);
}

SUITE_API BOOL LM_GetJobTransferStart(LMSHARE_HANDLE handle, DWORD* value) {
    return readWord(handle, &Block::jobTransferStart, value, Read::AsStored);
}

SUITE_API BOOL AP_GetComMemAccCount(LMSHARE_HANDLE handle, DWORD* count) {
    return readWord(handle, &Block::comMemAccessCount, count, Read::AsStored);
}

// The output is written just inside the operation, so a failed call leaves the caller's variable
// as it was, unlike the getters that go through readWord. The word is handed on as stored, not
// reduced to 0 or 1.
SUITE_API BOOL LM_GetWarningNoticeRequest(LMSHARE_HANDLE handle, DWORD* requested) {
    if (requested == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        *requested = b.block.warningNoticeRequest;
        return 0;
    });
}

// All three pointers are required. The values are handed out just when a request is set; otherwise
// the caller gets three zeros, even if the block still holds values.
SUITE_API BOOL LM_GetWarningDisplayRequest(LMSHARE_HANDLE handle, DWORD* requested, DWORD* value1,
                                           DWORD* value2) {
    if (requested == nullptr || value1 == nullptr || value2 == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    *requested = *value1 = *value2 = 0;
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        if (b.block.warningDisplayRequest != 0) {
            *requested = 1;
            *value1 = b.block.warningRequestValue1;
            *value2 = b.block.warningRequestValue2;
        }
        return 0;
    });
}

// Reads the same two value words as LM_GetWarningDisplayRequest, but hands them out whether or not
// the request word is set, and gives that word as stored. Callers must therefore look at the
// request before using the values.
SUITE_API BOOL LM_GetWarningStatusChangeRequest(LMSHARE_HANDLE handle, DWORD* request,
                                                DWORD* value1, DWORD* value2) {
    if (request == nullptr || value1 == nullptr || value2 == nullptr) {
        return fail(os::kErrorInvalidParameter);
    }
    *request = *value1 = *value2 = 0;
    return blockCall(handle, [&](LockedBlock& b) -> uint32_t {
        *request = b.block.warningStatusChangeRequest;
        *value1 = b.block.warningRequestValue1;
        *value2 = b.block.warningRequestValue2;
        return 0;
    });
}

// Any nonzero word is reported as 1, so callers can compare the result with 1.
SUITE_API BOOL LM_GetWarningDisplayCancel(LMSHARE_HANDLE handle, DWORD* cancelled) {
    return readWord(handle, &Block::warningDisplayCancel, cancelled, Read::AsFlag);
}

SUITE_API BOOL LM_GetWarningDisplayAPCloseRequest(LMSHARE_HANDLE handle, DWORD* requested) {
    return readWord(handle, &Block::warningDisplayApCloseRequest, requested, Read::AsFlag);
}
