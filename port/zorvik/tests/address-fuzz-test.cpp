// The address reader's fuzz entry point driven with fixed seeds.
#include <gtest/gtest.h>

#include "address-fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(ZorvikAddressFuzz, FixedSeeds) {
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {"192.168.1.20", "10.0.0.7:9101", "1..2.", "000000000000255.0.0.1:65535"};
    corpus.fragments = {".", ":", "255", "256", "65536", "0", "9100"};
    corpus.corpusName = "zorvik_address_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(zorvik_fuzz::check, corpus), "");
}

} // namespace
