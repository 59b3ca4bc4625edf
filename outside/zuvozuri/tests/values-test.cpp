// OID texts and value conversions of the client.
#include <gtest/gtest.h>

#include "values.h"

using namespace zuvozuri;

// Checks the conversions alone, with neither agent nor network: OID texts, set values encoded and
// read back, and IPv4 addresses. Each test sets inputs that must pass beside inputs that must be
// refused. The loops print the failing type or text, so a broken case can be told from its
// neighbours.
TEST(ZuvozuriValues, OidTexts) {
    EXPECT_EQ(parseOid("1.3.6.1.2.1.1.1.0"), (std::vector<oid>{1, 3, 6, 1, 2, 1, 1, 1, 0}));
    EXPECT_EQ(parseOid(".1.3.6"), (std::vector<oid>{1, 3, 6}));
    EXPECT_EQ(parseOid("1.3.4294967295"), (std::vector<oid>{1, 3, 4294967295u}));
    for (const char* bad :
         {"", ".", "1..3", "1.3.", "1.3.x", "1.3.-1", "1.3.4294967296", " 1.3", "udp:1.3"}) {
        EXPECT_FALSE(parseOid(bad)) << bad;
    }
    // One part plus MAX_OID_LEN - 1 more makes exactly the limit, which must pass; a further ".1"
    // must not.
    std::string longest = "1";
    for (int i = 1; i < MAX_OID_LEN; ++i) {
        longest += ".1";
    }
    EXPECT_TRUE(parseOid(longest));
    EXPECT_FALSE(parseOid(longest + ".1"));
    const oid name[] = {1, 3, 6, 1, 4, 1, 99999};
    EXPECT_EQ(formatOid(name, 7), "1.3.6.1.4.1.99999");
}

TEST(ZuvozuriValues, SetValuesReadAsTheirTypeAndRoundTrip) {
    struct Case {
        int type;
        // A std::string and not a char pointer, so that the octet string case keeps its NUL byte
        // in the middle.
        std::string text;
    } cases[] = {{ASN_INTEGER, "-42"},
                 {ASN_COUNTER, "4294967295"},
                 {ASN_GAUGE, "7"},
                 {ASN_TIMETICKS, "123456"},
                 {ASN_COUNTER64, "8589934593"},
                 {ASN_OBJECT_ID, "1.3.6.1.4.1.99999.1"},
                 {ASN_IPADDRESS, "10.1.2.3"},
                 {ASN_OCTET_STR, std::string("a\0b", 3)}};
    // 8589934593 is 2 * 2^32 + 1, so the two halves of the counter differ and swapping them would
    // show.
    for (const Case& c : cases) {
        const auto encoded = encodeSetValue(c.type, c.text);
        ASSERT_TRUE(encoded) << c.type;
        netsnmp_variable_list* list = nullptr;
        const oid name[] = {1, 3, 6};
        // net-snmp builds the variable from the encoded bytes, so their length and layout have to
        // suit the library and not just replyValue. The list belongs to the test and is freed in
        // each round.
        ASSERT_NE(snmp_varlist_add_variable(&list, name, 3, encoded->type, encoded->bytes.data(),
                                            encoded->bytes.size()),
                  nullptr);
        EXPECT_EQ(replyValue(*list), c.text) << c.type;
        snmp_free_varbind(list);
    }
    // 4294967296 is one above the 32-bit limit and "-1" is below an unsigned type's range. The
    // last two rows have types for which the encoder has no case.
    for (const auto& [type, text] :
         std::vector<std::pair<int, std::string>>{{ASN_INTEGER, "12x"},
                                                  {ASN_INTEGER, ""},
                                                  {ASN_COUNTER, "4294967296"},
                                                  {ASN_COUNTER, "-1"},
                                                  {ASN_IPADDRESS, "1.2.3"},
                                                  {ASN_OBJECT_ID, "1..2"},
                                                  {ASN_NULL, ""},
                                                  {0x80, ""}}) {
        EXPECT_FALSE(encodeSetValue(type, text)) << type << " " << text;
    }
}

TEST(ZuvozuriValues, AddressesMustBeDottedIpv4) {
    EXPECT_TRUE(isIpv4Address("127.0.0.1"));
    // Covers an octet above 255 and an IPv6 address besides names, prefixes, port suffixes and
    // paths.
    for (const char* bad : {"", "localhost", "1.2.3", "1.2.3.256", "udp:1.2.3.4", "1.2.3.4:161",
                            "::1", "/tmp/agent"}) {
        EXPECT_FALSE(isIpv4Address(bad)) << bad;
    }
}
