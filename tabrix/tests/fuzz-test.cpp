// The fuzz entry point driven with fixed seeds, so that it runs in every build and under the
// sanitizers: random bytes, texts made of the fragments the conversions look for, every fixture cut
// short and changed at random, a lone quote, and lines of a megabyte.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "test-util.h"
#include "testsupport/fuzz-driver.h"
#include "testsupport/temp-suite.h"

using namespace tabrix_test;

namespace {

const std::vector<std::string> kSources = {
    "ab-email.csv",       "ab-fax.csv",
    "profile-user25.csv", "profile-device25.csv",
    "profile-user21.csv", "profile-device21.csv",
    "profile-user35.csv", "profile-device35.csv",
    "profile-user36.csv", "profile-device36.csv",
    "profile-user46.csv", "profile-pinyin-user.csv",
    "pin5.csv",           "pin6.csv",
    "pin7.csv",           "pin11.csv",
    "pin12.csv",          "pin13.csv",
    "pin-device4.txt",    "pin-device5.txt",
    "pin-device6.txt",    "pin-legend6.csv",
    "pin-legend10.csv",   "pin-legend12.csv",
};

std::string run(const std::string& text) {
    return tabrix_fuzz::check(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string headerOf(const std::string& text) {
    return text.substr(0, text.find("\r\n"));
}

class Fuzz : public testing::Test {
protected:
    Fuzz() {
        m_suite.writeFile("MFPType_1Def.ini", fixture("MFPType_1Def.ini"));
        for (const std::string& name : kSources) {
            m_fixtures.push_back(fixture(name));
        }
    }

    testsupport::TempSuite m_suite;
    std::vector<std::string> m_fixtures;
};

TEST_F(Fuzz, RandomBytes) {
    std::mt19937 random(20240614);
    for (int round = 0; round < 2000; ++round) {
        std::string text(std::uniform_int_distribution<size_t>(0, 600)(random), '\0');
        for (char& c : text) {
            c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        }
        ASSERT_EQ(run(text), "") << "round " << round;
    }
}

// Headers followed by rows made of quotes, separators, line ends and the words the conversions
// replace.
TEST_F(Fuzz, FragmentsOfTheLayouts) {
    std::vector<std::string> fragments = {",",
                                          "\"",
                                          "\"\"",
                                          "\r\n",
                                          "\r",
                                          "\n",
                                          "\f",
                                          "#",
                                          "G1",
                                          "ORDER_ID",
                                          "ON",
                                          "OFF",
                                          "MONO",
                                          "Enable",
                                          "disable",
                                          "LEGAL14",
                                          "LEGAL",
                                          "FTP",
                                          "0",
                                          "12345",
                                          ")",
                                          "ID=",
                                          std::string(1, '\0'),
                                          std::string(300, '7'),
                                          "\xff"};
    std::vector<std::string> headers;
    for (const std::string& text : m_fixtures) {
        headers.push_back(headerOf(text));
    }
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text = headers[random() % headers.size()] + "\r\n";
        const int count = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < count; ++i) {
            text += fragments[random() % fragments.size()];
        }
        ASSERT_EQ(run(text), "") << "round " << round;
    }
}

TEST_F(Fuzz, FixturesCutShortAndChanged) {
    std::mt19937 random(99);
    for (const std::string& text : m_fixtures) {
        for (size_t length = 0; length <= text.size(); length += 3) {
            ASSERT_EQ(run(text.substr(0, length)), "") << headerOf(text) << " cut at " << length;
        }
        for (int round = 0; round < 100; ++round) {
            std::string changed = text;
            const int edits = std::uniform_int_distribution<int>(1, 4)(random);
            for (int i = 0; i < edits; ++i) {
                const size_t at = random() % changed.size();
                switch (random() % 3) {
                case 0:
                    changed[at] = static_cast<char>(random());
                    break;
                case 1:
                    changed.erase(at, random() % 8);
                    break;
                default:
                    changed.insert(at, 1, "\",\r\n\f"[random() % 5]);
                }
            }
            ASSERT_EQ(run(changed), "") << headerOf(text) << " round " << round;
        }
    }
}

// A lone quote, and a megabyte in one line; after each header, a lone quote and lines of 64 KiB
// (far past any line or field a conversion keeps): as a row, as one quoted field and as empty
// fields. None of them reads or writes past a buffer; none that cannot be kept gives a result.
TEST_F(Fuzz, LoneQuoteAndLongLines) {
    const std::string megabyte(1 << 20, 'a');
    EXPECT_EQ(run("\""), "");
    EXPECT_EQ(run(megabyte), "");
    for (const NamedExport& e : kExports) {
        EXPECT_FALSE(convert(e.fn, "\"")) << e.name;
        EXPECT_FALSE(convert(e.fn, megabyte)) << e.name;
    }
    const std::string line(1 << 16, 'a');
    for (const std::string& text : m_fixtures) {
        const std::string header = headerOf(text) + "\r\n";
        EXPECT_EQ(run(header + "\""), "") << header;
        EXPECT_EQ(run(header + line + "\r\n"), "") << header;
        EXPECT_EQ(run(header + "1,\"" + line + "\",ON\r\n"), "") << header;
        EXPECT_EQ(run(header + std::string(1 << 16, ',')), "") << header;
    }
}

// The inputs of the committed corpus that scripts/fuzz runs from, each as it is.
TEST_F(Fuzz, CommittedCorpus) {
    const std::vector<testsupport::CorpusInput> inputs = testsupport::corpusInputs("tabrix_fuzzer");
    ASSERT_FALSE(inputs.empty());
    for (const testsupport::CorpusInput& input : inputs) {
        ASSERT_EQ(run(input.bytes), "") << input.name;
    }
}

} // namespace
