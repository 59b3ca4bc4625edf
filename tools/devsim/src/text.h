// Small text helpers of the device simulator: case, trimming, CSV fields, base64, log escaping.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// The device state keeps the order of its keys, so a saved file reads like the one loaded.
using Json = nlohmann::ordered_json;

std::string toUpper(std::string_view text);
std::string trim(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
bool isDecimal(std::string_view text);
// A whole decimal integer with an optional leading sign.
bool isSignedDecimal(std::string_view text);

// Lines of a text split at LF, each without its CR LF; the empty piece after a final line end
// is not a line.
std::vector<std::string> splitLines(std::string_view text);

// One CSV row: fields separated by ",", a field in double quotes may hold "," and doubled quotes.
std::vector<std::string> parseCsvRow(std::string_view row);
// A field as a CSV writer puts it: quoted, with doubled quotes, when it holds ",", a quote or a
// line end; unchanged otherwise.
std::string csvField(std::string_view field);

std::string base64Encode(std::string_view bytes);
std::string base64Decode(std::string_view text);

// Printable form of bytes for the log: CR, LF, FF, TAB and ESC as escapes, other control bytes
// as \xNN; bytes from 0x80 on pass unchanged (UTF-8 names stay readable).
std::string escapeBytes(std::string_view bytes);

// JSON text that never throws on bytes that are not UTF-8 (they become U+FFFD).
std::string dumpJson(const Json& value, int indent = -1);

} // namespace devsim
