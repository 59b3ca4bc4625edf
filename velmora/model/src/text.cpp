// Text helpers: splitting, numbers as the program reads them, characters, the safe formatter.
#include "velmora/model/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/os/codepage.h"

namespace velmora::model {

namespace {

// A fixed ASCII set keeps the result independent of the locale and accepts negative char values,
// which std::isspace does not.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the UTF-8 sequence that begins with byte b (1 for a broken byte).
size_t sequenceLength(std::string_view text, size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    // The high bits of the first byte give the length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A
    // stray continuation byte such as 0x80 falls through to 1.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte, so a caller stepping by the
    // result never passes the end.
    if (at + n > text.size()) {
        return 1;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return n;
}

uint32_t upperOf(uint32_t cp) {
    if (cp >= 'a' && cp <= 'z') {
        return cp - 32;
    }
    // Latin-1, Greek and Cyrillic letters lie 32 above their capitals. The division sign 0xF7 and
    // the final sigma 0x3C2 sit inside these ranges but have no capital at that distance.
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) || (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) ||
        (cp >= 0x430 && cp <= 0x44F)) {
        return cp - 32;
    }
    if (cp >= 0x450 && cp <= 0x45F) {
        return cp - 80;
    }
    return cp;
}

// The span of a number at the start of text (after white space): sign, digits, point, digits,
// exponent; empty when there are no digits.
std::string_view numberSpan(std::string_view text, size_t& start) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    // Callers need start as well as the span to tell whether the number reaches the end of the
    // text.
    start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "-." is not.
    if (digits == 0) {
        return {};
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        // The exponent is taken only if a digit follows; "3e+" yields the span "3" and leaves "e+"
        // outside.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    return text.substr(start, i - start);
}

} // namespace

bool isNoValueMark(std::string_view text) {
    return equalsNoCase(text, kNoValueMark);
}

// Folds only ASCII letters; the bytes of other characters must match exactly, so an accented
// letter differs from its capital.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 32);
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Only the first separator splits: "a=b=c" gives "a" and "b=c". Without a separator the second
// part is empty, just as for "a=".
std::pair<std::string, std::string> splitFirst(std::string_view text, char separator) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return {std::string(text), std::string()};
    }
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

// Empty text gives no parts at all, but empty parts between or after separators are kept: "a,,b"
// gives three and "a," gives two.
std::vector<std::string> splitAll(std::string_view text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Reads as far as the digits go and ignores the rest: "12ab" is 12, and text without leading
// digits is 0. Overflow gives the nearest limit instead of wrapping.
int64_t parseInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // Testing before the multiplication avoids signed overflow. For 9223372036854775808, the
        // last digit 8 meets value 922337203685477580, above the bound 922337203685477579, so the
        // result saturates. Once set, the flag decides the result whatever later digits do to
        // value.
        if (value > (kMax - digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (saturated) {
        return negative ? std::numeric_limits<int64_t>::min() : kMax;
    }
    return negative ? -value : value;
}

// Clamps instead of truncating: "3000000000" becomes 2147483647, where a plain cast would give a
// negative number.
int32_t parseInt32(std::string_view text) {
    const int64_t value = parseInteger(text);
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

double parseNumber(std::string_view text) {
    size_t start = 0;
    std::string_view span = numberSpan(text, start);
    if (span.empty()) {
        return 0.0;
    }
    // std::from_chars does not accept a leading plus sign, although numberSpan() includes it.
    if (span.front() == '+') {
        span.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(span.data(), span.data() + span.size(), value);
    // A number too large for a double, such as "1e999", becomes the largest finite value with its
    // sign, so later arithmetic does not start from infinity.
    if (result.ec == std::errc::result_out_of_range) {
        return span.front() == '-' ? -std::numeric_limits<double>::max()
                                   : std::numeric_limits<double>::max();
    }
    return result.ec == std::errc() ? value : 0.0;
}

size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += sequenceLength(text, i)) {
        ++count;
    }
    return count;
}

// Splits at the same boundaries as characterCount(), with a broken byte as its own entry, so
// joining the parts restores the text exactly.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = sequenceLength(text, i);
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string toUpperText(std::string_view text) {
    std::optional<std::u16string> units = platform::os::toUtf16(text);
    if (!units) {
        // Broken UTF-8: only the ASCII letters change.
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
        }
        return out;
    }
    for (char16_t& u : *units) {
        // Works on single UTF-16 units. Halves of surrogate pairs lie outside the ranges of
        // upperOf() and pass unchanged, so no pair is broken.
        u = static_cast<char16_t>(upperOf(u));
    }
    return platform::os::fromUtf16(*units).value_or(std::string(text));
}

// Scales to a whole number, rounds it and puts the point back by text. Halves go away from zero:
// 2.5 with no decimals gives "3", where printf normally gives "2".
std::string fixedDecimals(double value, int digits) {
    if (digits < 0) {
        digits = 0;
    }
    if (digits > 15) {
        digits = 15;
    }
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    // Below 9.0e15 the scaled value is under 2^53 and fits llround's result. Larger values,
    // infinities and NaN go to snprintf; the longest double with 15 decimals takes well under 512
    // characters.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e15) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
        return buffer;
    }
    const long long units = std::llround(scaled); // half away from zero
    const unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                                   : static_cast<unsigned long long>(units);
    std::string digitsText = std::to_string(magnitude);
    if (digits > 0) {
        // Zeros make room for a digit before the point: 0.05 with two decimals has units 5, is
        // padded to "005" and becomes "0.05".
        if (digitsText.size() <= static_cast<size_t>(digits)) {
            digitsText.insert(0, static_cast<size_t>(digits) + 1 - digitsText.size(), '0');
        }
        digitsText.insert(digitsText.size() - static_cast<size_t>(digits), ".");
    }
    // The sign comes from the rounded units, so -0.04 with one decimal gives "0.0" without a
    // minus.
    return units < 0 ? "-" + digitsText : digitsText;
}

