// Code-page conversions between the ANSI code page (UTF-8 here), UTF-8 and UTF-16, always
// terminated within the caller's capacity.
#include <cstring>
#include <optional>
#include <string>

#include "platform/os/codepage.h"
#include "platform/os/export-guard.h"
#include "tools/text.h"

namespace tools {
namespace {

using platform::os::kCodePageAnsi;
using platform::os::kCodePageUtf8;

// The input length in units: -1 (any negative) up to and with the NUL.
template <typename C> size_t inputLength(const C* text, int len) {
    if (len >= 0) {
        return static_cast<size_t>(len);
    }
    // The terminator is counted too, so it passes through the conversion and shows up in the
    // returned count. A negative length therefore needs a NUL-terminated text.
    return std::char_traits<C>::length(text) + 1;
}

// Copies a converted text into out (outSize units, already zero-filled) when it fits with its
// terminator: either the text ends with the NUL the input carried, or a unit is left for it.
template <typename C>
int finish(const std::optional<std::basic_string<C>>& converted, C* out, int outSize) {
    // A failed conversion and an empty result both return 0, so a caller cannot tell them apart.
    // The output stays all zero and reads as an empty text.
    if (!converted || converted->empty()) {
        return 0;
    }
    const size_t n = converted->size();
    const bool terminated = converted->back() == C(0);
    // For "abc" and an outSize of 4: length -1 feeds four units, the last is the NUL, and 4 is
    // returned; length 3 feeds three, one more is reserved for the terminator, and 3 is returned.
    // With an outSize of 3 both calls return 0, because a text that does not fit is refused whole
    // rather than cut.
    if (n + (terminated ? 0 : 1) > static_cast<size_t>(outSize)) {
        return 0;
    }
    // No terminator is written here. When the input carried none, the NUL after the text comes
    // from the caller's zero fill, so that fill must precede this call.
    std::memcpy(out, converted->data(), n * sizeof(C));
    return static_cast<int>(n);
}

int wideToNarrow(const char16_t* wide, int wideLen, char* out, int outSize, uint32_t cp) {
    if (!wide || wideLen == 0 || !out || outSize <= 0) {
        return 0;
    }
    // The output is cleared before the input is read, so the two buffers must not overlap.
    // Clearing first also leaves an empty text behind when the conversion fails.
    std::memset(out, 0, static_cast<size_t>(outSize));
    std::u16string_view text(wide, inputLength(wide, wideLen));
    return finish(platform::os::fromUtf16(text, cp), out, outSize);
}

// Checks no pointers or sizes itself: callers must pass non-null buffers and a positive outSize,
// with len already resolved to a unit count.
int narrowToWide(const char* text, size_t len, char16_t* out, int outSize, uint32_t cp) {
    std::memset(out, 0, static_cast<size_t>(outSize) * sizeof(char16_t));
    if (len == 0) {
        return 0;
    }
    return finish(platform::os::toUtf16(std::string_view(text, len), cp), out, outSize);
}

int narrowToNarrow(const char* text, int len, char* out, int outSize, uint32_t from, uint32_t to) {
    if (!text || len == 0 || !out || outSize <= 0) {
        return 0;
    }
    std::memset(out, 0, static_cast<size_t>(outSize));
    std::string_view input(text, inputLength(text, len));
    return finish(platform::os::convertCodePage(input, from, to), out, outSize);
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::kResultOnly;

SUITE_API int ChangeUnicodeToAnsi(const char16_t* wide, int wideLen, char* out, int outSize) {
    return guarded(kResultOnly, 0, [&] {
        return tools::wideToNarrow(wide, wideLen, out, outSize, tools::kCodePageAnsi);
    });
}

SUITE_API int ChangeUTF16ToUTF8(const char16_t* wide, int wideLen, char* out, int outSize) {
    return guarded(kResultOnly, 0, [&] {
        return tools::wideToNarrow(wide, wideLen, out, outSize, tools::kCodePageUtf8);
    });
}

SUITE_API int ChangeAnsiToUnicode(const char* text, int len, char16_t* wideOut, int wideOutSize) {
    return guarded(kResultOnly, 0, [&] {
        if (!text || !wideOut || wideOutSize <= 0) {
            return 0;
        }
        // Zero means the whole text without its NUL here, so "abc" gives 3 where -1 gives 4. An
        // empty text then reaches narrowToWide with length 0, which clears wideOut and returns 0.
        size_t n = len == 0 ? std::strlen(text) : tools::inputLength(text, len);
        return tools::narrowToWide(text, n, wideOut, wideOutSize, tools::kCodePageAnsi);
    });
}

SUITE_API int ChangeUTF8ToUTF16(const char* utf8, int len, char16_t* wideOut, int wideOutSize) {
    return guarded(kResultOnly, 0, [&] {
        // Unlike in ChangeAnsiToUnicode, a zero length is refused, and wideOut keeps its old
        // content because this return comes before the clear.
        if (!utf8 || len == 0 || !wideOut || wideOutSize <= 0) {
            return 0;
        }
        return tools::narrowToWide(utf8, tools::inputLength(utf8, len), wideOut, wideOutSize,
                                   tools::kCodePageUtf8);
    });
}

SUITE_API int ChangeUTF8ToAnsi(const char* utf8, int len, char* out, int outSize) {
    return guarded(kResultOnly, 0, [&] {
        return tools::narrowToNarrow(utf8, len, out, outSize, tools::kCodePageUtf8,
                                     tools::kCodePageAnsi);
    });
}

SUITE_API int ChangeAnsiToUTF8(const char* text, int len, char* out, int outSize) {
    return guarded(kResultOnly, 0, [&] {
        return tools::narrowToNarrow(text, len, out, outSize, tools::kCodePageAnsi,
                                     tools::kCodePageUtf8);
    });
}
