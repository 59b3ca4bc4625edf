// The list reader's fuzz entry point driven with fixed seeds: the device's books and the suite's
// files of the build, cut short, changed and extended at random.
#include <gtest/gtest.h>

#include "addrbook.h"
#include "fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(AddrbookFuzz, FixedSeeds) {
    const auto suite = addrbook_fuzz::makeSuite(); // the model's limits file
    const std::string value = addrbook::kFax ? "0123 456" : "a@example.com";
    const std::string valueTitle = addrbook::kFax ? "FaxNumber" : "EmailAddress";
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        "EntryNumber,Name,Members\r\nG01,Team,#01;#02\r\n\fEntryNumber,Name," + valueTitle +
            "\r\n#01,\"Smith, Ann\"," + value + "\r\n#02,Bob," + value + "\r\n\f",
        std::string(addrbook::kCsvHeader) + "\r\nG01,Team,,#01;#02\r\n#01,\"Smith, Ann\"," + value +
            "\r\n#02,Bob," + value + "\r\n",
        "\xEF\xBB\xBF\"Short Number\",\"Name\",\"" + std::string(addrbook::kValueTitle) +
            "\",\"Members\"\n\"#05\",\"Two\nlines\",\"" + value + "\"\n\n,,,\n",
    };
    corpus.fragments = {"G01", "#01", "#99", "#100", ";", "Name", "Members", "Short Number", value};
    corpus.corpusName = addrbook::kFax ? "addrbook_quentor_fuzzer" : "addrbook_jessent_fuzzer";
    EXPECT_EQ(testsupport::runFuzzCheck(addrbook_fuzz::check, corpus.seeds[0]), "");
    EXPECT_EQ(addrbook_fuzz::itemsOfLastDeviceList(), 3); // the seeds are read
    EXPECT_EQ(testsupport::driveFuzzEntry(addrbook_fuzz::check, corpus), "");
}

} // namespace
