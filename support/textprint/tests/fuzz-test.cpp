// The address-list printer's fuzz entry point driven with fixed seeds: the engines' list texts,
// cut short, changed and extended at random.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(TextprintFuzz, FixedSeeds) {
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        "Short Number,Name,Email Addreess,Members\r\nG01,Sales, Team,,#12;#03;#07\r\n"
        "#00,Ann,a@example.com\r\n#05,\"Smith, Bob\",b@example.com\r\n#120,Late," +
            std::string(100, 'x') + "\r\n",
        "#07,W\xC3\xA4rmer,0123 456\n#07,Twice,789\ng02,Lower,,#01\n\n#08,After,1\n",
    };
    corpus.fragments = {
        "#", "G", ",", ";#", "#99", "#100", "\xF0\x9F\x98\x80", std::string(81, 'a')};
    corpus.corpusName = "textprint_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(textprint_fuzz::check, corpus), "");
}

} // namespace
