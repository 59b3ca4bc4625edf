// Text routines: number parsing and formatting, byte order, comparisons and searches, the
// bounded formatter, and code-page conversions that always stay terminated within capacity.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tools/text.h"

// Pins down what callers of tools/text.h may rely on, mostly at the edges: a length beyond the
// NUL, overflow, refused input and the last byte of a buffer. Similar inputs run from case tables
// through one loop, and single rules are asserted directly. Some buffers are filled with '#'
// first, so that a byte a call wrote can be told from one it left alone. The tests share no state
// with each other.
TEST(TextNumbers, DecimalAndHexadecimalReaders) {
    // The length is an upper bound that a NUL cuts short, so "123" gives 12 with 2 and 123 with 9.
    // One past the int maximum gives 0 in decimal, while the hexadecimal reader keeps the low 32
    // bits of the ten digits, 0x47483648.
    struct Case {
        const char* text;
        int len;
        int bin;
        int hex;
    } cases[] = {
        {"123", 2, 12, 0x12},
        {"123", 9, 123, 0x123},
        {"", 3, 0, 0},
        {"-1", 2, 0, 0},
        {"2147483647", 10, 2147483647, 0x47483647},
        {"2147483648", 10, 0, 0x47483648},
        {"1g", 2, 0, 0},
        {"aB", 2, 0, 0xAB},
        {"0000000000012", 13, 12, 0x12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeAsciiToBin(c.text, c.len), c.bin) << c.text;
        EXPECT_EQ(ChangeAsciiToHex(c.text, c.len), c.hex) << c.text;
    }
    int value = -1;
    EXPECT_EQ(ChangeAsciiToBinEx("0", 1, &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ChangeAsciiToBinEx("9x", 2, &value), 0);
    EXPECT_EQ(ChangeAsciiToHexEx("1g", 2, &value), 0);
    // The refused "1g" still stored the digit before the g, so the value counts only when the
    // answer is 1.
    EXPECT_EQ(value, 1);
    // The width given decides the sign bit: two digits make 0xFF = 255 - 256 = -1, four make
    // 0x8000 = 32768 - 65536 = -32768.
    EXPECT_EQ(ChangeAsciiToHexEx2("FF", 2), -1);
    EXPECT_EQ(ChangeAsciiToHexEx2("7F", 2), 127);
    EXPECT_EQ(ChangeAsciiToHexEx2("8000", 4), -32768);
    EXPECT_FLOAT_EQ(ChangeAsciiToFloat("12.5", 4), 12.5f);
    EXPECT_FLOAT_EQ(ChangeAsciiToFloat("0.25", 9), 0.25f);
    EXPECT_FLOAT_EQ(ChangeAsciiToFloat("7", 1), 7.0f);
    EXPECT_FLOAT_EQ(ChangeAsciiToFloat("-1.5", 4), 0.0f);
    EXPECT_EQ(ChangeAsciiToPtr("zz", 2), nullptr);
    EXPECT_EQ(NumericCheck("09afAF"), 1);
    EXPECT_EQ(NumericCheck(""), 1);
    EXPECT_EQ(NumericCheck("12g"), 0);
    EXPECT_EQ(NumericCheck(nullptr), 0);
}

// Width is a maximum that keeps the rightmost digits, so 1234567 in 3 places leaves "567". Only
// zeroPad turns it into a fixed width.
TEST(TextNumbers, DigitWritersKeepTheirWidth) {
    struct Case {
        int (*write)(DWORD, char*, int, BOOL);
        DWORD value;
        int width;
        BOOL zeroPad;
        const char* text;
    } cases[] = {
        {ChangeBinToAscii, 1234, 6, 1, "001234"}, {ChangeBinToAscii, 1234, 6, 0, "1234"},
        {ChangeBinToAscii, 1234567, 3, 0, "567"}, {ChangeBinToAscii, 0, 3, 0, "0"},
        {ChangeHexToAscii, 0xAB, 4, 0, "AB"},     {ChangeHexToAscii, 0xAB, 4, 1, "00AB"},
    };
    for (const Case& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(c.write(c.value, out, c.width, c.zeroPad), 0);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(out[c.width + 1], '#'); // width + 1 bytes, no more
    }
}

TEST(TextNumbers, DecimalPointAndZeroSuppression) {
    char out[16];
    struct Case {
        int value;
        int decimals;
        const char* text;
    } cases[] = {{5, 2, "0.05"}, {-123, 1, "-12.3"}, {42, 0, "42"}, {-5, 3, "-0.005"}};
    for (const Case& c : cases) {
        ASSERT_EQ(ChangeBinToAsciiWithDecimalPoint(c.value, out, sizeof out, c.decimals), 1);
        EXPECT_STREQ(out, c.text);
    }
    // Eleven bytes are refused although "0.05" needs 5, so capacity has a minimum of its own. Ten
    // decimals are refused although their 13 bytes would fit in 16.
    EXPECT_EQ(ChangeBinToAsciiWithDecimalPoint(5, out, 11, 2), 0);
    EXPECT_EQ(ChangeBinToAsciiWithDecimalPoint(5, out, sizeof out, 10), 0);
    char exact[12];
    // "-0.000000005" needs 13 bytes: refused rather than written past the 12 given.
    EXPECT_EQ(ChangeBinToAsciiWithDecimalPoint(-5, exact, sizeof exact, 9), 0);

    // With strip set, leading zeros go but one digit stays, so "000" becomes "0"; without it the
    // text is padded to width. A refusal leaves the text as it was.
    struct Zero {
        const char* before;
        int width;
        BOOL strip;
        BOOL result;
        const char* after;
    } zeros[] = {
        {"-0042", 0, 1, 1, "-42"}, {"000", 0, 1, 1, "0"}, {"7", 3, 0, 1, "007"},
        {"1234", 3, 0, 0, "1234"}, {"7", 8, 0, 0, "7"}, // the last would not fit in 8 bytes
    };
    for (const Zero& z : zeros) {
        char text[8] = {};
        std::strcpy(text, z.before);
        EXPECT_EQ(ZeroSuppressProc(text, sizeof text, z.width, z.strip), z.result) << z.before;
        EXPECT_STREQ(text, z.after) << z.before;
    }
}

// The size says how many low bytes are reversed, and the bytes above them come back as zero: size
// 3 turns 0x223344 into 0x443322.
TEST(TextBytes, ByteOrderReversal) {
    EXPECT_EQ(ChangeBigEndian(0x11223344u, 4), 0x44332211u);
    EXPECT_EQ(ChangeBigEndian(1u, 4), 0x01000000u);
    EXPECT_EQ(ChangeBigEndian(0x11223344u, 3), 0x00443322u);
    EXPECT_EQ(ChangeLittleEndian(0x11223344u, 2), 0x00004433u);
    EXPECT_EQ(ChangeBigEndian(0x11223344u, 0), 0x11223344u);
    EXPECT_EQ(ChangeBigEndian(0x11223344u, 5), 0x11223344u);
    unsigned char bytes[4] = {1, 2, 3, 4};
    ChangeEndian(bytes, 4);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[3], 1);
    ChangeEndian(bytes, 0);
    // The size has to be refused before a byte is touched, because a swap over 257 bytes would run
    // past this array of 4.
    ChangeEndian(bytes, 257);
    EXPECT_EQ(bytes[0], 4);
}

