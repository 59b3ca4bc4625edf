// The caller-buffer contract shared by every export: the size query, buffers too small, larger
// than needed or missing, and arguments that give no conversion.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-util.h"
#include "testsupport/temp-suite.h"

using namespace tabrix_test;

namespace {

struct ContractCase {
    NamedExport target;
    const char* source;
    const char* expected;
    bool answersLengthWithoutBuffer;
};

// A text each export converts, and whether a size query without a buffer answers the length.
const ContractCase kCases[] = {
    {kExports[0], "pin7.csv", "expected/pin7.to6.csv", false},
    {kExports[1], "pin6.csv", "expected/pin6.to7.csv", false},
    {kExports[2], "pin7.csv", "expected/pin7.to5.csv", false},
    {kExports[3], "pin7.csv", "expected/pin7.to5.csv", false},
    {kExports[4], "profile-user21.csv", "expected/profile-user21.to25.csv", false},
    {kExports[5], "pin7.csv", "expected/pin7.to11.csv", true},
    {kExports[5], "profile-user35.csv", "expected/profile-user35.to36.csv", true},
    {kExports[6], "pin7.csv", "expected/pin7.to13.csv", false},
    {kExports[6], "ab-email.csv", "expected/ab-email.renumbered.csv", true},
    {kExports[7], "ab-fax.csv", "expected/ab-fax.renumbered.csv", true},
};

void PrintTo(const ContractCase& c, std::ostream* os) {
    *os << c.target.name << " " << c.source;
}

class Contract : public testing::TestWithParam<ContractCase> {
protected:
    testsupport::TempSuite m_suite;
};

std::string caseName(const testing::TestParamInfo<ContractCase>& info) {
    std::string name = info.param.target.name;
    for (const char* c = info.param.source; *c && *c != '.'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

TEST_P(Contract, SizeQueryAndBuffers) {
    const ContractCase& c = GetParam();
    const std::string text = fixture(c.source);
    const std::string expected = fixture(c.expected);
    const int length = static_cast<int>(text.size());
    const UINT needed = static_cast<UINT>(expected.size());

    // No buffer: the size needed is stored; the answer is the length or 0.
    UINT size = 0;
    EXPECT_EQ(c.target.fn(text.data(), length, nullptr, &size),
              c.answersLengthWithoutBuffer ? static_cast<int>(needed) : 0);
    EXPECT_EQ(size, needed);

    // A buffer one byte too small: 0, the size needed, nothing written.
    std::vector<char> small(needed - 1, 'x');
    size = needed - 1;
    EXPECT_EQ(c.target.fn(text.data(), length, small.data(), &size), 0);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(needed - 1, 'x'));

    // A larger buffer: zero-filled over its size, the result copied, the size left as given.
    std::vector<char> large(needed + 16, 'x');
    size = needed + 16;
    EXPECT_EQ(c.target.fn(text.data(), length, large.data(), &size), static_cast<int>(needed));
    EXPECT_EQ(size, needed + 16);
    EXPECT_EQ(std::string(large.data(), needed), expected);
    EXPECT_EQ(std::string(large.data() + needed, 16), std::string(16, '\0'));

    // A final NUL counted in the length is the text's end; a NUL inside makes it no CSV text.
    const std::string terminated = text + '\0';
    EXPECT_EQ(convert(c.target.fn, terminated), expected);
    std::string holed = text;
    holed[holed.size() / 2] = '\0';
    EXPECT_FALSE(convert(c.target.fn, holed));
}

TEST_P(Contract, ArgumentsThatGiveNoConversion) {
    const ContractCase& c = GetParam();
    const std::string text = fixture(c.source);
    const int length = static_cast<int>(text.size());
    std::vector<char> out(text.size() * 4, 'x');
    const std::string untouched(out.begin(), out.end());
    struct Call {
        const char* text;
        int length;
        bool outSize;
    };
    for (const Call& call : {Call{nullptr, length, true}, Call{text.data(), 0, true},
                             Call{text.data(), -1, true}, Call{text.data(), length, false}}) {
        UINT size = static_cast<UINT>(out.size());
        EXPECT_EQ(c.target.fn(call.text, call.length, out.data(), call.outSize ? &size : nullptr),
                  0);
        EXPECT_EQ(size, out.size());
        EXPECT_EQ(std::string(out.begin(), out.end()), untouched);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, Contract, testing::ValuesIn(kCases), caseName);

} // namespace
