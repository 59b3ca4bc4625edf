// Copies into a caller's text buffer, always terminated within its size.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tools {

// Zero-fills out and copies text when it fits with its terminator; otherwise leaves out alone
// and returns false.
inline bool copyWhole(std::string_view text, char* out, size_t outSize) {
    if (!out || text.size() >= outSize) {
        return false;
    }
    std::memset(out, 0, outSize);
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
    }
    return true;
}

// Copies text cut to outSize - 1 characters into out, which the caller zero-filled. The number
// of characters copied.
inline size_t copyCut(std::string_view text, char* out, size_t outSize) {
    if (!out || outSize == 0) {
        return 0;
    }
    const size_t n = text.size() < outSize ? text.size() : outSize - 1;
    if (n > 0) {
        std::memcpy(out, text.data(), n);
    }
    return n;
}

} // namespace tools
