// The barrier at every exported function of the suite's libraries: nothing C++ crosses a library
// boundary. An exception that escapes an export's body becomes the export's failure result and is
// reported as the export has always reported it (OnException): by default as a Win32-style last
// error (not enough memory for a failed allocation, a general failure otherwise) with the text of
// any other standard exception logged.
//
//   SUITE_API BOOL Some_Export(...) { return platform::os::guarded<BOOL>(0, [&] { ... }); }
//   SUITE_API DWORD Some_Call(...) { return platform::os::guardedCode([&]() -> DWORD { ... }); }
//   SUITE_API int Quiet_Export(...) {
//       return platform::os::guarded(platform::os::kResultOnly, 0, [&] { ... });
//   }
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "platform/os/lasterror.h"
#include "platform/os/log.h"

namespace platform::os {

// What an export reports of an exception besides its failure result.
struct OnException {
    enum class LastError : uint8_t {
        FromException,   // the exception's code, as errorOfCurrentException gives and logs it
        NotEnoughMemory, // not enough memory, whatever was thrown
        Untouched,       // left as the body had it
    };
    LastError lastError = LastError::FromException;
    // With both set, every exception is logged under the component as "<name> failed
    // unexpectedly".
    const char* component = nullptr;
    const char* name = nullptr;
};

// The failure result alone.
inline constexpr OnException kResultOnly{OnException::LastError::Untouched};
// The failure result with the last error "not enough memory".
inline constexpr OnException kNoMemoryError{OnException::LastError::NotEnoughMemory};
// The failure result with the export's name logged under the component.
constexpr OnException loggedAs(const char* component, const char* name) {
    return {OnException::LastError::Untouched, component, name};
}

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

// Reports the exception being handled as on says; call it inside a catch block only.
inline void reportException(const OnException& on) noexcept {
    if (on.component && on.name) {
        try {
            logMessage(LogLevel::Error, on.component,
                       std::string(on.name) + " failed unexpectedly");
        } catch (...) {
        }
    }
    switch (on.lastError) {
    case OnException::LastError::FromException:
        setLastError(errorOfCurrentException());
        break;
    case OnException::LastError::NotEnoughMemory:
        setLastError(kErrorNotEnoughMemory);
        break;
    case OnException::LastError::Untouched:
        break;
    }
}

// Runs an export's body; an exception is reported as on says and makes the export return
// failure.
template <typename R, typename F> R guarded(const OnException& on, R failure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        reportException(on);
        return failure;
    }
}

// The same with the default report: the exception's code as the thread's last error.
template <typename R, typename F> R guarded(R failure, F&& body) noexcept {
    return guarded<R>(OnException{}, std::move(failure), std::forward<F>(body));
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

// Runs the body of an export that returns nothing; an exception is reported as on says.
template <typename F> void guardedVoid(const OnException& on, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        reportException(on);
    }
}

// The same with the default report: the exception's code as the thread's last error.
template <typename F> void guardedVoid(F&& body) noexcept {
    guardedVoid(OnException{}, std::forward<F>(body));
}

} // namespace platform::os
