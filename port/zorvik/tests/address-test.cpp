// Device address texts as the connect reads them.
#include <gtest/gtest.h>

#include "address.h"

using zorvik::parseDeviceAddress;

TEST(ZorvikAddress, DottedTextsAndTheirValues) {
    struct Case {
        const char* text;
        // The address with its first part in the top byte. Parts are decimal even with a leading
        // zero: "010" is 10 (0x0A), not octal 8.
        uint32_t value;
    } valid[] = {{"10.0.0.1", 0x0A000001u},        {"1..2.3", 0x01000203u},
                 {"127.1.0.5", 0x7F010005u},       {"010.000.0.001", 0x0A000001u},
                 {"255.255.255.255", 0xFFFFFFFFu}, {"000000000000001.2.3.4", 0x01020304u}};
    for (const Case& c : valid) {
        const auto value = parseDeviceAddress(c.text);
        // ASSERT leaves the test here, before the lines below would dereference an empty optional.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->address, c.value) << c.text;
        EXPECT_EQ(value->port, 9100) << c.text;
    }
    // The long first part has 16 digits, one more than the valid list's longest. "1.2.3:9100"
    // shows that a port doesn't make up for a missing part.
    for (const char* text : {"", "10.0.0", "10.0.0.1.2", "256.1.1.1", "1.2.3.x", "1.2.3.-4",
                             " 1.2.3.4", "1.2.3.4 ", "0000000000000001.2.3.4",
                             "99999999999999999999.1.1.1", "a.b.c.d", "1.2.3.4:", "1.2.3.4:0",
                             "1.2.3.4:65536", "1.2.3.4:91x", "1.2.3.4:9100:1", "1.2.3:9100"}) {
        EXPECT_FALSE(parseDeviceAddress(text)) << text;
    }
}

// A device whose queue names another TCP port than 9100 is reached on that port.
TEST(ZorvikAddress, AnotherTcpPortAfterAColon) {
    const auto endpoint = parseDeviceAddress("10.0.0.1:9101");
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->address, 0x0A000001u);
    EXPECT_EQ(endpoint->port, 9101);
    // The highest port; 65536 is among the refused texts above.
    EXPECT_EQ(parseDeviceAddress("10.0.0.1:65535")->port, 65535);
}
