// The setup tool's lists' fuzz entry points driven with fixed seeds.
#include <gtest/gtest.h>

#include "fuzz-targets.h"
#include "testsupport/fuzz-driver.h"

namespace {

TEST(SetupFuzz, DeviceListFileFixedSeeds) {
    // Must outlive the drive below: checkDeviceList writes and rereads its file there for each
    // input.
    const auto suite = setup_fuzz::makeSuite(); // the runtime folder of the file
    testsupport::FuzzCorpus corpus;
    // In the second seed the line without "=" is counted but shown empty, and the empty line ends
    // the list, so two lines count and After is not read.
    corpus.seeds = {
        "Arvel MFP 4200=10.0.0.1\r\nBressel MFP 3100=USB001\r\nArvel MFP 4200=IP_10.0.0.3\r\n",
        "Model=LPT1:\nno equals\n\nAfter=10.0.0.9\n",
    };
    corpus.fragments = {"=", "USB", "IP_", "LPT", "10.0.0.", ",", "Arvel MFP 4200"};
    corpus.corpusName = "setup_device_list_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(setup_fuzz::checkDeviceList, corpus), "");
}

TEST(SetupFuzz, DiscoveryTargetsFixedSeeds) {
    testsupport::FuzzCorpus corpus;
    // The first byte is a literal of its own because a hex escape would swallow the digits of the
    // address after it.
    corpus.seeds = {
        std::string("\x01") + "192.168.1.10,192.168.1.11,,10.0.0.255",
        std::string("\x02") + ",,,",
        std::string("\x03"),
    };
    corpus.fragments = {",", "255.255.255.255", "192.168.", std::string(4000, '1')};
    corpus.corpusName = "setup_targets_fuzzer";
    EXPECT_EQ(testsupport::driveFuzzEntry(setup_fuzz::checkTargets, corpus), "");
}

} // namespace
