// The value texts of the colour and density calls.
#include <algorithm>
#include <cstring>

#include "protocol/protocol.h"

namespace devora {

namespace {

// Converts between the device's answer texts and the 16-byte value fields of the public records.
// Both parsers store through copyValue, which refuses a text longer than kValueMaxLength and
// zeroes the field first, so no old bytes stay behind a shorter value. Colour answers pass through
// turnHueSign on the way; density values fill a grid of 4 groups of 7, which densityValueList
// walks in the same order to write them out.
bool copyValue(std::string_view text, char (&field)[16]) {
    if (text.size() > kValueMaxLength) {
        return false;
    }
    std::memset(field, 0, sizeof(field));
    std::copy(text.begin(), text.end(), field);
    return true;
}

bool isEndMark(char c) {
    return c == ',' || c == '\r' || c == '\n' || c == '\f';
}

} // namespace

// Applying it twice gives the hue back: 5 becomes -5 and then 5. Zero and empty have no sign to
// turn.
std::string turnHueSign(std::string_view hue) {
    if (hue.empty() || hue == "0") {
        return std::string(hue);
    }
    if (!hue.empty() && hue.front() == '-') {
        return std::string(hue.substr(1));
    }
    return "-" + std::string(hue);
}

std::optional<COLOR_ADJUST_VALUE> parseColorAnswer(std::string_view answer) {
    COLOR_ADJUST_VALUE value{};
    size_t cr = answer.find('\r');
    std::string_view hue = answer.substr(0, cr);
    std::string_view saturation;
    if (cr != std::string_view::npos) {
        // Skips the whole line end, so -5, CR LF, 20, CR LF gives the hue 5 and the saturation 20.
        // With no second line the saturation stays empty.
        size_t start = answer.find_first_not_of("\r\n\f", cr);
        if (start != std::string_view::npos) {
            saturation = answer.substr(start);
            saturation = saturation.substr(0, saturation.find('\r'));
        }
    }
    if (!copyValue(turnHueSign(hue), value.Hue) || !copyValue(saturation, value.Saturation)) {
        return std::nullopt;
    }
    return value;
}

bool parseDensityAnswer(std::string_view answer, SCANNER_DENSITY_PARAMS& params) {
    std::memset(&params, 0, sizeof(params));
    size_t pos = 0;
    for (int index = 0; index < 28; ++index) {
        while (pos < answer.size() && answer[pos] == ' ') {
            ++pos;
        }
        if (pos >= answer.size()) {
            return false;
        }
        size_t end = pos;
        while (end < answer.size() && !isEndMark(answer[end])) {
            ++end;
        }
        std::string_view value = answer.substr(pos, end - pos);
        char(&field)[16] = params.Value[index / 7][index % 7];
        // An overlong value leaves its field empty, and parsing goes on with the next.
        if (value.size() <= kValueMaxLength) {
            copyValue(value, field);
        }
        if (end >= answer.size()) {
            return false;
        }
        if (index == 27) {
            break;
        }
        pos = end + 1;
        // Anything between an end mark and the next space is skipped, so a line end after a comma
        // does no harm.
        if (pos < answer.size() && answer[pos] != ' ') {
            pos = answer.find(' ', pos);
            if (pos == std::string_view::npos) {
                return false;
            }
        } else if (pos >= answer.size()) {
            return false;
        }
    }
    return true;
}

std::string densityValueList(const SCANNER_DENSITY_PARAMS& params) {
    std::string list;
    for (const auto& group : params.Value) {
        for (const auto& value : group) {
            list.push_back(' ');
            list.append(fieldText(value));
            list.push_back(',');
        }
    }
    return list;
}

bool isLineSafe(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace devora
