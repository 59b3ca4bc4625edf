// Helpers shared by the sources of baselib.
#pragma once

#include "platform/os/lasterror.h"

namespace baselib::detail {

// The company part of every registry key this library reads or writes.
inline constexpr const char* kCompany = "Veririd";

// Runs an export body, turning any exception into a failure with the last error 8.
template <typename R, typename F> R guarded(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        platform::os::setLastError(platform::os::kErrorNotEnoughMemory);
        return failure;
    }
}

} // namespace baselib::detail