// A printf-like formatter over texts: each conversion takes the next value, a missing one counts
// as empty and surplus ones are ignored. Since no C varargs are involved, a conversion that does
// not suit its value cannot misread memory.
std::string formatText(std::string_view format, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        size_t j = i + 1;
        bool left = false, zero = false, plus = false;
        while (j < format.size() &&
               std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) {
            // A space or # is accepted among the flags but has no effect on the output.
            left = left || format[j] == '-';
            zero = zero || format[j] == '0';
            plus = plus || format[j] == '+';
            ++j;
        }
        size_t width = 0;
        // The bound stops reading once width has four significant digits, which limits padding. In
        // "%12345d" the digit 5 then stands where a conversion should be, so the text is copied as
        // written.
        while (j < format.size() && isDigit(format[j]) && width < 1000) {
            width = width * 10 + static_cast<size_t>(format[j] - '0');
            ++j;
        }
        // -1 marks an absent precision, which differs from 0: "%s" shows the whole value, "%.s"
        // shows none of it.
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            ++j;
            precision = 0;
            while (j < format.size() && isDigit(format[j]) && precision < 1000) {
                precision = precision * 10 + (format[j] - '0');
                ++j;
            }
        }
        // Length modifiers carry no meaning for text values, so "%ld" and "%d" act alike.
        while (j < format.size() &&
               std::string_view("hlLqjzt").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        if (j >= format.size() ||
            std::string_view("sSdiuxXfFeEgGc").find(format[j]) == std::string_view::npos) {
            // Not a conversion: the text stays as written.
            out.append(format.substr(i, j - i));
            // No value is consumed here, and scanning resumes at the character that did not fit:
            // "%*d" comes out unchanged.
            i = j;
            continue;
        }
        const char conversion = format[j];
        const std::string value = next < values.size() ? values[next] : std::string();
        ++next;
        std::string piece;
        const bool textual = conversion == 's' || conversion == 'S' || conversion == 'c';
        size_t numberStart = 0;
        const std::string_view span = numberSpan(value, numberStart);
        // The number must reach the end of the value. "12" is formatted as a number, while "12 pt"
        // is inserted as text even under %d.
        const bool wholeNumber = !span.empty() && numberStart + span.size() == value.size();
        if (!textual && wholeNumber) {
            const double number = parseNumber(value);
            if (conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'x' ||
                conversion == 'X') {
                // Parses the text again rather than converting the double, which could not hold
                // every integer above 2^53.
                piece = std::to_string(parseInteger(value));
            } else {
                piece = fixedDecimals(number, precision < 0 ? 6 : precision);
            }
            if (plus && !piece.empty() && piece[0] != '-') {
                piece.insert(0, "+");
            }
        } else {
            piece = value;
            if (textual && precision >= 0) {
                // The precision counts characters, never cutting one apart.
                const std::vector<std::string> chars = characters(piece);
                if (chars.size() > static_cast<size_t>(precision)) {
                    piece.clear();
                    for (size_t k = 0; k < static_cast<size_t>(precision); ++k) {
                        piece += chars[k];
                    }
                }
            }
        }
        // Width counts characters, not bytes: a two-byte "é" under "%3s" still gets two spaces.
        const size_t shown = characterCount(piece);
        if (shown < width) {
            const size_t pad = width - shown;
            // The minus flag wins over zero padding, since zeros after a number would change its
            // value.
            if (left) {
                piece.append(pad, ' ');
            } else if (zero && !textual && wholeNumber) {
                // Zeros go between sign and digits: "%05d" with "-42" gives "-0042".
                const size_t signAt =
                    !piece.empty() && (piece[0] == '-' || piece[0] == '+') ? 1 : 0;
                piece.insert(signAt, pad, '0');
            } else {
                piece.insert(0, pad, ' ');
            }
        }
        out += piece;
        i = j + 1;
    }
    return out;
}

} // namespace velmora::model
