// Code-page conversions and the user's language.
#include <gtest/gtest.h>

#include "platform/os/codepage.h"
#include "test-util.h"

namespace os = platform::os;
using os::test::ScopedEnv;

// Pins how text moves between UTF-8, UTF-16 and the Japanese and Western code pages, and how the
// locale variables choose a language code. The conversions return an optional, so the tests tell
// refused text from text that converts to nothing. Text that has no exact counterpart must be
// refused whole, not replaced by a lookalike. The language test sets the variables itself, row by
// row.
TEST(CodePage, RoundTripsThroughTheJapaneseAndWesternPages) {
    const std::string japanese = "日本語";
    auto sjis = os::convertCodePage(japanese, os::kCodePageUtf8, os::kCodePageJapanese);
    ASSERT_TRUE(sjis);
    EXPECT_EQ(*sjis, "\x93\xFA\x96\x7B\x8C\xEA");
    // The ANSI page as target gives back the UTF-8 bytes the text started from.
    EXPECT_EQ(os::convertCodePage(*sjis, os::kCodePageJapanese, os::kCodePageAnsi), japanese);

    EXPECT_EQ(os::toUtf16("caf\xE9", os::kCodePageWestern), u"café");
    EXPECT_EQ(os::fromUtf16(u"€ café", os::kCodePageWestern), "\x80 caf\xE9");
    EXPECT_EQ(os::toUtf16("日本語"), u"日本語");
    // This character lies beyond U+FFFF: a surrogate pair in UTF-16, four bytes in UTF-8.
    EXPECT_EQ(os::fromUtf16(u"\U0001F5A8 printer", os::kCodePageAnsi), "\U0001F5A8 printer");
    EXPECT_EQ(os::toUtf16("", os::kCodePageJapanese), u"");
}

TEST(CodePage, RefusesInvalidAndUnrepresentableText) {
    // In order: a lead byte without its follower, an overlong slash, an encoded surrogate, a value
    // above U+10FFFF, and a byte UTF-8 does not use.
    for (std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"}) {
        EXPECT_FALSE(os::isValidUtf8(bad));
        EXPECT_FALSE(os::toUtf16(bad, os::kCodePageUtf8));
        EXPECT_FALSE(os::convertCodePage(bad, os::kCodePageAnsi, os::kCodePageJapanese));
    }
    EXPECT_TRUE(os::isValidUtf8("plain ascii and ü and 日本 and \U0001F5A8"));
    EXPECT_FALSE(os::fromUtf16(std::u16string(1, char16_t(0xD800)) + u"x"));
    EXPECT_FALSE(os::fromUtf16(u"\x00e9", os::kCodePageJapanese) &&
                 os::fromUtf16(u"\U0001F5A8", os::kCodePageJapanese));
    EXPECT_FALSE(os::fromUtf16(u"日本", os::kCodePageWestern));
    // Characters the Japanese page only approximates would come back as others: refused, with
    // the text around them.
    for (const char* approximated : {"¢", "£", "¬", "‖", "−", "〜"}) {
        EXPECT_FALSE(os::convertCodePage(std::string("a") + approximated + "b", os::kCodePageUtf8,
                                         os::kCodePageJapanese))
            << approximated;
    }
    // The full-width forms are the ones the page holds exactly, so they pass.
    EXPECT_TRUE(os::convertCodePage("￠￡￢∥－～", os::kCodePageUtf8, os::kCodePageJapanese));
    EXPECT_FALSE(os::toUtf16("\x81\x20", os::kCodePageJapanese)); // cut double-byte character
    EXPECT_FALSE(os::toUtf16("text", 99999));                     // no such code page
}

// LC_ALL outranks LC_MESSAGES, which outranks LANG: the row with French, German and Japanese
// expects FRA. A locale without a code of its own, such as jv_ID, falls back to ENU.
TEST(UserLanguage, ComesFromTheLocaleVariables) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
        bool twoByte;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", "JPN", true},
        {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", "DEU", false},
        {"fr_FR", "de_DE", "ja_JP", "FRA", false},
        {"", "", "C", "ENU", false},
        {nullptr, nullptr, "POSIX", "ENU", false},
        {nullptr, nullptr, nullptr, "ENU", false},
        {nullptr, nullptr, "en_GB.UTF-8", "ENU", false},
        {nullptr, nullptr, "zh_TW.Big5", "CHT", true},
        {nullptr, nullptr, "ko_KR.UTF-8", "KOR", true},
        {nullptr, nullptr, "pt_BR.UTF-8", "PTB", false},
        {nullptr, nullptr, "jv_ID", "ENU", false},
    };
    for (const auto& c : cases) {
        // All three are set for each row, so the locale of whoever runs the tests cannot leak in.
        ScopedEnv all("LC_ALL", c.lcAll);
        ScopedEnv messages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(os::userLanguageCode(), c.code) << (c.lang ? c.lang : "(none)");
        EXPECT_EQ(os::isTwoByteLanguage(), c.twoByte) << (c.lang ? c.lang : "(none)");
    }
}
