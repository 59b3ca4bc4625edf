// The readers' fuzz entry point driven with fixed seeds: menu definitions and printer replies,
// cut short, changed and extended at random.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(VelmoraFuzz, FixedSeeds) {
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        "[ELEMENTSIZE]\nITEMNUM=3\n[0]\nROOT=1\nCTRLTYPE=0\nDISPLAYST=G\n"
        "[1]\nCTRLTYPE=3\nDISPLAYST=L\nPJLGETCOM=@PJL INFO L\nCTRLTEXT=OPTS\n"
        "PJLSETCOM=@PJL DEFAULT L\n[2]\nCTRLTYPE=2\nDISPLAYST=X\nPJLGETCOM=@PJL INFO X\n"
        "[MENU]\nG=Group\nL=List\nX=Number\n[SETTING]\nOPTS=On[ON],Off[OFF]\n",
        "@PJL INFO VARIABLES\r\nCOPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\nPAPER=A4 [3 ENUMERATED]\r\n"
        "\tA4\r\n\tLETTER\r\n\tLEGAL\r\n\f",
        "@PJL INFO L\r\nON\r\n\x05raw block\f",
    };
    corpus.fragments = {"[",         "]",         "=",     "\n", "ROOT=",
                        "CTRLTYPE=", "ITEMNUM=",  "@PJL ", "\t", "[3 ENUMERATED]",
                        "\x05",      "DISPLAYST="};
    corpus.longLines = false; // a megabyte of menu is read key by key: too slow for a test
    corpus.corpusName = "velmora_fuzzer";
    EXPECT_EQ(testsupport::runFuzzCheck(velmora_fuzz::check, corpus.seeds[0]), "");
    EXPECT_EQ(velmora_fuzz::rowsOfLastMenu(), 3); // the seeds are read
    EXPECT_EQ(testsupport::driveFuzzEntry(velmora_fuzz::check, corpus), "");
}

} // namespace
