// The password change page's rules and the wiping of secrets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "password.h"

namespace {

// Checks which passwords are accepted, by length and by character, and that wiping a secret
// overwrites its bytes instead of only shortening the text.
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
    // The length of 7 keeps the zero character inside the string. A check that stopped there would
    // see only "abc" and accept it.
    EXPECT_FALSE(setup::isPasswordCharsValid(std::string("abc\0def", 7)));
}

TEST(Password, AWipedSecretLeavesNoCharacterBehind) {
    char buffer[8] = "secret1";
    setup::wipeSecret(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));

    // A text this long lies in its own allocation, so the old bytes can be looked at through the
    // saved pointer as long as the wipe keeps that allocation.
    std::string text = "a password longer than the short-string buffer";
    const char* storage = text.data();
    const size_t size = text.size();
    setup::wipeSecret(text);
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(text.data(), storage) << "cleared in place";
    EXPECT_EQ(std::string(storage, size), std::string(size, '\0'));

    std::optional<std::string> value = std::string("abc123");
    std::optional<std::string> none;
    setup::wipeSecret(value);
    setup::wipeSecret(none);
    // A wiped value stays present as an empty string, while an absent one stays absent.
    EXPECT_EQ(value, std::string());
    EXPECT_FALSE(none);
}

} // namespace
