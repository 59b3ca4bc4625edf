// The language loader's fuzz entry point driven with fixed seeds: patterns and resource lists,
// cut short, changed and extended at random.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(LangloadFuzz, FixedSeeds) {
    using namespace std::string_literals;
    const auto suite = langload_fuzz::makeSuite();
    testsupport::FuzzCorpus corpus;
    // Resource heads: bits 0-1 the type (0 string, 1 dialog, 3 version), 2-4 the id from 100, 4
    // German; then the text's length and text, and a dialog's controls.
    corpus.seeds = {
        "BrisoltStrRes%s.dll\0"s + "\x00\x05Hello"s + "\x04\x06W\xC3\xA4rmer"s + "\x10\x04Hallo"s +
            "\x01\x09<ui></ui>\x01\x02okx\x01\x00"s,
        "#101\0"s + "\x05\x03<a>\x00\x14\x04\x02\xE2\x82"s + "\x03\x01v"s,
        "Brisolt.chm\0"s + "\x43\x10\x27\x09\x04\x03"
                           "abc"s,
    };
    corpus.fragments = {"%s", "%", "..", "/", "#", "\x01", "\x10", "\xC3\xA4", "\x80"};
    corpus.corpusName = "langload_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(langload_fuzz::check, corpus), "");
}

} // namespace
