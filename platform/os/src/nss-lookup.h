// Reentrant user and group database lookups (getgrnam_r, getpwuid_r, ...) with a buffer that
// grows while the lookup reports ERANGE: a group with many members does not fit a fixed buffer.
#pragma once

#include <cerrno>
#include <cstddef>
#include <vector>

namespace platform::os::detail {

inline constexpr std::size_t kLookupBufferLargest = std::size_t{1} << 24;

// Calls lookup(buffer, size), which returns 0 or an errno value as the *_r functions do, with a
// buffer of firstSize bytes, doubled after every ERANGE up to kLookupBufferLargest. Returns the
// last result; buffer keeps the storage the found record points into.
template <typename Lookup>
int lookupWithGrowingBuffer(std::vector<char>& buffer, Lookup lookup,
                            std::size_t firstSize = 16384) {
    std::size_t size = firstSize == 0 ? 1 : firstSize;
    for (;;) {
        buffer.assign(size, '\0');
        int result = lookup(buffer.data(), buffer.size());
        if (result != ERANGE || size >= kLookupBufferLargest) {
            return result;
        }
        size *= 2;
    }
}

} // namespace platform::os::detail
