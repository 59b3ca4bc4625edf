// Code-page conversions: UTF-8 (the ANSI code page here) by hand, other code pages through
// iconv ("CP<number>", so 932 and 1252 are "CP932" and "CP1252"), and the user's language.
#include "platform/os/codepage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

#include "platform/os/lasterror.h"

namespace platform::os {

namespace {

bool isUtf8CodePage(uint32_t cp) {
    return cp == kCodePageAnsi || cp == kCodePageOem || cp == kCodePageUtf8;
}

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool decodeUtf8(std::string_view text, std::u16string* out) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (extra > text.size() - i - 1) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        if (out) {
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                out->push_back(static_cast<char16_t>(cp));
            }
        }
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> encodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Runs iconv over the whole input; nothing on invalid or unrepresentable input.
std::optional<std::string> runIconv(const char* to, const char* from, const char* data,
                                    size_t size) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        setLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    std::string out;
    out.resize(size * 4 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    size_t done = 0;
    bool ok = true;
    for (;;) {
        char* dst = out.data() + done;
        size_t outLeft = out.size() - done;
        size_t r = ::iconv(cd, &in, &inLeft, &dst, &outLeft);
        done = out.size() - outLeft;
        if (r != static_cast<size_t>(-1)) {
            if (inLeft == 0) {
                char* flushDst = out.data() + done;
                size_t flushLeft = out.size() - done;
                ::iconv(cd, nullptr, nullptr, &flushDst, &flushLeft);
                done = out.size() - flushLeft;
                break;
            }
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false; // EILSEQ or EINVAL: invalid or cut input, or not representable
        break;
    }
    ::iconv_close(cd);
    if (!ok) {
        setLastError(kErrorInvalidData);
        return std::nullopt;
    }
    out.resize(done);
    return out;
}

std::string iconvName(uint32_t cp) {
    return "CP" + std::to_string(cp);
}

struct LanguageEntry {
    const char* prefix; // language, or language_territory
    const char* code;
};

// Three-letter names of the languages, most specific first.
constexpr LanguageEntry kLanguages[] = {
    {"ja", "JPN"},    {"en", "ENU"}, {"de", "DEU"},    {"fr", "FRA"}, {"it", "ITA"},
    {"es", "ESP"},    {"nl", "NLD"}, {"pt_BR", "PTB"}, {"pt", "PTG"}, {"zh_TW", "CHT"},
    {"zh_HK", "CHT"}, {"zh", "CHS"}, {"ko", "KOR"},    {"sv", "SVE"}, {"da", "DAN"},
    {"fi", "FIN"},    {"nb", "NOR"}, {"nn", "NON"},    {"no", "NOR"}, {"pl", "PLK"},
    {"cs", "CSY"},    {"hu", "HUN"}, {"ru", "RUS"},    {"el", "ELL"}, {"tr", "TRK"},
};

// The locale name that governs messages: LC_ALL, LC_MESSAGES, LANG, the first one set.
std::string localeName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            return value;
        }
    }
    return {};
}

bool startsWithLanguage(const std::string& locale, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (locale.compare(0, n, prefix) != 0) {
        return false;
    }
    // The prefix must end at a boundary: "ja" matches "ja_JP.UTF-8", not "jav".
    return locale.size() == n || locale[n] == '_' || locale[n] == '.' || locale[n] == '@';
}

} // namespace

bool isValidUtf8(std::string_view text) {
    // Plain ASCII, the common case, eight bytes at a time; the rest from the first word that is
    // not (a character boundary, since every byte before it is a character of its own).
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & 0x8080808080808080ULL) {
            break;
        }
    }
    return decodeUtf8(text.substr(i), nullptr);
}

std::optional<std::u16string> toUtf16(std::string_view text, uint32_t cp) {
    try {
        if (isUtf8CodePage(cp)) {
            std::u16string out;
            out.reserve(text.size());
            if (!decodeUtf8(text, &out)) {
                setLastError(kErrorInvalidData);
                return std::nullopt;
            }
            return out;
        }
        std::optional<std::string> bytes =
            runIconv("UTF-16LE", iconvName(cp).c_str(), text.data(), text.size());
        if (!bytes) {
            return std::nullopt;
        }
        std::u16string out(bytes->size() / 2, u'\0');
        std::memcpy(out.data(), bytes->data(), out.size() * 2);
        return out;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
}

std::optional<std::string> fromUtf16(std::u16string_view text, uint32_t cp) {
    try {
        std::optional<std::string> utf8 = encodeUtf8(text);
        if (!utf8) {
            setLastError(kErrorInvalidData);
            return std::nullopt;
        }
        if (isUtf8CodePage(cp)) {
            return utf8;
        }
        std::optional<std::string> bytes =
            runIconv(iconvName(cp).c_str(), "UTF-8", utf8->data(), utf8->size());
        // A character the code page only approximates (CP932 writes the cent sign as the
        // full-width cent sign) would not read back as written: the text cannot be carried.
        if (bytes &&
            runIconv("UTF-8", iconvName(cp).c_str(), bytes->data(), bytes->size()) != utf8) {
            setLastError(kErrorInvalidData);
            return std::nullopt;
        }
        return bytes;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
}

std::optional<std::string> convertCodePage(std::string_view text, uint32_t fromCp, uint32_t toCp) {
    std::optional<std::u16string> wide = toUtf16(text, fromCp);
    if (!wide) {
        return std::nullopt;
    }
    return fromUtf16(*wide, toCp);
}

std::string userLanguageCode() {
    std::string locale = localeName();
    for (const auto& entry : kLanguages) {
        if (startsWithLanguage(locale, entry.prefix)) {
            return entry.code;
        }
    }
    return "ENU"; // C, POSIX, empty and unknown locales
}

bool isTwoByteLanguage() {
    std::string locale = localeName();
    return startsWithLanguage(locale, "ja") || startsWithLanguage(locale, "zh") ||
           startsWithLanguage(locale, "ko");
}

} // namespace platform::os
