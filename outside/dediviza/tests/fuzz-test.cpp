// The target list's fuzz entry point driven with fixed seeds.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(DedivizaFuzz, TargetListFixedSeeds) {
    using namespace std::string_literals;
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        "192.168.1.10\0 10.0.0.7\t\0255.255.255.255\0"s,
        "0.0.0.0\0 \0host.example\0192.168.1.10\0"s,
    };
    // The s suffix keeps the NUL as a one-byte string; converted from a plain literal, the
    // fragment would end at the NUL and come out with no bytes.
    corpus.fragments = {"\0"s, "255.255.255.255", "192.168.", ".", " ", "\t", "0x10"};
    corpus.corpusName = "dediviza_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(dediviza_fuzz::check, corpus), "");
}

} // namespace
