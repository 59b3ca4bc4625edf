// The name a lock call stands for: the caller's text, or else its value as "%08x".
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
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
            int n = std::snprintf(m_buffer, sizeof m_buffer, "%08" PRIxPTR, value);
            m_view = std::string_view(m_buffer, n > 0 ? static_cast<size_t>(n) : 0);
        }
    }
    std::string_view view() const { return m_view; }

private:
    char m_buffer[24] = {};
    std::string_view m_view;
};

// The name of a tracked block: its address as "%08x".
inline LockName blockName(const void* block) {
    return LockName(nullptr, reinterpret_cast<uintptr_t>(block));
}

} // namespace tools
