// The password change page's rules.
#include <gtest/gtest.h>

#include "password.h"

namespace {

TEST(Password, DigitsAndLowerCaseLettersOfSixToTwelveCharacters) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"abc123", true},  {"abcdefghij12", true}, {"abc12", false},   {"abcdefghij123", false},
        {"Abc123", false}, {"abc 123", false},     {"abc-123", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setup::isPasswordAcceptable(c.text, 6, 12), c.accepted) << c.text;
    }
    EXPECT_FALSE(setup::isPasswordCharsValid(std::string("abc\0def", 7)));
}

} // namespace
