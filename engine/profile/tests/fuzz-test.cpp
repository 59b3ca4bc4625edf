// The profile readers' fuzz entry point driven with fixed seeds: device lists and the suite's
// files, cut short, changed and extended at random.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "profile-fixture.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(ProfileFuzz, FixedSeeds) {
    using namespace profiletest;
    const auto suite = profile_fuzz::makeSuite(); // the model's definitions and Encryption
    Row cifs = cifsRow("#02", "Team, share");
    cifs["Name"] = "\"Team, share\"";
    cifs["Host"] = "";
    cifs["DocumentSize"] = "LEGAL";
    Row plain = ftpRow("#03", "Plain");
    plain["Password"] = "\tABCD"; // scrambled
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        kDeviceHeader25 + line(ftpRow("#01", "Archive")) + line(cifs) + "\f",
        std::string(faldor::kCsvHeader) + "\r\n" + line(ftpRow("#04", "Scans")) + line(plain),
        "-3-3,0",
        "G01,Team,,#01;#02\r\n" + line(ftpRow("#05", "Five")),
    };
    corpus.fragments = {"#",     "G",       "FTP", "CIFS", "HTTP", "ON",  "OFF",
                        "LEGAL", "FTPNONE", "\t",  "-",    "dpi",  "300", "User Name"};
    corpus.corpusName = "profile_engine_fuzzer";
    EXPECT_EQ(testsupport::runFuzzCheck(profile_fuzz::check, corpus.seeds[0]), "");
    EXPECT_EQ(profile_fuzz::profilesOfLastDeviceList(), 2); // the seeds are read
    EXPECT_EQ(testsupport::driveFuzzEntry(profile_fuzz::check, corpus), "");
}

} // namespace
