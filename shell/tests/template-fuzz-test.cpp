// The template loader's fuzz entry point driven with fixed seeds: templates as the sources hold
// them, cut short, changed and extended at random.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "template-fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

std::string source(const std::string& path) {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TemplateFuzz, FixedSeeds) {
    const auto suite = template_fuzz::makeSuite();
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {source("resources/lang/ENU/dialogs/134-pin-entry.ui"),
                    source("resources/lang/ENU/dialogs/112-progress.ui")};
    ASSERT_FALSE(corpus.seeds[0].empty());
    ASSERT_FALSE(corpus.seeds[1].empty());
    corpus.fragments = {"<widget class=\"QLabel\" name=\"l\">",
                        "</widget>",
                        "<property name=\"ctrlId\"><number>7</number></property>",
                        "<layout class=\"QVBoxLayout\">",
                        "<item>",
                        "</item>",
                        "</layout>",
                        "<"};
    corpus.randomRounds = 300; // each template is built: fewer rounds than a plain reader's
    corpus.fragmentRounds = 600;
    corpus.longLines = false;
    corpus.corpusName = "shell_template_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(template_fuzz::check, corpus), "");
}

} // namespace
