// The profile files' fuzz entry point driven with fixed seeds: UTF-8 and UTF-16LE files with
// comments, repeated sections and keys, blanks around "=", lines without "=" and a byte-order
// mark.
#include <gtest/gtest.h>

#include "profile-fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

std::string utf16le(const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(ProfileFuzz, FixedSeeds) {
    const std::string text = "; comment\r\n[S]\r\nK = 12\r\nKey=value=more\r\nno equals\r\n"
                             "[S]\r\nK=again\r\n[ T ]\nLF=only\n";
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {text, "\xEF\xBB\xBF" + text, utf16le(text)};
    corpus.fragments = {"[", "]", "=", ";", "K", "Key", "[S]", std::string(2, '\0'), "\xFF\xFE"};
    corpus.corpusName = "platform_os_profile_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(profile_fuzz::check, corpus), "");
}

} // namespace
