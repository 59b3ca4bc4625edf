// Small text helpers of the device simulator.
#include "text.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace devsim {

// Converts raw bytes and text to and from the forms the simulator works with: lines, CSV fields,
// base64, escaped log text and JSON. The functions share no state, and nothing they return refers
// back to the view passed in. parseCsvRow takes a single row such as splitLines yields, and
// csvField writes a field so that parseCsvRow reads the same text back. The two base64 functions
// share one alphabet, where a character's position is its 6-bit value.
std::string toUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps the count, so a text shorter than the prefix compares unequal; an empty prefix
    // matches.
    return text.substr(0, prefix.size()) == prefix;
}

// Length is not limited, so a text that passes may still overflow an integer type.
bool isDecimal(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isSignedDecimal(std::string_view text) {
    // One sign at most is dropped: "+25" passes, while "-" and "+-5" fail in isDecimal.
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return isDecimal(text);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> parseCsvRow(std::string_view row) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool inQuotes = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (inQuotes) {
            // Must be tested before the closing quote: "a""b" in quotes yields a"b.
            if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !quoted) {
            // A quote opens a quoted field only at its start; in a"b it is ordinary text.
            inQuotes = true;
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
            quoted = false;
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so "a," gives two fields and an empty row gives one empty
    // field.
    fields.push_back(field);
    return fields;
}

std::string csvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes count as zero bits: "M" (0x4D) gives indexes 19 and 16, then padding, so
        // "TQ==".
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            value |= static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[(value >> 18) & 63];
        out += kBase64[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[value & 63] : '=';
    }
    return out;
}

std::string base64Decode(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const size_t index = kBase64.find(c);
        // Padding and line ends are skipped like other characters outside the alphabet, not
        // reported.
        if (index == std::string_view::npos)
            continue;
        // Old bits may shift out at the top; only the lowest "bits" bits are still needed. For
        // "TQ==", 19 * 64 + 16 = 1232 holds 12 bits, 1232 >> 4 is 77 ("M"), and the 4 left over
        // are dropped.
        value = (value << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Where char is signed, bytes from 0x80 on would otherwise compare below 0x20 and be
        // escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\t':
            out += "\\t";
            break;
        case 0x1B:
            out += "\\e";
            break;
        // Doubled so that a backslash and "r" in the data stay distinct from an escaped CR.
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                std::array<char, 8> hex{};
                std::snprintf(hex.data(), hex.size(), "\\x%02X", c);
                out += hex.data();
            } else {
                out += ch;
            }
        }
    }
    return out;
}

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

} // namespace devsim
