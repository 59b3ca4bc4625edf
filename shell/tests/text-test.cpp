// Engine texts in, event texts out: bounds that never split a character, per build.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/protocol.h"
#include "text.h"

namespace shelltest {

using shell::kBrisolt;
using shell::kCorvane;
namespace text = shell::text;

TEST(ShellText, Utf8PrefixCutsOnlyBetweenCharacters) {
    struct Case {
        const char* text;
        int maxBytes;
        const char* expected;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"a\xC3\xA4", 2, "a"}, // a, then a two-byte character that does not fit
        {"a\xC3\xA4", 3, "a\xC3\xA4"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 5, "\xE6\x97\xA5"}, // two three-byte characters
        {"\xF0\x9F\x98\x80x", 3, ""},                    // a four-byte character
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::utf8Prefix(QString::fromUtf8(c.text), c.maxBytes), QByteArray(c.expected))
            << c.text << " in " << c.maxBytes;
    }
}

TEST(ShellText, LeftUnitsKeepsSurrogatePairsWhole) {
    QString smile = QString::fromUtf8("ab\xF0\x9F\x98\x80");
    EXPECT_EQ(text::leftUnits(smile, 3), QStringLiteral("ab"));
    EXPECT_EQ(text::leftUnits(smile, 4), smile);
    EXPECT_EQ(text::leftUnits(smile, 0), QString());
}

TEST(ShellText, EngineBlocksAreReadWithinTheirBounds) {
    char block[ENGINE_TEXT_SIZE];
    std::memset(block, 'x', sizeof block); // no terminator inside the block
    EXPECT_EQ(text::fromEngine(kBrisolt, block, text::kBlockUnits).size(), ENGINE_TEXT_SIZE - 1);
    EXPECT_EQ(text::fromEngine(kCorvane, block, text::kBlockUnits).size(), text::kBlockUnits);
    EXPECT_TRUE(text::fromEngine(kCorvane, nullptr, text::kBlockUnits).isNull());
    std::strcpy(block, "Caf\xC3\xA9");
    EXPECT_EQ(text::fromEngine(kCorvane, block, text::kBlockUnits), QString::fromUtf8("Café"));
}

TEST(ShellText, EventTextsPerBuild) {
    ENGINE_UI_EVENT event{};
    // Three characters outside ASCII: nine UTF-8 bytes; Corvane counts UTF-16 units.
    QString japanese = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(text::writeEventText(kCorvane, japanese, event.data.edit.text, ENGINE_EDIT_TEXT_SIZE),
              3);
    EXPECT_STREQ(event.data.edit.text, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(text::writeEventText(kBrisolt, japanese, event.data.edit.text, ENGINE_EDIT_TEXT_SIZE),
              9);

    // Corvane reads 511 units of an edit; 511 three-byte characters do not fit 1,023 bytes as
    // UTF-8 and are cut to the 341 whole characters that do, with their count as the length.
    QString many(600, QChar(0x65E5));
    EXPECT_EQ(text::writeEventText(kCorvane, many, event.data.edit.text, ENGINE_EDIT_TEXT_SIZE),
              341);
    EXPECT_EQ(std::strlen(event.data.edit.text), 1023u);
    EXPECT_EQ(text::writeEventText(kBrisolt, many, event.data.edit.text, ENGINE_EDIT_TEXT_SIZE),
              1023);
    QString ascii(3000, QChar('a'));
    EXPECT_EQ(
        text::writeEventText(kCorvane, ascii, event.data.control.text, ENGINE_EVENT_TEXT_SIZE),
        2047);
    EXPECT_EQ(
        text::writeEventText(kBrisolt, ascii, event.data.control.text, ENGINE_EVENT_TEXT_SIZE),
        3000);
}

TEST(ShellText, CommandLineFitsOrIsEmpty) {
    EXPECT_EQ(text::commandLineText(kCorvane, std::string(255, 'a')).size(), 255);
    EXPECT_TRUE(text::commandLineText(kCorvane, std::string(256, 'a')).isEmpty());
    EXPECT_EQ(text::commandLineText(kBrisolt, std::string(511, 'a')).size(), 511);
    EXPECT_TRUE(text::commandLineText(kBrisolt, std::string(512, 'a')).isEmpty());
    // 200 two-byte characters: within 255 units, but 400 bytes fit as well.
    std::string umlauts;
    for (int i = 0; i < 200; ++i) {
        umlauts += "\xC3\xA4";
    }
    EXPECT_EQ(text::commandLineText(kCorvane, umlauts).size(), 400);
}

TEST(ShellText, EngineNameIsTheThirdField) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"Model,1.2.3.4,MainProc_Jessent.dll,Devices.txt", "MainProc_Jessent.dll"},
        {"Model,1.2.3.4,MainProc_Jessent.dll", "MainProc_Jessent.dll"},
        {"Model,1.2.3.4", ""},
        {"Model,1.2.3.4,,Devices.txt", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::engineNameFrom(c.line), c.name) << c.line;
    }
}

} // namespace shelltest
