// PJL reply parsers: the SIZE parameter, sections, status records and their bound, the code
// choice of the printer status, and the menu-setting table.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/pjl.h"

namespace {

// One complete status section with no CODE2 line, so a record parsed from it is expected to have
// code2 at 0. Tests join copies of it to build longer replies.
const std::string kStatus =
    "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n";

// Builds a device section that carries both codes, each with its own display text, so the text of
// a result shows which code was chosen. ONLINE is written in lower case when true, while kStatus
// has TRUE; both are expected to read as 1.
std::string statusSection(int code, int code2, bool online) {
    return "@PJL USTATUS DEVICE\r\nCODE=" + std::to_string(code) +
           "\r\nDISPLAY=\"one\"\r\nCODE2=" + std::to_string(code2) +
           "\r\nDISPLAY2=\"two\"\r\nONLINE=" + (online ? "true" : "FALSE") + "\r\n";
}

} // namespace

TEST(PjlSize, SizeParameterValues) {
    // An H prefix marks the value as hexadecimal: H1F is 1 * 16 + 15 = 31. A space or a carriage
    // return ends the value, and a stray character such as the a in 12a makes the whole size 0
    // rather than 12.
    struct Case {
        const char* text;
        int size;
    } cases[] = {
        {"@PJL QORRESOURCEWRITE LOCATION=X SIZE=120 \r\n", 120},
        {"@PJL QORRESOURCEWRITE SIZE=H1F \r\n", 31},
        {"@PJL QORRESOURCEWRITE SIZE=120\r\n@PJL ECHO A B\r\n", 120},
        {"@PJL ECHO x\r\n", 0},
        {"@PJL X SIZE=12a \r\n", 0},
        {"@PJL X SIZE=120", 0}, // nothing ends the value
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPJLCommandUsedSize(c.text), c.size) << c.text;
    }
    EXPECT_EQ(GetPJLCommandUsedSize(nullptr), 0);
}

TEST(PjlSections, SectionsAreCutAtEachPjlLine) {
    // The escape sequence in front of the first @PJL belongs to no section and is skipped. The
    // second section starts in lower case, so the match has to ignore case, and it runs on over
    // its CODE line because that line has no @PJL.
    std::string reply = "\x1b%-12345X@PJL ECHO A\r\n@pjl info status\r\nCODE=1\r\n";
    char* cursor = reply.data();
    char out[64];
    const DWORD len = static_cast<DWORD>(reply.size());
    std::memset(out, 0, sizeof out);
    DWORD n = AbstructionOneCommand(&cursor, len, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "@PJL ECHO A\r\n");
    std::memset(out, 0, sizeof out);
    // Each call moves the cursor past the section it returned, so the length must shrink to what
    // is left; passing the full length again would let the parser read past the reply.
    n = AbstructionOneCommand(&cursor, static_cast<DWORD>(reply.data() + len - cursor), out,
                              sizeof out);
    EXPECT_EQ(std::string(out, n), "@pjl info status\r\nCODE=1\r\n");
    EXPECT_EQ(AbstructionOneCommand(&cursor, static_cast<DWORD>(reply.data() + len - cursor), out,
                                    sizeof out),
              0u);
    // The cursor has reached the end by now and must be set back. The first section is 13 bytes,
    // too many for a limit of 4.
    cursor = reply.data();
    EXPECT_EQ(AbstructionOneCommand(&cursor, len, out, 4), 0u); // does not fit
}

TEST(PjlStatus, StatusSectionsBecomeRecords) {
    // The ECHO section in front yields no record, so the count is 1 and the status lands in the
    // first element.
    const std::string reply = "@PJL ECHO x\r\n" + kStatus;
    PJL_STATUS_RECORD records[4];
    ASSERT_EQ(GetStatusCode(reply.data(), static_cast<DWORD>(reply.size()), records, 4), 1u);
    EXPECT_EQ(records[0].kind, PJL_STATUS_INFO_STATUS);
    EXPECT_EQ(records[0].code, 10001);
    EXPECT_STREQ(records[0].display, "READY");
    EXPECT_EQ(records[0].online, 1);
    EXPECT_EQ(records[0].code2, 0);
    EXPECT_EQ(GetPrinterStatusFromReadDataNum(reply.data(), static_cast<DWORD>(reply.size())), 1);
}

TEST(PjlStatus, TheCallersBoundIsKept) {
    std::string reply;
    for (int i = 0; i < 3; ++i) {
        reply += kStatus;
    }
    PJL_STATUS_RECORD records[2];
    // The second element lies just past the bound passed below, so any changed byte in it reveals
    // a write beyond the limit. The result is the number of records stored, 1, not the three
    // sections present.
    std::memset(&records[1], 0x5A, sizeof records[1]);
    EXPECT_EQ(GetStatusCode(reply.data(), static_cast<DWORD>(reply.size()), records, 1), 1u);
    const auto* canary = reinterpret_cast<const unsigned char*>(&records[1]);
    for (size_t i = 0; i < sizeof records[1]; ++i) {
        ASSERT_EQ(canary[i], 0x5A);
    }
    EXPECT_EQ(GetStatusCode(reply.data(), static_cast<DWORD>(reply.size()), records, 0), 0u);
}

