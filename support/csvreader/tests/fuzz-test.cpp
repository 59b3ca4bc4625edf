// The reader's fuzz entry point driven with fixed seeds.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(CsvReaderFuzz, FixedSeeds) {
    testsupport::FuzzCorpus corpus;
    // The first two literals have no comma between them, so they form one seed. The third seed has
    // a line break inside quotes, doubled quotes and a blank row.
    corpus.seeds = {
        "Short Number,Name,Email Addreess,Members\r\nG01,Sales,,#01;#02\r\n#01,\"Smith, Ann\","
        "a@example.com\r\n",
        "\xEF\xBB\xBF\"PIN Number\",\"Print(Copy)\"\n\"42\",\"Enable\"\n",
        "ID,Name\r\n#01,\"two\r\nlines\",\"q\"\"q\"\r\n\r\n,,\r\n",
        "ID=1-99(99),PRINT,COLOR\r\n#1,ORDER_ID,Enable,Disable\r\n\f",
    };
    corpus.fragments = {"\"\"", "\r\n", ",\"", "\",", "G01", "#01"};
    corpus.corpusName = "csvreader_fuzzer";
    // The empty string is check's answer when nothing broke.
    EXPECT_EQ(testsupport::driveFuzzEntry(csvreader_fuzz::check, corpus), "");
}

} // namespace
