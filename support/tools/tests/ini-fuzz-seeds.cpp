// Tools' INI parser's fuzz entry point driven with fixed seeds: the suite's own INI files and
// texts with comments, repeated sections, blanks around "=", LF line ends and form feeds.
#include <gtest/gtest.h>

#include "ini-fuzz-target.h"
#include "testsupport/fuzz-driver.h"
#include "testsupport/peer-process.h"
#include "testsupport/temp-suite.h"

namespace {

TEST(ToolsIniFuzz, FixedSeeds) {
    testsupport::FuzzCorpus corpus;
    for (const char* name : {"Brisolt.ini", "Corvane.ini", "MFPType_1Def.ini"}) {
        corpus.seeds.push_back(
            testsupport::readFile((testsupport::TempSuite::builtSuiteDir() / name).string()));
    }
    corpus.seeds.push_back(
        "// comment\r\n[S]\r\nK = 0x1F\r\n\r\n[s]junk\r\nKey=\r\n\f[S]\r\nK=2\r\n"
        "[T]\nK=LF only\n");
    corpus.fragments = {"[", "]", "=", "//", "0x", "DEFAULT", "K", "Key", "[S]", "\r\n\f"};
    corpus.corpusName = "tools_ini_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(tools_ini_fuzz::check, corpus), "");
}

} // namespace
