// Password rules.
#include "password.h"

#include <cstring>

namespace setup {

bool isPasswordCharsValid(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        // std::strchr also finds the terminating zero of the allowed set, so a zero byte inside
        // the text has to be refused first.
        if (c == '\0' || std::strchr(kPasswordChars, c) == nullptr) {
            return false;
        }
    }
    return true;
}

bool isPasswordAcceptable(const std::string& text, int minLength, int limit) {
    const auto length = static_cast<int>(text.size());
    // A negative limit means no upper bound; an empty text fails even with minLength 0.
    return length >= minLength && (limit < 0 || length <= limit) && isPasswordCharsValid(text);
}

void wipeSecret(char* buffer, size_t size) {
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i) {
        p[i] = '\0';
    }
}

void wipeSecret(std::string& text) {
    // The bytes go before clear(), which sets size() to 0.
    wipeSecret(text.data(), text.size());
    text.clear();
}

void wipeSecret(std::optional<std::string>& text) {
    if (text) {
        wipeSecret(*text);
    }
}

} // namespace setup
