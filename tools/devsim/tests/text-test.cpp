// The simulator's text helpers: CSV fields and base64, against known values.
#include "text.h"

#include <gtest/gtest.h>

namespace {

// Checks base64 in both directions from one table, and CSV quoting by splitting a row and writing
// single fields.
TEST(devsim_text, Base64KnownValues) {
    // The explicit length 3 keeps the leading NUL, which would otherwise end the string.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\x1b\xff", 3), "ABv/"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(devsim::base64Encode(bytes), text);
        EXPECT_EQ(devsim::base64Decode(text), bytes);
    }
}

TEST(devsim_text, CsvFields) {
    // The comma inside quotes does not split, and ,, yields an empty field.
    EXPECT_EQ(devsim::parseCsvRow("a,\"b, \"\"c\"\"\",,d"),
              (std::vector<std::string>{"a", "b, \"c\"", "", "d"}));
    EXPECT_EQ(devsim::csvField("b, \"c\""), "\"b, \"\"c\"\"\"");
    EXPECT_EQ(devsim::csvField("plain"), "plain");
}

} // namespace