TEST(PjlStatus, UnterminatedFieldsStayWithinTheirBuffers) {
    // Neither a closing quote nor a line end follows the 400 characters. The text is cut to 255
    // plus a terminator, and since the record starts uninitialised, strlen relies on the parser
    // writing that terminator.
    const std::string reply = "@PJL USTATUS TIMED\r\nDISPLAY=\"" + std::string(400, 'd');
    PJL_STATUS_RECORD record;
    ASSERT_EQ(GetStatusCode(reply.data(), static_cast<DWORD>(reply.size()), &record, 1), 1u);
    EXPECT_EQ(record.kind, PJL_STATUS_USTATUS_TIMED);
    EXPECT_EQ(std::strlen(record.display), 255u);
}

TEST(PjlStatus, PrinterStatusChoosesTheSecondCodeWhereItRules) {
    struct Case {
        int code, code2;
        bool online;
        int chosen;
        const char* text;
    } cases[] = {
        {10001, 50, false, 50, "two"},                                   // 19999 or less
        {30000, 50, false, 30000, "one"}, {40988, 50, false, 50, "two"}, // listed code
        {30000, 50, true, 50, "two"},                                    // online
        {10001, 0, true, 10001, "one"},                                  // no second code
    };
    for (const Case& c : cases) {
        const std::string reply = statusSection(c.code, c.code2, c.online);
        // The function takes a pointer to the count and writes the records right behind it, so
        // count and records must sit together in one block.
        struct {
            int count;
            PRINTER_STATUS_RECORD records[2];
        } out;
        std::memset(&out, 0, sizeof out);
        ASSERT_EQ(GetPrinterStatusFromReadData(reply.data(), static_cast<DWORD>(reply.size()),
                                               &out.count, 2),
                  1);
        ASSERT_EQ(out.count, 1);
        // The raw code remains the section's first code even when the second one is chosen.
        EXPECT_EQ(out.records[0].rawCode, c.code);
        EXPECT_EQ(out.records[0].code, c.chosen) << c.code;
        EXPECT_STREQ(out.records[0].text, c.text) << c.code;
        EXPECT_EQ(out.records[0].online, c.online ? 1 : 0);
    }
    // A reply without a status section still succeeds, with a count of 0; a null reply is what
    // returns 0.
    int out[1 + 67];
    EXPECT_EQ(GetPrinterStatusFromReadData("x", 1, out, 1), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(GetPrinterStatusFromReadData(nullptr, 1, out, 1), 0);
}

TEST(PjlMenuDump, SettingsBecomeATable) {
    const std::string reply = "@PJL DEFAULT COPIES=1\r\n@PJL DEFAULT PAPER=\"A4\"\r\n";
    char out[1024];
    int n = CreatePJLMenuSettingValueDumpFile(reply.data(), static_cast<DWORD>(reply.size()), out,
                                              sizeof out);
    // Values start at column 48: COPIES is 6 characters plus 42 spaces, PAPER 5 plus 43. The
    // quotes around A4 are dropped.
    const std::string expected =
        "Item                                            Value\r\n"
        "-----------------------------------------------+------------------------------\r\n"
        "COPIES" +
        std::string(42, ' ') +
        "1\r\n"
        "PAPER" +
        std::string(43, ' ') + "A4\r\n";
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), expected);
    EXPECT_EQ(CreatePJLMenuSettingValueDumpFile(reply.data(), 1, out, 137), 0);
}

TEST(PjlMenuDump, LongNamesAndValuesStayWithinTheLine) {
    const std::string reply = "@PJL QORFACTORYSET " + std::string(80, 'N') + "=" +
                              std::string(200, 'V') + "\r\n@PJL DEFAULT X@PJL DEFAULT Y=2\r\n";
    char out[512];
    int n = CreatePJLMenuSettingValueDumpFile(reply.data(), static_cast<DWORD>(reply.size()), out,
                                              sizeof out);
    std::string text(out, static_cast<size_t>(n));
    const size_t first = text.find("NNN");
    ASSERT_NE(first, std::string::npos);
    const size_t end = text.find("\r\n", first);
    EXPECT_LE(end - first, 125u);
    // The 80-character name is cut to at most 47, which leaves a space before the value.
    EXPECT_EQ(text.substr(first + 47, 1), " ");
    EXPECT_NE(text.find("Y" + std::string(47, ' ') + "2\r\n"), std::string::npos);
    EXPECT_EQ(text.find("X "), std::string::npos); // "X" ran into the next "@": dropped
    // The returned length leaves out the terminator that follows the table.
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(out));
}
