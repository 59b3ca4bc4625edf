// The name a lock call stands for: the caller's text, or else its value as "%08x".
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tools {

class LockName {
public:
    LockName(const char* text, uintptr_t value) {
        if (text && *text) {
            // One character more than a slot holds is enough to see that a name is too long.
            m_view = std::string_view(text, ::strnlen(text, 64));
        } else {
            m_view = hexText(value);
        }
    }
    std::string_view view() const { return m_view; }

private:
    // value as printf's "%08x" of it writes it (lower-case hex digits, at least eight), into
    // m_buffer. Every tracked block's allocation, entry and free names its lock so, and a
    // printf call each time cost more than the rest of the lock's work.
    std::string_view hexText(uintptr_t value) {
        char digits[2 * sizeof value];
        size_t n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (n < 8) {
            digits[n++] = '0';
        }
        for (size_t i = 0; i < n; ++i) {
            m_buffer[i] = digits[n - 1 - i];
        }
        return std::string_view(m_buffer, n);
    }

    char m_buffer[24] = {};
    std::string_view m_view;
};

// The name of a tracked block: its address as "%08x".
inline LockName blockName(const void* block) {
    return LockName(nullptr, reinterpret_cast<uintptr_t>(block));
}

} // namespace tools
