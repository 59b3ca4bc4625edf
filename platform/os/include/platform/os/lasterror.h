// The thread's last error: a Win32-style code that the suite's libraries set and read across
// library boundaries (a library returns BOOL and leaves the reason here).
#pragma once

#include <cstdint>

#include "platform/os/export.h"

namespace platform::os {

// The error numbers the suite's libraries exchange. They keep their Win32 values, since callers
// compare against them and some are stored in shared blocks.
enum ErrorCode : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorBadEnvironment = 10,
    kErrorInvalidData = 13,
    kErrorOutOfMemory = 14,
    kErrorWriteProtect = 19,
    kErrorNotReady = 21,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorHandleEof = 38,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorOpenFailed = 110,
    kErrorBufferOverflow = 111,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorInvalidName = 123,
    kErrorModNotFound = 126,
    kErrorProcNotFound = 127,
    kErrorBusy = 170,
    kErrorAlreadyExists = 183,
    kErrorMoreData = 234,
    kErrorWaitTimeout = 258,
    kErrorNoMoreItems = 259,
    kErrorNotOwner = 288,
    kErrorInvalidAddress = 487,
    kErrorOperationAborted = 995,
    kErrorIoIncomplete = 996,
    kErrorIoPending = 997,
    kErrorNoAccess = 998,
    kErrorDllInitFailed = 1114,
    kErrorDllNotFound = 1157,
    kErrorNotFound = 1168,
    kErrorInvalidPrinterName = 1801,
    kErrorTimeout = 1460,
};

// Sets the calling thread's last error.
PLATFORM_API void setLastError(uint32_t code) noexcept;

// The calling thread's last error (0 when nothing has set it).
PLATFORM_API uint32_t lastError() noexcept;

// The text of an error code, in English, without a trailing line end ("" for an unknown code
// becomes "Unknown error <n>").
PLATFORM_API const char* errorText(uint32_t code) noexcept;

} // namespace platform::os
