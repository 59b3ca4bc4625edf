// The character checker's verdicts per country, and its exports in the suite folder.
#include "charcheck/charcheck.h"

#include "platform/os/loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The call as the engines make it: one UTF-16 unit in a zeroed 4-byte buffer, count 1.
int checkUnit(char16_t unit, const char* country) {
    unsigned char buffer[4] = {};
    std::memcpy(buffer, &unit, sizeof unit);
    return charcheck_charcheck(buffer, 1, country);
}

TEST(Charcheck, VerdictsPerCountry) {
    struct Case {
        char16_t unit;
        const char* country;
        int verdict;
    };
    const Case cases[] = {
        {u'A', "JPN", CHARCHECK_ACCEPT},
        {u'\u3042', "JPN", CHARCHECK_ACCEPT}, // hiragana a
        {u'\uFF76', "jpn", CHARCHECK_ACCEPT}, // half-width katakana ka; country case ignored
        {u'\u6F22', "JPN", CHARCHECK_ACCEPT}, // kanji
        {u'\u00E9', "JPN", CHARCHECK_REJECT}, // e acute: not in code page 932
        {u'\u20AC', "JPN", CHARCHECK_REJECT}, // euro sign
        {static_cast<char16_t>(0xD83D), "JPN",
         CHARCHECK_REJECT},                   // half of a pair: nothing outside the basic plane
        {u'\u00E9', "USA", CHARCHECK_ACCEPT}, // the ANSI form is UTF-8 outside Japan
        {u'\u3042', "", CHARCHECK_ACCEPT},
        {static_cast<char16_t>(0xD83D), "USA", CHARCHECK_ACCEPT}, // each half of a pair comes alone
        // Control characters would end or split a PJL line or a CSV row: refused everywhere.
        {u'\r', "USA", CHARCHECK_REJECT},
        {u'\n', "JPN", CHARCHECK_REJECT},
        {u'\t', "", CHARCHECK_REJECT},
        {u'\x7F', "USA", CHARCHECK_REJECT},
        {u'\u0085', "USA", CHARCHECK_REJECT},
        {u' ', "USA", CHARCHECK_ACCEPT},
        {u'\u00A0', "USA", CHARCHECK_ACCEPT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkUnit(c.unit, c.country), c.verdict)
            << std::hex << static_cast<int>(c.unit) << " " << c.country;
    }
}

TEST(Charcheck, PairsAndBadArguments) {
    const char16_t smiley[2] = {0xD83D, 0xDE00};
    const char16_t reversed[2] = {0xDE00, 0xD83D};
    EXPECT_EQ(charcheck_charcheck(smiley, 2, "USA"), CHARCHECK_ACCEPT);
    EXPECT_EQ(charcheck_charcheck(smiley, 2, "JPN"), CHARCHECK_REJECT);
    EXPECT_EQ(charcheck_charcheck(reversed, 2, "USA"), CHARCHECK_REJECT);
    EXPECT_EQ(charcheck_charcheck(nullptr, 1, "USA"), CHARCHECK_REJECT);
    EXPECT_EQ(charcheck_charcheck(smiley, 0, "USA"), CHARCHECK_REJECT);
    EXPECT_EQ(charcheck_charcheck(smiley, 3, "USA"), CHARCHECK_REJECT);
    EXPECT_EQ(charcheck_charcheck(smiley, 1, nullptr), CHARCHECK_REJECT);
}

TEST(Charcheck, StartAndEnd) {
    EXPECT_EQ(charcheck_Start("JPN"), 1);
    EXPECT_EQ(charcheck_Start("USA"), 1);
    EXPECT_EQ(charcheck_Start(""), 1);
    EXPECT_EQ(charcheck_Start(nullptr), 0);
    EXPECT_EQ(charcheck_End("JPN"), 1);
}

TEST(CharcheckExports, ResolveFromTheSuiteFolder) {
    platform::os::Module module("charcheck.dll");
    ASSERT_TRUE(module) << platform::os::moduleLoadError();
    for (const char* name : {"charcheck_Start", "charcheck_charcheck", "charcheck_End"}) {
        EXPECT_NE(module.symbol<void*>(name), nullptr) << name;
    }
}

} // namespace
