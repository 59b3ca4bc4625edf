// The thread's last error and the English texts of the codes the suite exchanges.
#include "platform/os/lasterror.h"

#include <cstdio>

namespace platform::os {

namespace {
// Keeps one error code per thread and turns codes into English text. A failing call stores its
// code with setLastError before it returns, and its caller reads the code back with lastError on
// the same thread. Because the slot is thread-local, no lock is needed and one thread's failure
// cannot replace another's code. The text lookup takes its code as an argument and leaves the
// stored one alone.
thread_local uint32_t t_lastError = 0;
// Holds the text for codes without a table entry, so it has to outlive the call that fills it. The
// longest text is 14 characters of prefix, 10 digits for 4294967295 and the terminator: 25 bytes,
// which fits in 32.
thread_local char t_unknownText[32];

struct ErrorEntry {
    uint32_t code;
    const char* text;
};

// Searched from the top, so the first entry with a code wins. The texts are string literals, so
// pointers to them stay valid for the whole run.
constexpr ErrorEntry kErrorTexts[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorBadEnvironment, "The environment is incorrect."},
    {kErrorInvalidData, "The data is invalid."},
    {kErrorOutOfMemory, "Not enough memory resources are available to complete this operation."},
    {kErrorWriteProtect, "The media is write protected."},
    {kErrorNotReady, "The device is not ready."},
    {kErrorWriteFault, "The system cannot write to the specified device."},
    {kErrorReadFault, "The system cannot read from the specified device."},
    {kErrorGenFailure, "A device attached to the system is not functioning."},
    {kErrorSharingViolation,
     "The process cannot access the file because it is being used by another process."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorNotSupported, "The request is not supported."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorOpenFailed, "The system cannot open the device or file specified."},
    {kErrorBufferOverflow, "The file name is too long."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrorModNotFound, "The specified module could not be found."},
    {kErrorProcNotFound, "The specified procedure could not be found."},
    {kErrorBusy, "The requested resource is in use."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorMoreData, "More data is available."},
    {kErrorWaitTimeout, "The wait operation timed out."},
    {kErrorNoMoreItems, "No more data is available."},
    {kErrorNotOwner, "Attempt to release mutex not owned by caller."},
    {kErrorInvalidAddress, "Attempt to access invalid address."},
    {kErrorOperationAborted,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request."},
    {kErrorIoIncomplete, "Overlapped I/O event is not in a signaled state."},
    {kErrorIoPending, "Overlapped I/O operation is in progress."},
    {kErrorNoAccess, "Invalid access to memory location."},
    {kErrorDllInitFailed, "A dynamic link library (DLL) initialization routine failed."},
    {kErrorDllNotFound, "One of the library files needed to run this application cannot be found."},
    {kErrorNotFound, "Element not found."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorInvalidPrinterName, "The printer name is invalid."},
};
} // namespace

void setLastError(uint32_t code) noexcept {
    t_lastError = code;
}

// Reading does not clear the code, so it has a meaning only right after a call that reported
// failure. A thread that has stored nothing reads 0.
uint32_t lastError() noexcept {
    return t_lastError;
}

const char* errorText(uint32_t code) noexcept {
    for (const auto& entry : kErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // This text lasts until the thread looks up another unknown code or ends; a caller that needs
    // it longer must copy it.
    std::snprintf(t_unknownText, sizeof t_unknownText, "Unknown error %u", code);
    return t_unknownText;
}

} // namespace platform::os
