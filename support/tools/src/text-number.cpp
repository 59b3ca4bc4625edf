// Decimal and hexadecimal text to numbers and back, and byte-order reversal.
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "copy-out.h"
#include "platform/os/export-guard.h"
#include "tools/text.h"

namespace tools {
namespace {

// The characters of text among the first len, up to the NUL; empty for bad arguments.
std::string_view digitsOf(const char* text, int len) {
    if (!text || len <= 0) {
        return {};
    }
    return std::string_view(text, ::strnlen(text, static_cast<size_t>(len)));
}

// Accepts plain digits only: a sign, a space or an empty text gives no value.
std::optional<int> parseDecimal(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after every digit keeps value at or below INT_MAX before the next
        // multiplication, so the 64-bit sum cannot overflow however long the text is. "2147483647"
        // passes and "2147483648" is refused.
        if (value > static_cast<uint64_t>(INT_MAX)) {
            return std::nullopt;
        }
    }
    return static_cast<int>(value);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Accumulates hexadecimal digits into value (older bits shift out); false at a bad character.
template <typename T> bool accumulateHex(std::string_view digits, T& value) {
    for (char c : digits) {
        int d = hexDigit(c);
        if (d < 0) {
            return false;
        }
        // With a 32-bit T, "1A" goes from 1 to 0x1A, while the nine digits "123456789" leave
        // 0x23456789, because the first digit has been shifted out.
        value = static_cast<T>((value << 4) | static_cast<T>(d));
    }
    return true;
}

// The width lowest digits of value in the given base, most significant first.
std::string lowestDigits(DWORD value, int width, unsigned base) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string digits(static_cast<size_t>(width), '0');
    // Fills from the right, so digits beyond the width are lost at the top: 1234 with width 3 in
    // base 10 gives "234", and 0x2F with width 4 in base 16 gives "002F".
    for (int i = width - 1; i >= 0; --i) {
        digits[static_cast<size_t>(i)] = kDigits[value % base];
        value /= base;
    }
    return digits;
}

// The output must have room for width + 1 bytes, because the terminator comes on top of the width.
// Without zeroPad the number starts at the left and zero bytes fill the rest.
void writeDigits(DWORD value, char* out, int width, BOOL zeroPad, unsigned base) {
    if (!out || width <= 0) {
        return;
    }
    std::memset(out, 0, static_cast<size_t>(width) + 1);
    std::string digits = lowestDigits(value, width, base);
    size_t start = 0;
    if (!zeroPad) {
        // For a value of zero the search finds nothing and returns npos; the minimum then keeps
        // the last digit, so "0" is written rather than an empty text.
        start = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    }
    std::memcpy(out, digits.data() + start, digits.size() - start);
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::guardedVoid;
using platform::os::kResultOnly;

SUITE_API int ChangeAsciiToBin(const char* text, int len) {
    // A result of 0 stands both for the number zero and for a text that cannot be parsed;
    // ChangeAsciiToBinEx tells them apart.
    return guarded(kResultOnly, 0,
                   [&] { return tools::parseDecimal(tools::digitsOf(text, len)).value_or(0); });
}

SUITE_API BOOL ChangeAsciiToBinEx(const char* text, int len, int* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!out) {
            return 0;
        }
        std::optional<int> value = tools::parseDecimal(tools::digitsOf(text, len));
        // On failure the caller's number keeps its old value, unlike in ChangeAsciiToHexEx, which
        // zeroes it first.
        if (!value) {
            return 0;
        }
        *out = *value;
        return 1;
    });
}

SUITE_API int ChangeAsciiToHex(const char* text, int len) {
    return guarded(kResultOnly, 0, [&] {
        uint32_t value = 0;
        std::string_view digits = tools::digitsOf(text, len);
        // A bad character discards the digits already read, so "1G" gives 0 here.
        if (digits.empty() || !tools::accumulateHex(digits, value)) {
            return 0;
        }
        return static_cast<int>(value);
    });
}

SUITE_API BOOL ChangeAsciiToHexEx(const char* text, int len, int* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!out) {
            return 0;
        }
        *out = 0;
        std::string_view digits = tools::digitsOf(text, len);
        if (digits.empty()) {
            return 0;
        }
        uint32_t value = 0;
        // The digits before a bad character are still stored: "1G" sets the output to 1 and
        // returns 0.
        bool ok = tools::accumulateHex(digits, value);
        *out = static_cast<int>(value);
        return ok ? 1 : 0;
    });
}

SUITE_API int ChangeAsciiToHexEx2(const char* text, int digits) {
    return guarded(kResultOnly, 0, [&] {
        uint32_t value = static_cast<uint32_t>(ChangeAsciiToHex(text, digits));
        const int bits = digits * 4;
        // Extends the sign from the top bit of the given digit count. "FF" with 2 digits has bit 7
        // set, so the upper 24 bits are filled and the result is -1, while "7F" stays 127. Eight
        // digits need no filling, and the limit of 32 also keeps the shift below the width of the
        // type.
        if (bits > 0 && bits < 32 && ((value >> (bits - 1)) & 1u)) {
            value |= ~((1u << bits) - 1u);
        }
        return static_cast<int>(value);
    });
}

