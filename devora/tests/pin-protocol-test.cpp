// The job-account protocol: list parsing, the PIN device list and the write commands.
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/protocol.h"
#include "record-fields.h"

using namespace devora;
using devora_test::put;

namespace {

std::string permissionAnswer(const std::string& id, const std::string& lines) {
    return std::string(kPinInquiryPrefix) + id + "\r\n" + lines + "\f";
}

} // namespace

TEST(DevoraPinProtocol, ReadsTheLargestNumberOfAccounts) {
    struct Case {
        const char* answer;
        size_t max;
    } cases[] = {{"100\r\n\f", 100}, {"300\r\n\f", 256}, {"1a\r\n", 0}, {"", 0},
                 {"\r\n", 0},        {"100", 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(parsePinMaxUsers(c.answer), c.max) << c.answer;
    }
}

TEST(DevoraPinProtocol, ReadsTheIdList) {
    auto ids = parsePinIdList("\t11\r\n\t22\r\n\t33\r\n\f", 2);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::string>{"11", "22"}));
    // The first ID is taken even when the device reports no accounts at all.
    ids = parsePinIdList("\t11\r\n\t22\r\n", 0);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::string>{"11"}));
    ids = parsePinIdList("no tab here\r\n", 10);
    ASSERT_TRUE(ids);
    EXPECT_TRUE(ids->empty());
    // An ID that does not fit the table, or that would change an inquiry line, is refused.
    EXPECT_FALSE(parsePinIdList("\t" + std::string(16, '1') + "\r\n", 10));
    EXPECT_FALSE(parsePinIdList("\t1 DELETE=2\r\n", 10));
}

TEST(DevoraPinProtocol, TakesOnlyCompleteAnswers) {
    std::string reply = permissionAnswer("5", "PRINT=ON\r\nFAX=OFF\r\n") +
                        std::string(kPinInquiryPrefix) + "6\r\nPRINT=ON\r\n" + // cut off
                        permissionAnswer("7", " COLOR = ON \r\nPRINT=OFF\r\n");
    auto answers = parsePinAnswers(reply);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].id, "5");
    EXPECT_EQ(answers[1].id, "7");
    ASSERT_EQ(answers[1].permissions.size(), 2u);
    EXPECT_EQ(answers[1].permissions[0], (std::pair<std::string, std::string>{"COLOR", "ON"}));
    EXPECT_TRUE(parsePinAnswers(std::string(kPinInquiryPrefix) + "8\r\nPRINT=ON\r\n").empty());
}

TEST(DevoraPinProtocol, BuildsTheDeviceList) {
    std::vector<PinAnswer> answers = {
        {"1234", {{"PRINT", "ON"}, {"FAX", "OFF"}}},
        {"0", {{"FAX", "ON"}, {"PRINT", "on"}}},
        {"1879048192", {{"PRINT", "ON"}}},
    };
    EXPECT_EQ(buildPinList(100, answers), "ID=0-999999999(100),PRINT,FAX\r\n"
                                          "#1234,Enable,Disable\r\n"
                                          "#0,ORDER_ID,Disable,Enable\r\n"
                                          "#1879048192,ORDER_ID,Enable,Disable\r\n");
    EXPECT_EQ(buildPinList(7, {}), "ID=0-999999999(7)\r\n");
}

TEST(DevoraPinProtocol, BuildsTheWriteCommands) {
    PIN_ITEM_RECORD r = {};
    put(r.Id, "#1234");
    r.Delete = 1;
    EXPECT_EQ(pinDeleteCommand(r), "@PJL QORJOBACCOUNTID DELETE=1234<CR><LF>");
    EXPECT_FALSE(pinRegistrationCommand(r));
    EXPECT_FALSE(pinAttributeCommand(r));

    PIN_ITEM_RECORD n = {};
    put(n.Id, "#77");
    n.Registration = 1;
    for (auto* f :
         {&n.Print, &n.Color, &n.ScanToEmail, &n.ScanToServer, &n.Fax, &n.ScanToUsbMemory}) {
        put(*f, "Enable");
    }
    EXPECT_EQ(pinRegistrationCommand(n), "@PJL QORJOBACCOUNTID REGISTRATION=77<CR><LF>");
    EXPECT_FALSE(pinAttributeCommand(n)); // every permission granted: nothing to set
    put(n.Fax, "Disable");
    EXPECT_EQ(pinAttributeCommand(n),
              "@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=77 ATTRIBUTE=\"PRINT=ON COLOR=ON "
              "SCANTOEMAIL=ON SCANTOSERVER=ON SCANTOUSBMEMORY=ON FAX=OFF\"<CR><LF>");

    PIN_ITEM_RECORD m = {};
    put(m.Id, "#9");
    m.Modify = 1;
    put(m.Color, "Disable");
    put(m.Print, "Enable");
    EXPECT_EQ(
        pinAttributeCommand(m),
        "@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=9 ATTRIBUTE=\"PRINT=ON COLOR=OFF\"<CR><LF>");
    PIN_ITEM_RECORD empty = {};
    put(empty.Id, "#9");
    empty.Modify = 1;
    EXPECT_FALSE(pinAttributeCommand(empty));
}

TEST(DevoraPinProtocol, RefusesIdsThatAreNotAccountNumbers) {
    for (const char* id : {"1234", "#", "#12 3", "#1\r\n@PJL", "#123456789012345", "#a1"}) {
        PIN_ITEM_RECORD r = {};
        put(r.Id, id);
        r.Delete = 1;
        EXPECT_FALSE(pinRecordId(r)) << id;
        EXPECT_FALSE(pinDeleteCommand(r)) << id;
    }
    PIN_ITEM_RECORD ok = {};
    put(ok.Id, "#12345678901234");
    EXPECT_EQ(pinRecordId(ok), "12345678901234");
}
