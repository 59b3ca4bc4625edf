// Comparisons with and without case, case conversion, substring searches and the bounded
// formatter.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tools/text.h"

namespace tools {
namespace {

// Only ASCII letters change, whatever the locale; the bytes of multi-byte UTF-8 characters pass
// through and must match exactly.
char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Both NULL count as equal, one NULL as different; otherwise -1 (compare the texts).
int nullRule(const char* a, const char* b) {
    if (!a && !b) {
        return 1;
    }
    if (!a || !b) {
        return 0;
    }
    return -1;
}

// Equal ignoring case over at most n characters (n < 0: no limit), or up to a NUL both reach.
bool equalNoCase(const char* a, const char* b, long n) {
    for (long i = 0; n < 0 || i < n; ++i) {
        // This test has to come before the NUL test: when just one text ends here its NUL differs
        // from the other's character, so the loop stops before reading past the shorter text.
        if (foldCase(a[i]) != foldCase(b[i])) {
            return false;
        }
        if (a[i] == '\0') {
            return true;
        }
    }
    return true;
}

} // namespace
} // namespace tools

SUITE_API BOOL CompareCase(const char* a, const char* b) {
    int rule = tools::nullRule(a, b);
    if (rule >= 0) {
        return rule;
    }
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

SUITE_API BOOL CompareNoCaseN(const char* a, const char* b, int n) {
    // Zero characters compare as equal before the NULL rule is applied, so NULL against a text
    // also gives 1 when n is 0 or less.
    if (n <= 0) {
        return 1;
    }
    int rule = tools::nullRule(a, b);
    if (rule >= 0) {
        return rule;
    }
    return tools::equalNoCase(a, b, n) ? 1 : 0;
}

SUITE_API BOOL CompareCaseN(const char* a, const char* b, int n) {
    return CompareNoCaseN(a, b, n);
}

SUITE_API BOOL CompareNoCase(const char* a, const char* b) {
    int rule = tools::nullRule(a, b);
    if (rule >= 0) {
        return rule;
    }
    return tools::equalNoCase(a, b, -1) ? 1 : 0;
}

SUITE_API void MakeUpper(char* text, int len) {
    if (!text || !*text || len <= 0) {
        return;
    }
    // The loop covers len characters and does not stop at a NUL, so len must not exceed the
    // buffer.
    for (int i = 0; i < len; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') {
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
        }
    }
}

SUITE_API void MakeLower(char* text, int len) {
    if (!text || !*text || len <= 0) {
        return;
    }
    for (int i = 0; i < len; ++i) {
        text[i] = tools::foldCase(text[i]);
    }
}

SUITE_API char* strnostr(const char* text, const char* pattern) {
    if (!text || !pattern || !*text || !*pattern) {
        return nullptr;
    }
    const long n = static_cast<long>(std::strlen(pattern));
    for (const char* p = text; *p; ++p) {
        // Near the end of the text its NUL differs from the next pattern character, which ends the
        // comparison, so no length of the remaining text is needed.
        if (tools::equalNoCase(p, pattern, n)) {
            return const_cast<char*>(p);
        }
    }
    return nullptr;
}

SUITE_API char* strrstr(const char* text, const char* pattern) {
    if (!text || !pattern || !*pattern) {
        return nullptr;
    }
    const size_t textLen = std::strlen(text);
    const size_t patternLen = std::strlen(pattern);
    // Without this check the unsigned subtraction below would wrap to a huge start position.
    if (patternLen > textLen) {
        return nullptr;
    }
    // The test reads pos before decrementing it, so the body sees textLen - patternLen down to 0
    // and the unsigned counter never wraps inside it. For "abcabc" and "bc", pos starts at 5, the
    // body first sees 4, and the match there is returned.
    for (size_t pos = textLen - patternLen + 1; pos-- > 0;) {
        if (std::memcmp(text + pos, pattern, patternLen) == 0) {
            return const_cast<char*>(text + pos);
        }
    }
    return nullptr;
}

SUITE_API char* memstr(const char* buffer, const char* pattern, int len) {
    if (!buffer || !pattern || !*buffer || !*pattern || len <= 0) {
        return nullptr;
    }
    const size_t patternLen = std::strlen(pattern);
    const char* end = buffer + len;
    for (const char* p = buffer; p < end; ++p) {
        if (*p != pattern[0]) {
            continue;
        }
        // Fewer characters left in the text than the pattern has: no match can follow.
        if (::strnlen(p, static_cast<size_t>(end - p)) < patternLen) {
            return nullptr;
        }
        // The length test above ensures that patternLen characters lie before both the buffer's
        // end and the next NUL, so this comparison stays in bounds.
        if (std::memcmp(p, pattern, patternLen) == 0) {
            return const_cast<char*>(p);
        }
    }
    return nullptr;
}

SUITE_API void sprintfEx(char* out, int outSize, const char* format, ...) {
    if (!out || outSize <= 0 || !format || !*format) {
        return;
    }
    // Clears the whole buffer, so the bytes behind the formatted text are zero as well. The
    // arguments must not point into out, since they are read only after this.
    std::memset(out, 0, static_cast<size_t>(outSize));
    va_list args;
    va_start(args, format);
    // Output longer than outSize - 1 characters is cut and still terminated; the caller is not
    // told about the cut.
    std::vsnprintf(out, static_cast<size_t>(outSize), format, args);
    va_end(args);
}