SUITE_API float ChangeAsciiToFloat(const char* text, int len) {
    return guarded(kResultOnly, 0.0f, [&] {
        std::string_view chars = tools::digitsOf(text, len);
        size_t point = chars.find('.');
        // Without a point the text is read as a whole number; an empty or NULL text also comes
        // this way and gives 0.
        if (point == std::string_view::npos) {
            return static_cast<float>(static_cast<unsigned>(
                ChangeAsciiToBin(chars.data(), static_cast<int>(chars.size()))));
        }
        // The point is taken out and the rest parsed as one integer, then divided by ten for each
        // character after the point: "12.34" becomes 1234, then 123.4, then 12.34. All digits
        // together must stay within INT_MAX; a larger number, a sign or a second point gives 0.
        std::string copy(chars.substr(0, point));
        copy += chars.substr(point + 1);
        double value =
            static_cast<unsigned>(ChangeAsciiToBin(copy.c_str(), static_cast<int>(copy.size())));
        for (size_t i = point + 1; i < chars.size(); ++i) {
            value /= 10.0;
        }
        return static_cast<float>(value);
    });
}

SUITE_API void* ChangeAsciiToPtr(const char* text, int len) {
    return guarded<void*>(kResultOnly, nullptr, [&]() -> void* {
        // Accumulates in a pointer-sized integer, so the upper half of a 64-bit address survives.
        // GlobalAreaLumpFree relies on this to turn record names back into block addresses.
        uintptr_t value = 0;
        std::string_view digits = tools::digitsOf(text, len);
        if (digits.empty() || !tools::accumulateHex(digits, value)) {
            return nullptr;
        }
        return reinterpret_cast<void*>(value);
    });
}

SUITE_API BOOL NumericCheck(const char* text) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!text) {
            return 0;
        }
        for (const char* p = text; *p; ++p) {
            // Hexadecimal letters pass as well as decimal digits, while a sign, space or point
            // fails. An empty text never enters the loop and passes.
            if (tools::hexDigit(*p) < 0) {
                return 0;
            }
        }
        return 1;
    });
}

SUITE_API int ChangeBinToAscii(DWORD value, char* out, int width, BOOL zeroPad) {
    // The value is unsigned, so a negative int passed in prints as its large unsigned equivalent.
    guardedVoid(kResultOnly, [&] { tools::writeDigits(value, out, width, zeroPad, 10); });
    return 0;
}

SUITE_API int ChangeHexToAscii(DWORD value, char* out, int width, BOOL zeroPad) {
    guardedVoid(kResultOnly, [&] { tools::writeDigits(value, out, width, zeroPad, 16); });
    return 0;
}

SUITE_API BOOL ZeroSuppressProc(char* text, int textSize, int width, BOOL strip) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!text || textSize <= 0) {
            return 0;
        }
        std::string_view whole(text, ::strnlen(text, static_cast<size_t>(textSize)));
        const bool negative = !whole.empty() && whole.front() == '-';
        std::string digits(negative ? whole.substr(1) : whole);
        if (strip) {
            // For a text of zeros alone the search returns npos and everything is erased; the
            // block below then puts one "0" back. "-007" becomes "-7".
            digits.erase(0, digits.find_first_not_of('0'));
            if (digits.empty()) {
                digits.assign(1, '0');
            }
        } else {
            // The width counts digits without the sign, so "-7" with width 3 becomes "-007". A
            // number that already has that many digits returns 0 and is left unchanged.
            if (width <= 0 || digits.size() >= static_cast<size_t>(width)) {
                return 0;
            }
            digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
        }
        std::string result(negative ? 1 : 0, '-');
        result += digits;
        return tools::copyWhole(result, text, static_cast<size_t>(textSize)) ? 1 : 0;
    });
}

SUITE_API BOOL ChangeBinToAsciiWithDecimalPoint(int value, char* out, int outSize, int decimals) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!out || outSize < 12 || decimals < 0 || decimals > 9) {
            return 0;
        }
        std::string text = std::to_string(value);
        if (decimals > 0) {
            const bool negative = text.front() == '-';
            std::string digits = negative ? text.substr(1) : text;
            const size_t needed = static_cast<size_t>(decimals) + 1;
            // Pads to at least one digit before the point: 5 with two decimals becomes "005" and
            // then "0.05". The sign is set aside meanwhile, so -5 gives "-0.05" with no zeros
            // ahead of the minus.
            if (digits.size() < needed) {
                digits.insert(0, needed - digits.size(), '0');
            }
            digits.insert(digits.size() - static_cast<size_t>(decimals), 1, '.');
            text.assign(negative ? 1 : 0, '-');
            text += digits;
        }
        return tools::copyWhole(text, out, static_cast<size_t>(outSize)) ? 1 : 0;
    });
}

SUITE_API DWORD ChangeBigEndian(DWORD value, int byteCount) {
    if (byteCount < 1 || byteCount > 4) {
        return value;
    }
    DWORD result = 0;
    for (int i = 0; i < byteCount; ++i) {
        DWORD byte = (value >> (8 * i)) & 0xFFu;
        // Byte i moves to the mirrored place: 0x123456 with a count of 3 gives 0x563412. Bytes
        // above the count are dropped, so 0xAABBCCDD with a count of 2 gives 0xDDCC.
        result |= byte << (8 * (byteCount - 1 - i));
    }
    return result;
}

SUITE_API DWORD ChangeLittleEndian(DWORD value, int byteCount) {
    // Reversing bytes is the same operation in both directions, so one routine serves both.
    return ChangeBigEndian(value, byteCount);
}

SUITE_API void ChangeEndian(void* buffer, int len) {
    if (!buffer || len < 1 || len > 256) {
        return;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Reverses in place over the full length; for an array of numbers this would also reverse the
    // order of the elements.
    std::reverse(bytes, bytes + len);
}
