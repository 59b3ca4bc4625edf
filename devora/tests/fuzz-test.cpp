// The reply readers' fuzz entry point driven with fixed seeds: jobs with their replies as devices
// send them, cut short, changed and extended at random.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "protocol/protocol.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(DevoraFuzz, FixedSeeds) {
    using devora::kUel;
    const std::string u(kUel);
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        u + "@PJL QORRESOURCEREAD LOCATION=\"g\"\r\n@PJL QORRESOURCEREAD LOCATION=\"e\"\r\n" + u +
            "\n--reply--\n@PJL QORRESOURCEREAD LOCATION=\"g\"\r\nEntryNumber,Name,Members\r\n"
            "G01,Team,#01\r\n\f@PJL QORRESOURCEREAD LOCATION=\"e\"\r\n"
            "EntryNumber,Name,EmailAddress\r\n#01,Ann,a@example.com\r\n\f",
        u + "@PJL QORRESOURCEWRITE LOCATION=\"x\" SIZE=5\r\nabcde" + u +
            "\n--reply--\n@PJL QORRESOURCEWRITE LOCATION=\"x\"\r\nPASSED\r\n\f",
        std::string(devora::kPinInquiryPrefix) + "5\r\nPRINT=ON\r\nCOLOR=OFF\r\n\f" +
            std::string(devora::kPinInquiryPrefix) + "7\r\nPRINT=OFF\r\n\f",
        "\t11\r\n\t22\r\n\t33\r\n\f100\r\n\f",
        "@PJL INQUIRE HUE\r\n-5\r\n\f@PJL INQUIRE SATURATION\r\n3\r\n\f",
    };
    corpus.fragments = {"@PJL ",    "\r\n",     "\f",
                        " SIZE=",   "99999999", "\t",
                        "=",        "ECHO",     std::string(devora::kPinInquiryPrefix),
                        "--reply--"};
    corpus.corpusName = "devora_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(devora_fuzz::check, corpus), "");
}

} // namespace
