// The barrier at every exported function of the suite's libraries: nothing C++ crosses a library
// boundary. An exception that escapes an export's body becomes the export's failure result and
// a Win32-style code (not enough memory for a failed allocation, a general failure otherwise),
// and is logged.
//
//   SUITE_API BOOL Some_Export(...) { return platform::os::guarded<BOOL>(0, [&] { ... }); }
//   SUITE_API DWORD Some_Call(...) { return platform::os::guardedCode([&]() -> DWORD { ... }); }
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "platform/os/lasterror.h"
#include "platform/os/log.h"

namespace platform::os {

// The code of the exception being handled, which is logged; call it inside a catch block only.
inline uint32_t errorOfCurrentException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return kErrorNotEnoughMemory;
    } catch (const std::exception& e) {
        try {
            logMessage(LogLevel::Error, "export", std::string("unexpected failure: ") + e.what());
        } catch (...) {
        }
        return kErrorGenFailure;
    } catch (...) {
        return kErrorGenFailure;
    }
}

// Runs an export's body; an exception sets the thread's last error to its code and makes the
// export return failure.
template <typename R, typename F> R guarded(R failure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        setLastError(errorOfCurrentException());
        return failure;
    }
}

// Runs the body of an export whose result is the Win32-style code itself; an exception returns
// its code.
template <typename F> uint32_t guardedCode(F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return errorOfCurrentException();
    }
}

// Runs the body of an export that returns nothing; an exception sets the last error.
template <typename F> void guardedVoid(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        setLastError(errorOfCurrentException());
    }
}

} // namespace platform::os
