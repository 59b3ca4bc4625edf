// PJL framing and reply parsing as functions of text: jobs, completeness, entries, answers by
// command and variable entries.
#include <gtest/gtest.h>

#include "velmora/device/pjl.h"

namespace velmora::device::pjl {
namespace {

const std::string kUelText(kUel);

TEST(VelmoraPjl, JobsAndKeys) {
    EXPECT_EQ(buildPjlJob("@PJL INFO ID"), kUelText + "@PJL INFO ID\r\n" + kUelText);
    EXPECT_EQ(buildPjlJob("@PJL A\r\n@PJL B"), kUelText + "@PJL A\r\n@PJL B\r\n" + kUelText);
    EXPECT_EQ(replyKey("@PJL A\r\n@PJL B"), "@PJL B");
    EXPECT_EQ(replyKey("\r\n@PJL B"), "\r\n@PJL B");
    EXPECT_TRUE(isCompleteReply("@PJL B\r\nX\r\n\f", "@PJL B"));
    EXPECT_FALSE(isCompleteReply("@PJL B\r\nX\r\n", "@PJL B"));   // no form feed at the end
    EXPECT_FALSE(isCompleteReply("@PJL A\r\nX\r\n\f", "@PJL B")); // not the last command's
    EXPECT_FALSE(isCompleteReply("", ""));
}

TEST(VelmoraPjl, LineTexts) {
    // A text for one line: no CR, no LF, no ESC. A command text: such lines joined by CR LF.
    struct Case {
        std::string text;
        bool line, command;
    } cases[] = {
        {"@PJL DEFAULT QORNODENAME=\"Back office\"", true, true},
        {"", true, true},
        {"@PJL A\r\n@PJL B", false, true},
        {"\r\n@PJL B", false, true},
        {"A\r\n@PJL DEFAULT PASSWORD=0", false, true},
        {"A\n@PJL B", false, false},
        {"A\r@PJL B", false, false},
        {"A\r\r\n", false, false},
        {"A\x1b%-12345X", false, false},
        {"\xC3\xA9\t\f", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLineText(c.text), c.line) << testing::PrintToString(c.text);
        EXPECT_EQ(isCommandText(c.text), c.command) << testing::PrintToString(c.text);
    }
}

TEST(VelmoraPjl, EntriesOfAReply) {
    const std::string reply =
        "@PJL INFO VARIABLES\r\nPAPER=A4 [2 ENUMERATED]\r\n\tLETTER\r\n\tA4\r\n"
        "COPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\n\f";
    // With the bare command as key, the first entry is the echo's line end.
    std::vector<ReplyEntry> entries = replyEntries(reply, "@PJL INFO VARIABLES");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "\r\n");
    EXPECT_EQ(entries[1].text, "PAPER=A4 [2 ENUMERATED]\r\n\tLETTER\r\n\tA4\r\n");
    EXPECT_EQ(entries[2].text, "COPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\n");
    // With the echoed line as key, the answer comes first.
    entries = replyEntries(reply, "@PJL INFO VARIABLES\r\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text.substr(0, 5), "PAPER");

    // A raw block: everything between its mark and the form feed.
    entries = replyEntries("@PJL INFO N\r\n\x05SPEED=FAST\r\nMODE=ECO\r\n\f", "@PJL INFO N\r\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].raw);
    EXPECT_EQ(entries[0].text, "SPEED=FAST\r\nMODE=ECO\r\n");

    // Malformed replies end the walk without reading past them.
    EXPECT_TRUE(replyEntries("", "x").empty());
    EXPECT_TRUE(replyEntries("no line end at all", "x").empty());
    entries = replyEntries("@PJL X\r\nA=1\r\n\tB", "@PJL X\r\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "A=1\r\n\tB");
}

TEST(VelmoraPjl, AnswersByCommandIndex) {
    const std::string reply = "@PJL DINQUIRE A\r\nONE\r\n\f@PJL DINQUIRE C\r\nTHREE\r\n\f"
                              "@PJL DINQUIRE A\r\nAGAIN\r\n\f";
    // B's echo is missing: its answer is empty, never another command's.
    EXPECT_EQ(commandAnswers(reply, {"@PJL DINQUIRE A", "@PJL DINQUIRE B", "@PJL DINQUIRE C",
                                     "@PJL DINQUIRE A"}),
              (std::vector<std::string>{"ONE\r\n", "", "THREE\r\n", "AGAIN\r\n"}));
    EXPECT_EQ(commandAnswers("@PJL X\r\ncut", {"@PJL X", "@PJL Y"}),
              (std::vector<std::string>{"cut", ""}));
}

TEST(VelmoraPjl, VariableEntriesBecomeValueLists) {
    struct Case {
        const char* entry;
        int mode;
        const char* name;
        const char* value;
    } cases[] = {
        {"PAPER=A4 [3 ENUMERATED]\r\n\tLETTER\r\n\tA4\r\n\tLEGAL\r\n", 0, "PAPER",
         "A4,LETTER,LEGAL"},
        {"COPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\n", 0, "COPIES", "1,999"},
        {"COPIES=5 [2 RANGE]\r\n\t1\r\n\t999\r\n", 0, "COPIES", "5,1,999"},
        {"PAPER=A4 [1 ENUMERATED]\r\n", 0, "PAPER", "A4,"},
        {"SPEED=100\r\n", 0, "SPEED", "100\r\n"},
        {"READY\r\n", 0, "<kept>", "READY"},
        {"X=Y [1 E]\r\n\tY\r\n", -1, "<kept>", "X=Y [1 E]"},
        {"no line end", -1, "<kept>", ""},
    };
    for (const Case& c : cases) {
        std::string name = "<kept>", value = "<none>";
        parseVariableReply(c.entry, name, value, c.mode);
        EXPECT_EQ(name, c.name) << c.entry;
        EXPECT_EQ(value, c.value) << c.entry;
    }
}

} // namespace
} // namespace velmora::device::pjl
