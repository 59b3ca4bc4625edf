// The PIN list reader's fuzz entry point driven with fixed seeds: device lists and the suite's
// files, cut short, changed and extended at random.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(PinFuzz, FixedSeeds) {
    const auto suite = pin_fuzz::makeSuite(); // the model's limits file
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        "ID=0-999999999(100),PRINT,COLOR,SCANTOEMAIL\r\n#0,ORDER_ID,Enable,Enable,Enable\r\n"
        "#1234,Enable,Disable,Enable\r\n#5678,Disable,Disable,Disable\r\n\f",
        "\xEF\xBB\xBF\"PIN Number\",\"Print(Copy)\",\"Color Printing\"\n\"42\",Enable,Disable,\n\n"
        "0042,Enable,Enable\n",
    };
    corpus.fragments = {"ID=", "#", "ORDER_ID", "Enable",     "Disable",  "(",
                        ")",   "-", "PRINT",    "PIN Number", "99999999", "1879048192"};
    corpus.corpusName = "engine_pin_fuzzer";
    EXPECT_EQ(testsupport::runFuzzCheck(pin_fuzz::check, corpus.seeds[0]), "");
    EXPECT_EQ(pin_fuzz::entriesOfLastDeviceList(), 3); // the seeds are read
    EXPECT_EQ(testsupport::driveFuzzEntry(pin_fuzz::check, corpus), "");
}

} // namespace