// These answer 1 for equal, where strcmp answers 0. CompareCase tells "a" from "A" but
// CompareCaseN does not: "abc" and "ABD" match over 2 characters and differ at the third.
TEST(TextCompare, CaseRules) {
    EXPECT_EQ(CompareCase(nullptr, nullptr), 1);
    EXPECT_EQ(CompareCase("a", nullptr), 0);
    EXPECT_EQ(CompareCase("a", "A"), 0);
    EXPECT_EQ(CompareCase("abc", "abc"), 1);
    EXPECT_EQ(CompareCaseN("abc", "ABD", 2), 1);
    EXPECT_EQ(CompareCaseN("abc", "ABD", 3), 0);
    EXPECT_EQ(CompareCaseN("x", "y", 0), 1);
    EXPECT_EQ(CompareNoCaseN("ab", "AB", 10), 1);
    EXPECT_EQ(CompareNoCaseN("ab", "ABC", 10), 0);
    EXPECT_EQ(CompareNoCase("PASSED", "passed"), 1);
    EXPECT_EQ(CompareNoCase("PASS", "passed"), 0);
    char text[] = "MiXed\0tail";
    MakeUpper(text, 10);
    // The count bounds the change, not the NUL, so the explicit length 10 is needed to compare the
    // part behind it.
    EXPECT_EQ(std::string(text, 10), std::string("MIXED\0TAIL", 10));
    MakeLower(text, 3);
    EXPECT_STREQ(text, "mixED");
}

