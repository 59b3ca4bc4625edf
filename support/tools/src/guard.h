// Every export catches what the C++ code below it may throw and turns it into its failure
// result: nothing C++ crosses the library boundary.
#pragma once

#include <utility>

namespace tools::detail {

template <typename R, typename F> R guarded(R failure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return failure;
    }
}

template <typename F> void guardedVoid(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
    }
}

} // namespace tools::detail
