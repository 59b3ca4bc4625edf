// Text helpers of the menu-setting program. Every text is UTF-8; where the program counts or
// compares characters it does so by code point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::model {

// The device's answer for a value it does not know: a question mark in double quotes.
inline constexpr std::string_view kNoValueMark = "\"?\"";

// True when text is the no-value mark, compared without regard to case.
bool isNoValueMark(std::string_view text);

// ASCII case-blind equality.
bool equalsNoCase(std::string_view a, std::string_view b);

// The text cut at its first occurrence of separator: (before, after); (text, "") without one.
std::pair<std::string, std::string> splitFirst(std::string_view text, char separator);

// The text split at every separator; an empty text gives no parts, "a,,b" three.
std::vector<std::string> splitAll(std::string_view text, char separator);

// A decimal integer as the program reads one from a text: leading white space, an optional sign,
// then decimal digits up to the first other character; 0 without digits. Values beyond the range
// of the result saturate.
int64_t parseInteger(std::string_view text);
int32_t parseInt32(std::string_view text);

// A decimal number read from the start of a text (leading white space, sign, digits, a point,
// digits, an exponent); 0 for an empty or non-numeric text. Always with "." as decimal point.
double parseNumber(std::string_view text);

// Number of characters (code points) of UTF-8 text; a broken byte counts as one.
size_t characterCount(std::string_view text);

// The characters of UTF-8 text, one element each.
std::vector<std::string> characters(std::string_view text);

// Text in upper case: ASCII letters and the letters of Latin-1, Greek and Cyrillic that have a
// one-to-one upper-case form.
std::string toUpperText(std::string_view text);

// A format text of the INI files filled with values. Conversions in the manner of formatted
// printing (%s, %d, %i, %u, %ld, %lu, %lld, %ls, %S, %f and the like, with flags, width and
// precision) take the next value, always as a text: a numeric conversion of a value that reads as
// a number is written as that number, any other value as it stands. "%%" is a percent sign; a
// conversion without a value left is empty; anything else stays as written. The format never
// reaches printf, so no format text can read or write memory.
std::string formatText(std::string_view format, const std::vector<std::string>& values);

// A number shown with a fixed count of decimals, rounded half away from zero; no "-" on a value
// that rounds to zero.
std::string fixedDecimals(double value, int digits);

} // namespace velmora::model
