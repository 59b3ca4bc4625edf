// Every source layout through every export: the file the target family makes of it (written by
// hand from the layouts), the file itself when the target copies it, or no conversion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-util.h"
#include "testsupport/temp-suite.h"

using namespace tabrix_test;

namespace {

// What each target makes of a source: an expected file, kSame (copied unchanged) or kNone (the
// export answers 0).
constexpr const char* kNone = nullptr;
// Compared by address, not by text: a row has to name kSame itself, since a "=" written out in a
// row may sit at another address and would then be taken for a file name.
constexpr const char* kSame = "=";

// One source and its outcome per target. The outcomes are file names without their "expected/"
// folder, which the test adds. All members have the same type, so values swapped in a row still
// compile.
struct Row {
    const char* source;
    const char* arvel;
    const char* bressel;
    const char* dalvey; // also Emmert and Fosset
    const char* corrin;
    const char* garnock;
    const char* common;
};

// Each row is filled by position, and an outcome left off the end would be null and so count as
// kNone. Read across, pin7.csv becomes pin7.to6.csv for Arvel, nothing for Bressel, and
// pin7.to5.csv for the three exports that share the dalvey column.
const Row kRows[] = {
    {"ab-email.csv", kNone, kNone, kNone, "ab-email.renumbered.csv", "ab-email.renumbered.csv",
     "ab-email.renumbered.csv"},
    {"ab-fax.csv", kNone, kNone, kNone, "ab-fax.renumbered.csv", "ab-fax.renumbered.csv",
     "ab-fax.renumbered.csv"},
    {"profile-user25.csv", "profile-user25.to21.csv", "profile-user25.to21.csv", kNone, kNone,
     kNone, kNone},
    {"profile-device25.csv", "profile-device25.to21.csv", "profile-device25.to21.csv", kNone, kNone,
     kNone, kNone},
    {"profile-user21.csv", kNone, kNone, "profile-user21.to25.csv", kNone, kNone, kNone},
    {"profile-device21.csv", kNone, kNone, "profile-device21.to25.csv", kNone, kNone, kNone},
    {"profile-user35.csv", kNone, kNone, kNone, "profile-user35.to36.csv",
     "profile-user35.to46.csv", kNone},
    {"profile-device35.csv", kNone, kNone, kNone, "profile-device35.to36.csv",
     "profile-device35.to46.csv", kNone},
    {"profile-user36.csv", kNone, kNone, kNone, kSame, "profile-user36.to46.csv", kNone},
    {"profile-device36.csv", kNone, kNone, kNone, kSame, "profile-device36.to46.csv", kNone},
    {"profile-user46.csv", kNone, kNone, kNone, kSame, kSame, kNone},
    {"profile-device46.csv", kNone, kNone, kNone, kSame, kSame, kNone},
    {"profile-pinyin-user.csv", kNone, kNone, kNone, kNone, kSame, kNone},
    {"profile-pinyin-device.csv", kNone, kNone, kNone, kNone, kSame, kNone},
    {"pin5.csv", "pin5.to6.csv", "pin5.to7.csv", kNone, "pin5.to11.csv", "pin5.to13.csv", kNone},
    {"pin6.csv", kNone, "pin6.to7.csv", "pin6.to5.csv", "pin6.to11.csv", "pin6.to13.csv", kNone},
    {"pin7.csv", "pin7.to6.csv", kNone, "pin7.to5.csv", "pin7.to11.csv", "pin7.to13.csv", kNone},
    {"pin11.csv", "pin11.to6.csv", "pin11.to7.csv", "pin11.to5.csv", kSame, "pin11.to13.csv",
     kNone},
    {"pin12.csv", kNone, kNone, kNone, kNone, "pin12.to13.csv", kNone},
    {"pin13.csv", kNone, kNone, kNone, kSame, kSame, kNone},
    {"pin-device4.txt", "pin-device4.to6.csv", "pin-device4.to7.csv", kNone, kNone, kNone, kNone},
    {"pin-device5.txt", kNone, "pin-device5.to7.csv", "pin-device5.to5.csv", kNone, kNone, kNone},
    {"pin-device6.txt", "pin-device6.to6.csv", kNone, "pin-device6.to5.csv", kNone, kNone, kNone},
    {"pin-legend6.csv", kNone, kNone, kNone, "pin-legend6.to11.csv", "pin-legend6.to13.csv", kNone},
    {"pin-legend10.csv", kNone, kNone, kNone, kSame, "pin-legend10.to13.csv", kNone},
    {"pin-legend12.csv", kNone, kNone, kNone, kSame, kSame, kNone},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row;
// failures then show the source name instead of the struct's bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.source;
}

// GoogleTest takes only letters, digits and underscores here, and the names must be unique:
// "pin-device4.txt" becomes "pin_device4_txt". Two sources that differ only in punctuation would
// clash.
std::string testName(const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.source; *c; ++c) {
        // The cast keeps a negative char away from isalnum, whose behaviour is undefined for it.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

class Fixtures : public testing::TestWithParam<Row> {
protected:
    // The model INI whose document-size default replaces the legal sizes (A4).
    Fixtures() { m_suite.writeFile("MFPType_1Def.ini", fixture("MFPType_1Def.ini")); }

    // Built before the constructor's body writes the INI into it, and anew for each row, as
    // GoogleTest makes a fresh fixture object per test.
    testsupport::TempSuite m_suite;
};

TEST_P(Fixtures, EachTargetMakesItsLayout) {
    const Row& row = GetParam();
    const std::string source = fixture(row.source);
    // The index ties an export to its column, so a change in the order of kExports has to be made
    // here too. Indexes 2 to 4 all take row.dalvey.
    const std::vector<std::pair<NamedExport, const char*>> targets = {
        {kExports[0], row.arvel},   {kExports[1], row.bressel}, {kExports[2], row.dalvey},
        {kExports[3], row.dalvey},  {kExports[4], row.dalvey},  {kExports[5], row.corrin},
        {kExports[6], row.garnock}, {kExports[7], row.common},
    };
    for (const auto& [target, expected] : targets) {
        SCOPED_TRACE(target.name);
        const std::optional<std::string> result = convert(target.fn, source);
        // Has to come before the file name is built below, because a null pointer cannot be
        // appended to a string.
        if (expected == kNone) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        const std::string wanted =
            expected == kSame ? source : fixture(std::string("expected/") + expected);
        // Stops the test before an empty optional is dereferenced; the row's remaining targets are
        // then not run.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, wanted);
        // A buffer of exactly the size asked for gets the same bytes.
        EXPECT_EQ(convertExactly(target.fn, source), wanted);
    }
}

// Makes one test per row, such as Layouts/Fixtures.EachTargetMakesItsLayout/pin7_csv.
INSTANTIATE_TEST_SUITE_P(Layouts, Fixtures, testing::ValuesIn(kRows), testName);

} // namespace
