// Code-page conversions. The "ANSI code page" of the suite is UTF-8; the Japanese code page 932
// is converted with iconv where files must be written in it. UTF-16 text is char16_t.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::os {

// Code-page numbers as callers name them.
enum CodePage : uint32_t {
    kCodePageAnsi = 0, // the ANSI code page: UTF-8 here
    kCodePageOem = 1,  // treated as the ANSI code page
    kCodePageJapanese = 932,
    kCodePageWestern = 1252,
    kCodePageUtf8 = 65001,
};

// Text in code page cp to UTF-16; nothing when the bytes are not valid in that code page.
PLATFORM_API std::optional<std::u16string> toUtf16(std::string_view text,
                                                   uint32_t cp = kCodePageUtf8);
// UTF-16 to code page cp; nothing when the text holds an unpaired surrogate or a character
// the code page cannot carry (also one it would write as another character, so that the text
// would not read back as written).
PLATFORM_API std::optional<std::string> fromUtf16(std::u16string_view text,
                                                  uint32_t cp = kCodePageUtf8);
// Between two 8-bit code pages (through UTF-16); nothing on invalid or unrepresentable text.
PLATFORM_API std::optional<std::string> convertCodePage(std::string_view text, uint32_t fromCp,
                                                        uint32_t toCp);
// True when the bytes are well-formed UTF-8.
PLATFORM_API bool isValidUtf8(std::string_view text);

// The user's language as the suite names languages: "JPN" for Japanese locales, "ENU" for
// English, the C and POSIX locales and anything unknown; other languages by their three-letter
// code ("DEU", "FRA", ...). Taken from LC_ALL, LC_MESSAGES, LANG in that order.
PLATFORM_API std::string userLanguageCode();

// True when the user's locale uses a two-byte (DBCS) ANSI code page in the original sense:
// Japanese, Chinese or Korean. The C and POSIX locales count as English.
PLATFORM_API bool isTwoByteLanguage();

} // namespace platform::os
