// A profile file read once answers every read as the reads of the file itself do.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/atomic-file.h"
#include "platform/os/profile.h"
#include "test-util.h"

namespace os = platform::os;
using os::test::TempFolder;

// Builds one file full of awkward lines, takes a snapshot of it, and puts the same questions to
// the snapshot and to the functions that read the file. The two sets of answers are compared with
// each other, so this test shows agreement, and only a few values are spelled out. The file is
// changed at the end, because the comparisons before it need the snapshot and the file to hold the
// same text.
TEST(ProfileSnapshot, AnswersAsTheFileReadsDo) {
    TempFolder dir;
    const std::string file = (dir / "menu.ini").string();
    ASSERT_TRUE(os::writeFileAtomically(file, "\xEF\xBB\xBF; comment\r\n"
                                              "[General]\r\n"
                                              "Name = Corvane \r\n"
                                              "Quoted = \"  spaced  \"\r\n"
                                              "Dup=first\r\n"
                                              "dup=second\r\n"
                                              "words without an equals sign\r\n"
                                              "=no name\r\n"
                                              "  Indented\t=  yes  \r\n"
                                              "[general]\r\n"
                                              "Other=hidden\r\n"
                                              "[ Second ]\r\n"
                                              "Eq=a=b\r\n"
                                              "[Unclosed\r\n"
                                              "K=v\r\n"
                                              "[]\r\n"
                                              "Blank=section\r\n"
                                              "[Empty]\r\n"));
    const os::ProfileSnapshot snapshot(file);
    // The pairs cover names in another case or with blanks around them, a repeated key, a key in a
    // repeated section, empty names, and sections or keys that are not there.
    const struct {
        const char* section;
        const char* key;
    } reads[] = {
        {"General", "Name"},  {"GENERAL", "name"},   {" General ", " Name "}, {"General", "Quoted"},
        {"General", "DUP"},   {"General", "Other"},  {"General", "Indented"}, {"General", ""},
        {"General", "words"}, {"Second", "Eq"},      {"second", "eq"},        {"Unclosed", "K"},
        {"", "Blank"},        {"Empty", "anything"}, {"Missing", "Name"},     {"General", "None"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(std::string(r.section) + "/" + r.key);
        // Both sides are optional values, so a key that is missing and a key that is empty do not
        // pass for each other.
        EXPECT_EQ(snapshot.value(r.section, r.key), os::profileValue(file, r.section, r.key));
        EXPECT_EQ(snapshot.valueLine(r.section, r.key),
                  os::profileValueLine(file, r.section, r.key));
    }
    for (const char* section : {"General", "general", "Second", "Unclosed", "", "Empty", "None"}) {
        EXPECT_EQ(snapshot.keys(section), os::profileKeys(file, section)) << section;
    }
    const auto problems = snapshot.malformedLines();
    const auto expected = os::profileMalformedLines(file);
    // The sizes must match before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(problems.size(), expected.size());
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].line, expected[i].line);
        EXPECT_EQ(problems[i].text, expected[i].text);
    }
    // The three are the line without "=", the line with no name before "=", and the unclosed
    // header. "[]" is not among them: it opens a section with an empty name.
    EXPECT_EQ(problems.size(), 3u);

    // Read once: a later change of the file is not seen; a missing file reads as empty.
    ASSERT_TRUE(os::setProfileValue(file, "General", "Name", std::string_view("Brisolt")));
    EXPECT_EQ(snapshot.value("General", "Name"), "Corvane");
    // A snapshot made after the write sees the new value, so the old answer above comes from the
    // snapshot and not from a failed write.
    EXPECT_EQ(os::ProfileSnapshot(file).value("General", "Name"), "Brisolt");
    const os::ProfileSnapshot missing((dir / "none.ini").string());
    EXPECT_EQ(missing.value("General", "Name"), std::nullopt);
    EXPECT_TRUE(missing.keys("General").empty());
}
