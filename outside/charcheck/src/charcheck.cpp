// The character checker: a character passes when UTF-8 and the country's ANSI code page can
// both carry it.
#include "charcheck/charcheck.h"

#include "platform/os/codepage.h"
#include "platform/os/export-guard.h"
#include "platform/os/log.h"

#include <cstring>
#include <string>
#include <string_view>

namespace charcheck {
namespace {

constexpr const char* kModule = "charcheck";

bool isJapanese(std::string_view country) {
    if (country.size() != 3) {
        return false;
    }
    const char* jpn = "JPN";
    for (size_t i = 0; i < 3; ++i) {
        char c = country[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != jpn[i]) {
            return false;
        }
    }
    return true;
}

// C0 controls, DEL and C1 controls: never text a user types into a field, and CR, LF or TAB
// would end or split the PJL line or CSV row the text goes into.
bool isControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// True when the units form whole characters, which UTF-8 carries. A lone half of a pair is
// accepted too: the engines check a text one unit at a time, so each half of a pair comes alone.
bool utf8Carries(std::u16string_view units) {
    if (units.size() == 2) {
        return isHighSurrogate(units[0]) && isLowSurrogate(units[1]);
    }
    return true;
}

// True when code page 932 holds the characters and gives them back unchanged.
bool japaneseCarries(std::u16string_view units) {
    const auto bytes = platform::os::fromUtf16(units, platform::os::kCodePageJapanese);
    if (!bytes) {
        return false;
    }
    const auto back = platform::os::toUtf16(*bytes, platform::os::kCodePageJapanese);
    return back && *back == units;
}

} // namespace
} // namespace charcheck

SUITE_API int charcheck_Start(const char* countryCode) {
    using namespace charcheck;
    return platform::os::guarded<int>(platform::os::kResultOnly, 0, [&]() -> int {
        if (countryCode == nullptr) {
            return 0;
        }
        if (isJapanese(countryCode) && !japaneseCarries(u"\u3042")) {
            platform::os::logMessage(platform::os::LogLevel::Error, kModule,
                                     "code page 932 cannot be converted; no character check");
            return 0;
        }
        return 1;
    });
}

SUITE_API int charcheck_charcheck(const void* unit, int count, const char* countryCode) {
    using namespace charcheck;
    return platform::os::guarded<int>(platform::os::kResultOnly, CHARCHECK_REJECT, [&]() -> int {
        if (unit == nullptr || countryCode == nullptr || count < 1 || count > 2) {
            return CHARCHECK_REJECT;
        }
        char16_t units[2] = {};
        std::memcpy(units, unit, sizeof(char16_t) * static_cast<size_t>(count));
        const std::u16string_view text(units, static_cast<size_t>(count));
        if (isControl(units[0]) || !utf8Carries(text)) {
            return CHARCHECK_REJECT;
        }
        if (isJapanese(countryCode)) {
            // Code page 932 holds no character outside the basic plane.
            if (isHighSurrogate(units[0]) || isLowSurrogate(units[0])) {
                return CHARCHECK_REJECT;
            }
            return japaneseCarries(text) ? CHARCHECK_ACCEPT : CHARCHECK_REJECT;
        }
        return CHARCHECK_ACCEPT;
    });
}

SUITE_API int charcheck_End(const char* /*countryCode*/) {
    return 1;
}
