// The reply handling's fuzz entry point driven with fixed seeds: scripts of replies, cut short,
// changed and extended at random.
#include <gtest/gtest.h>

#include "fuzz-target.h"
#include "platform/os/loader.h"
#include "platform/os/wintypes.h"
#include "testsupport/fuzz-driver.h"

namespace {

// A reply naming the requested object (selector 0) with an octet string (type 0) of n bytes.
std::string named(const std::string& value) {
    return std::string("\x04\x00", 2) + static_cast<char>(value.size()) + value;
}

TEST(SnmpportFuzz, FixedSeeds) {
    const auto suite = snmpport_fuzz::makeSuite();
    testsupport::FuzzCorpus corpus;
    corpus.seeds = {
        // The two reads, the two get-nexts, the device ID, the status (online, entry 1), the
        // walk (entries 1 and 2, then none) and the write.
        named("ready") + named("a long value past eight") + named("next") + named("next") +
            named("MFG:Veririid;MDL:Arvel MFP 4200;") + named("TRUE") + named("1002") +
            named("1002") + named("4001") + "\x01" + named("42"),
        std::string("\x03\x1b\x02\x0d", 4) + named("FALSE") + named("12a"),
    };
    corpus.fragments = {"\x01",  "\x02", "\x03", "\x04", "\x08", std::string(1, '\0'),
                        "FALSE", "1002"};
    corpus.corpusName = "snmpport_fuzzer";
    EXPECT_EQ(testsupport::runFuzzCheck(snmpport_fuzz::check, corpus.seeds[0]), "");
    EXPECT_EQ(testsupport::driveFuzzEntry(snmpport_fuzz::check, corpus), "");
}

// A status value is a number, or "FALSE", only as a whole: the digits or the word before a NUL
// that the value holds were once taken for it.
TEST(SnmpportFuzz, AStatusValueHoldingANulIsNeitherANumberNorFalse) {
    using namespace std::string_literals;
    const auto suite = snmpport_fuzz::makeSuite();
    platform::os::Module port("SNMPPORT.DLL"), client("FUZZSNMPCLIENT.DLL");
    auto open = port.symbol<DWORD (*)(HANDLE*, const char*, const char*)>("SNMP_OpenDevice");
    auto status = port.symbol<DWORD (*)(HANDLE, DWORD*, DWORD*)>("SNMP_GetPrinterStatus");
    auto close = port.symbol<DWORD (*)(HANDLE)>("SNMP_CloseDevice");
    auto script = client.symbol<void (*)(const uint8_t*, size_t)>("FuzzSnmp_SetScript");
    ASSERT_TRUE(open && status && close && script);
    HANDLE handle = nullptr;
    ASSERT_EQ(open(&handle, nullptr, "127.0.0.44"), 0u);
    const struct {
        std::string online, entry;
        DWORD result, status, flag;
    } cases[] = {
        {"TRUE", "10\0\x01"s, 13, 0, 0},
        {"FALSE\0x"s, "10", 0, 10, 1},
        {"false", "10", 0, 10, 0},
    };
    for (const auto& c : cases) {
        const std::string replies = named(c.online) + named(c.entry);
        script(reinterpret_cast<const uint8_t*>(replies.data()), replies.size());
        DWORD value = 7, flag = 7;
        EXPECT_EQ(status(handle, &value, &flag), c.result) << c.online;
        EXPECT_EQ(value, c.status) << c.online;
        EXPECT_EQ(flag, c.flag) << c.online;
    }
    close(handle);
}

} // namespace