TEST(TextSearch, FindsFirstLastAndBoundedOccurrences) {
    const char* text = "abcABCabc";
    EXPECT_EQ(strnostr(text, "CAB"), text + 2);
    EXPECT_EQ(strnostr(text, "xyz"), nullptr);
    EXPECT_EQ(strnostr(text, ""), nullptr);
    EXPECT_EQ(strrstr(text, "abc"), text + 6);
    const char* same = "aaaa";
    // Overlapping matches count: "aaa" starts at 0 and at 1, and the later start wins.
    EXPECT_EQ(strrstr(same, "aaa"), same + 1);
    EXPECT_EQ(strrstr(same, ""), nullptr);
    // The whole match must lie inside the count: this one ends after 3 + 3 = 6 bytes, so 9 is
    // enough and 5 is not.
    EXPECT_EQ(memstr(text, "ABC", 9), text + 3);
    EXPECT_EQ(memstr(text, "ABC", 5), nullptr); // only "BC" of it lies within the first 5 bytes
    EXPECT_EQ(memstr(text, "cab", 9), nullptr);
}

TEST(TextFormat, SprintfExCutsAndTerminates) {
    char out[4];
    std::memset(out, '#', sizeof out);
    sprintfEx(out, sizeof out, "%d", 12345);
    EXPECT_EQ(std::string(out, 4), std::string("123\0", 4));
    sprintfEx(out, sizeof out, "%s", "ab");
    EXPECT_EQ(std::string(out, 4), std::string("ab\0\0", 4));
}

// The sample is 13 UTF-8 bytes or 7 UTF-16 units. Length -1 also converts and counts the input's
// NUL, giving 14 and 8; an explicit length leaves the terminator out of the answer. The ANSI
// results are expected to equal the UTF-8 bytes.
TEST(TextCodePages, ConversionsRoundTripAndStayWithinCapacity) {
    const char* utf8 = "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC"; // German and Japanese
    const std::u16string wide = u"Gr\u00FC\u00DF \u65E5\u672C";
    char16_t wideOut[32];
    ASSERT_EQ(ChangeUTF8ToUTF16(utf8, -1, wideOut, 32), static_cast<int>(wide.size()) + 1);
    EXPECT_EQ(std::u16string(wideOut), wide);
    char narrow[32];
    ASSERT_EQ(ChangeUTF16ToUTF8(wide.c_str(), -1, narrow, sizeof narrow),
              static_cast<int>(std::strlen(utf8)) + 1);
    EXPECT_STREQ(narrow, utf8);
    EXPECT_EQ(ChangeUnicodeToAnsi(wide.c_str(), static_cast<int>(wide.size()), narrow, 32),
              static_cast<int>(std::strlen(utf8)));
    EXPECT_STREQ(narrow, utf8);
    EXPECT_EQ(ChangeAnsiToUTF8(utf8, -1, narrow, sizeof narrow),
              static_cast<int>(std::strlen(utf8)) + 1);
    EXPECT_EQ(ChangeUTF8ToAnsi(utf8, 2, narrow, sizeof narrow), 2);
    EXPECT_STREQ(narrow, "Gr");

    // Without the input's NUL, one unit of the capacity stays for the terminator.
    char16_t small[6];
    std::fill(std::begin(small), std::end(small), u'#');
    // Length 0 makes this function measure the text itself: six characters and a terminator need 7
    // units and fail, while five fill all 6.
    EXPECT_EQ(ChangeAnsiToUnicode("abcdef", 0, small, 6), 0);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[5], 0); // the whole capacity is cleared
    EXPECT_EQ(ChangeAnsiToUnicode("abcde", 0, small, 6), 5);
    EXPECT_EQ(std::u16string(small), u"abcde");
    EXPECT_EQ(ChangeAnsiToUnicode("abcdef", -1, small, 6), 0);
    char tiny[3];
    std::memset(tiny, '#', sizeof tiny);
    // A failure keeps no partial text: the first character and a NUL would have fitted in 3 bytes,
    // yet all three come back zero.
    EXPECT_EQ(ChangeUTF16ToUTF8(u"\u00FC\u00FC", 2, tiny, sizeof tiny), 0);
    EXPECT_EQ(std::string(tiny, 3), std::string(3, '\0'));
    EXPECT_EQ(ChangeUTF16ToUTF8(u"\u00FC", 1, tiny, sizeof tiny), 2);

    // Bad input and bad arguments.
    EXPECT_EQ(ChangeUTF8ToUTF16("\xFF\xFE", 2, wideOut, 32), 0);
    const char16_t lone[] = {0xD800, 0};
    EXPECT_EQ(ChangeUTF16ToUTF8(lone, -1, narrow, sizeof narrow), 0);
    // Here length 0 means no input, unlike in ChangeAnsiToUnicode above.
    EXPECT_EQ(ChangeUTF8ToUTF16("abc", 0, wideOut, 32), 0);
    EXPECT_EQ(ChangeAnsiToUnicode("", 0, wideOut, 32), 0);
    EXPECT_EQ(ChangeUnicodeToAnsi(nullptr, -1, narrow, 32), 0);
}
