// Profile INI reads, writes and enumerations with the system's profile-string semantics.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/atomic-file.h"
#include "platform/os/lasterror.h"
#include "platform/os/profile.h"
#include "test-util.h"

namespace os = platform::os;
using os::test::TempFolder;

namespace {

// Runs the profile functions against small files and compares results byte by byte, for the C
// forms with caller buffers and for the forms with strings and optionals. Tests on the fixture
// start from this sample, which holds one line for each reading rule; the others build their own
// files in a temporary folder. Reads are checked for matching, trimming, truncation and numbers.
// Writes are checked by the whole file content, so that a change to any unrelated line shows. The
// last tests cover encodings, line numbers, the suite folder and writers in two processes.
const char* const kSample = "; settings of the tool\n"
                            "[General]\n"
                            "Name = Corvane \n"
                            "Quoted = \"  spaced  \"\n"
                            "Single='x'\n"
                            "Mismatch=\"abc'\n"
                            "Empty=\n"
                            "Dup=first\n"
                            "dup=second\n"
                            "a line without an equals sign\n"
                            "  Indented\t=  yes  \n"
                            "\n"
                            "[general]\n"
                            "Other=hidden\n"
                            "[ Second ]\n"
                            "Number= -42abc\n"
                            "Big=99999999999\n"
                            "NotNum=abc\n"
                            "Eq=a=b\n";

// Gives each test its own folder and a new copy of the sample, so tests may rewrite the file
// freely.
class ProfileFile : public testing::Test {
protected:
    void SetUp() override { write(kSample); }
    // A failed ASSERT leaves only this function; the calling test goes on.
    void write(const std::string& text) { ASSERT_TRUE(os::writeFileAtomically(m_file, text)); }
    std::string contents() const { return os::readWholeFile(m_file).value_or("<missing>"); }
    std::string get(const char* section, const char* key, const char* def = "<def>",
                    DWORD size = 256) {
        // The string is 8 characters longer than the size passed on, and the result is cut at the
        // returned count. A wrong count therefore shows up as missing text or as stray "#"
        // characters.
        std::string out(size + 8, '#');
        DWORD n = os::getPrivateProfileString(section, key, def, out.data(), size, file());
        return out.substr(0, n);
    }
    // The buffer of a list read up to its two final NULs; m_count gets the returned count.
    std::string list(const char* section, const char* key, DWORD size) {
        std::string out(size + 8, '#');
        m_count = os::getPrivateProfileString(section, key, "ignored", out.data(), size, file());
        // Index size is the first character past the buffer the call was told about, so it must
        // still hold its filler.
        EXPECT_EQ(out[size], '#') << "wrote past the buffer";
        size_t end = out.find(std::string(2, '\0'));
        // Both final NULs are kept in the result. Without such a pair the whole string comes back,
        // filler included, and the comparison in the test fails.
        return end == std::string::npos ? out : out.substr(0, end + 2);
    }
    const char* file() const { return m_file.c_str(); }

    DWORD m_count = 0;
    TempFolder m_dir;
    // The initialiser uses m_dir, so m_dir has to stay declared above this member.
    std::string m_file = (m_dir / "tool.ini").string();
};

} // namespace

TEST_F(ProfileFile, ReadsWithTheSystemsRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"GENERAL", "name", "Corvane"},      // names without case, value trimmed
        {"general", "QUOTED", "  spaced  "}, // one pair of quotes stripped, inside kept
        {"General", "Single", "x"},
        {"General", "Mismatch", "\"abc'"}, // quotes that do not pair stay
        {"General", "Empty", ""},          // present but empty: not the default
        {"General", "DUP", "first"},       // first duplicate wins
        {"General", "Other", "<def>"},     // a later duplicate section is never seen
        {"General", "Indented", "yes"},
        {"General", "a line without an equals sign", "<def>"},
        {"Second", "Number", "-42abc"}, // section names are trimmed too
        {"Second", "Eq", "a=b"},        // split at the first '='
        {"Second", "Missing", "<def>"},
        {"Missing", "Name", "<def>"},
        {" General\t", "  Name ", "Corvane"}, // the names asked for are trimmed as well
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(get("General", "Missing", "default  \t"), "default"); // default loses its blanks
    EXPECT_EQ(get("General", "Missing", nullptr), "");
    // A size of 4 leaves room for three characters and the NUL.
    EXPECT_EQ(get("General", "Name", "", 4), "Cor"); // cut to size - 1
    char untouched = '#';
    // With a size of 0 there is no room even for a NUL, so nothing may be written and the count is
    // 0.
    EXPECT_EQ(os::getPrivateProfileString("General", "Name", "", &untouched, 0, file()), 0u);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(get("General", "Name", "<def>", 256).size(), 7u);

    // A missing file reads as empty.
    std::string missing = (m_dir / "none.ini").string();
    char out[16];
    EXPECT_EQ(os::getPrivateProfileString("A", "B", "dflt", out, sizeof out, missing.c_str()), 4u);
    EXPECT_STREQ(out, "dflt");
}

TEST_F(ProfileFile, ReadsNumbers) {
    // As the system reads them: digits up to the first other character, modulo 2^32, "0x" for
    // hexadecimal, 0 for a value without digits; the default only for a missing or empty value.
    write(std::string(kSample) + "Hex=0x1F\nPlus=+12\nWraps=4294967297\nQuotedEmpty=\"\"\n");
    // The result is unsigned, so the cast brings back the sign; the digits end at the "a" of
    // "-42abc". The lines added to the sample fall into [Second], its last section.
    EXPECT_EQ(static_cast<int>(os::getPrivateProfileInt("Second", "Number", 7, file())), -42);
    // 99999999999 less 23 times 4294967296 leaves 1215752191.
    EXPECT_EQ(os::getPrivateProfileInt("Second", "Big", 7, file()), 1215752191u);
    EXPECT_EQ(os::getPrivateProfileInt("Second", "Wraps", 7, file()), 1u);
    EXPECT_EQ(os::getPrivateProfileInt("Second", "NotNum", 7, file()), 0u);
    EXPECT_EQ(os::getPrivateProfileInt("Second", "Hex", 7, file()), 31u);
    EXPECT_EQ(os::getPrivateProfileInt("Second", "Plus", 7, file()), 12u);
    // The quotes are stripped first, which leaves an empty value and so the default. "abc" above
    // is not empty, so it gives 0 instead.
    EXPECT_EQ(os::getPrivateProfileInt("Second", "QuotedEmpty", 5, file()), 5u);
    EXPECT_EQ(os::getPrivateProfileInt("Second", "Missing", 9, file()), 9u);
    EXPECT_EQ(os::getPrivateProfileInt("General", "Empty", 3, file()), 3u);
}

TEST_F(ProfileFile, EnumeratesKeysAndSectionsWithTruncation) {
    using namespace std::string_literals;
    const std::string keys =
        "Name\0Quoted\0Single\0Mismatch\0Empty\0Dup\0Indented\0\0"s; // duplicates once
    EXPECT_EQ(list("General", nullptr, 256), keys);
    // The count takes in each name with its NUL but not the NUL that ends the list: 48 characters
    // here, so 47.
    EXPECT_EQ(m_count, keys.size() - 1);
    EXPECT_EQ(list(nullptr, nullptr, 256), "General\0Second\0\0"s);
    // Cut lists end in two NULs and return size - 2.
    EXPECT_EQ(list("General", nullptr, 8), "Name\0Q\0\0"s);
    // Of 8 bytes two go to the final NULs, which leaves 6 for "Name", its NUL and "Q".
    EXPECT_EQ(m_count, 6u);
    // The buffer holds "Name" and three NULs: the one of the name and the two that end a cut list.
    // The helper stops after the first two, while the count of 5 includes the name's own NUL.
    EXPECT_EQ(list("General", nullptr, 7), "Name\0\0"s);
    EXPECT_EQ(m_count, 5u);
    // "General" and "Second" with their NULs take 8 and 7 bytes, and the closing NUL makes 16. One
    // byte less cuts the list to 13 characters, as the next size shows.
    EXPECT_EQ(list(nullptr, nullptr, 16), "General\0Second\0\0"s); // exactly fits
    EXPECT_EQ(m_count, 15u);
    EXPECT_EQ(list(nullptr, nullptr, 15), "General\0Secon\0\0"s);
    EXPECT_EQ(m_count, 13u);
    // A list without entries is still two NULs, and the default text passed by the helper is not
    // used for lists.
    EXPECT_EQ(list("Missing", nullptr, 16), "\0\0"s);
    EXPECT_EQ(m_count, 0u);

    char section[64];
    DWORD n = os::getPrivateProfileSection("second", section, sizeof section, file());
    EXPECT_EQ(std::string(section, n + 1),
              "Number=-42abc\0Big=99999999999\0NotNum=abc\0Eq=a=b\0\0"s.substr(0, n + 1));
    // The four lines take 14, 16, 11 and 7 bytes with their NULs. The blank after "Number=" is
    // gone, so lines come back trimmed around "=" and not as the file holds them.
    EXPECT_EQ(n, 48u);
    n = os::getPrivateProfileSection("Second", section, 12, file());
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(section, 12), "Number=-42\0\0"s);

    EXPECT_EQ(os::profileKeys(file(), "Second"),
              (std::vector<std::string>{"Number", "Big", "NotNum", "Eq"}));
    EXPECT_EQ(os::profileSections(file()), (std::vector<std::string>{"General", "Second"}));
}

TEST_F(ProfileFile, WritesChangeOnlyTheirLines) {
    // A line of 70,005 characters shows that long lines pass through a rewrite uncut.
    const std::string longLine = "Long=" + std::string(70'000, 'L');
    write("[A]\r\n"
          "; kept comment\r\n"
          "Key=old\r\n" +
          longLine +
          "\r\n"
          "odd line kept\r\n"
          "\r\n"
          "[B]\r\n"
          "X=1");
    ASSERT_EQ(os::writePrivateProfileString("a", "KEY", "new value", file()), 1);
    ASSERT_EQ(os::writePrivateProfileString("A", "Added", "2", file()), 1);
    ASSERT_EQ(os::writePrivateProfileString("C", "Fresh", "3", file()), 1);
    // The changed line keeps the file's spelling "Key" although "KEY" was asked for. "Added" goes
    // right after the last key of its section, ahead of the odd line and the blank one. "X=1" had
    // no line end and must get one before the new section, or "[C]" would become part of its
    // value.
    EXPECT_EQ(contents(), "[A]\r\n"
                          "; kept comment\r\n"
                          "Key=new value\r\n" +
                              longLine +
                              "\r\n"
                              "Added=2\r\n"
                              "odd line kept\r\n"
                              "\r\n"
                              "[B]\r\n"
                              "X=1\r\n"
                              "[C]\r\n"
                              "Fresh=3\r\n");
    EXPECT_EQ(os::profileValue(file(), "A", "Long").value_or("").size(), 70'000u);

    // LF files get LF lines.
    write("[A]\nKey=1\n");
    ASSERT_EQ(os::writePrivateProfileString("A", "Second", "2", file()), 1);
    EXPECT_EQ(contents(), "[A]\nKey=1\nSecond=2\n");

    // A last line ending in a bare CR: a line added after it changes no other key.
    struct Case {
        const char* before;
        const char* section;
        const char* after;
    } bareCr[] = {
        {"[A]\nb=c\r", "A", "[A]\nb=c\nk=v\n"},
        {"[A]\nb=c\r", "Z", "[A]\nb=c\n[Z]\nk=v\n"},
        {"[A]\r", "A", "[A]\r\nk=v\r\n"},
    };
    // The lone CR gives way to a full line end. The first two files already use LF, so the CR
    // becomes LF; "[A]\r" has no LF to go by, and its CR is completed to CRLF, which the new line
    // then uses too.
    for (const Case& c : bareCr) {
        write(c.before);
        ASSERT_EQ(os::writePrivateProfileString(c.section, "k", "v", file()), 1);
        EXPECT_EQ(contents(), c.after) << c.before;
        EXPECT_EQ(get(c.section, "k"), "v") << c.before;
        if (std::string(c.before).find("b=c") != std::string::npos) {
            EXPECT_EQ(get("A", "b"), "c") << c.before;
        }
    }
}

TEST_F(ProfileFile, DeletesKeysAndSections) {
    write("[A]\nK=1\nk=2\nL=3\n[B]\nM=4\n[a]\nK=5\n");
    ASSERT_EQ(os::writePrivateProfileString("A", "K", nullptr, file()), 1);
    EXPECT_EQ(get("A", "K"), "<def>"); // no later duplicate shows through
    // Both spellings of K leave the first [A]. The K in the later [a] stays, as that section is
    // hidden from reads.
    EXPECT_EQ(contents(), "[A]\nL=3\n[B]\nM=4\n[a]\nK=5\n");
    ASSERT_EQ(os::writePrivateProfileString("a", nullptr, nullptr, file()), 1);
    // Deleting a section takes its repetitions too: [A] and [a] both go. Removing just the first
    // would bring the hidden K=5 to light.
    EXPECT_EQ(contents(), "[B]\nM=4\n");
    // Deleting what is not there succeeds and changes nothing.
    EXPECT_EQ(os::writePrivateProfileString("Z", "K", nullptr, file()), 1);
    EXPECT_TRUE(os::setProfileValue(file(), "B", "M", std::nullopt));
    // The header stays when the last key of its section is deleted.
    EXPECT_EQ(contents(), "[B]\n");
}

TEST_F(ProfileFile, CreatesFilesAndRefusesBadInput) {
    std::string fresh = (m_dir / "fresh.ini").string();
    ASSERT_EQ(os::writePrivateProfileString("S", "K", "V", fresh.c_str()), 1);
    EXPECT_EQ(os::readWholeFile(fresh).value_or(""), "[S]\nK=V\n");
    EXPECT_EQ(os::profileString(fresh, "s", "k"), "V");
    // Names are trimmed alike on write and on read, so the same padded names find the value.
    ASSERT_EQ(os::writePrivateProfileString(" S ", "\tPadded ", "P", fresh.c_str()), 1);
    char padded[8];
    EXPECT_EQ(
        os::getPrivateProfileString(" S ", "\tPadded ", "", padded, sizeof padded, fresh.c_str()),
        1u);
    EXPECT_STREQ(padded, "P");

    std::string nowhere = (m_dir / "no" / "such.ini").string();
    // A missing file is created, but a missing folder is not.
    EXPECT_EQ(os::writePrivateProfileString("S", "K", "V", nowhere.c_str()), 0);
    EXPECT_EQ(os::lastError(), os::kErrorPathNotFound);

    // Text that would add or split lines is refused, and the file stays as it was.
    const std::string before = contents();
    // Each of these would read back as something else. "K=J" with the value "v", for example,
    // would become the key K with the value "J=v", since lines are split at the first "=".
    for (auto [section, key, value] :
         {std::tuple{"General", "K", "a\nInjected=1"}, std::tuple{"Gen]eral", "K", "v"},
          std::tuple{"General", "K=J", "v"}, std::tuple{"General", "", "v"},
          std::tuple{"Gen\neral", "K", "v"}}) {
        EXPECT_EQ(os::writePrivateProfileString(section, key, value, file()), 0) << key;
        EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
    }
    EXPECT_EQ(contents(), before);
}

TEST(ProfileWrite, NeverReplacesAFileItCannotRead) {
    TempFolder dir;
    const auto file = dir / "locked.ini";
    ASSERT_TRUE(os::writeFileAtomically(file, "[S]\nKeep=1\n", 0644));
    // The writer runs as an unprivileged user that owns the folder but may not read the file.
    os::test::ForkedChild writer([&](os::test::ForkedChild&) {
        // Root may read a file whatever its mode, so the child has to give up root for the test to
        // mean anything. The order matters: after setuid the process could no longer change owners
        // or its group.
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            if (::chown(dir.path().c_str(), nobody, nobody) != 0 ||
                ::chown(file.c_str(), nobody, nobody) != 0 || ::setgid(nobody) != 0 ||
                ::setuid(nobody) != 0) {
                return 2;
            }
        }
        // Mode 0200 lets the owner write but not read. The writer owns the folder and so could put
        // a new file in place of this one; the refusal has to come from the failed read.
        if (::chmod(file.c_str(), 0200) != 0) {
            return 3;
        }
        // The result is turned round: success of the write is the failure, 1. Codes 2 and 3 mean
        // that the setup failed.
        return os::setProfileValue(file.string(), "S", "New", "2") ? 1 : 0;
    });
    EXPECT_EQ(writer.wait(), 0) << "the write claimed success";
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(os::readWholeFile(file).value_or(""), "[S]\nKeep=1\n");
}

// UTF-16LE text as a file holds it: the byte-order mark, then each character in two bytes.
std::string utf16le(const std::u16string& text) {
    // The length is given explicitly, as it is for the other byte strings here that may hold zero
    // bytes.
    std::string out("\xFF\xFE", 2);
    for (char16_t c : text) {
        // The low byte comes first: U+00E9 becomes E9 00. A character above U+FFFF is already two
        // units in the string and so takes four bytes.
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

TEST(ProfileUtf16, ReadsAndWritesUtf16LeFilesInTheirEncoding) {
    TempFolder dir;
    const std::string file = (dir / "menu.ini").string();
    ASSERT_TRUE(os::writeFileAtomically(
        file,
        utf16le(u"[MENU]\r\nPAPER = Papier \u00e9t\u00e9\r\nCLEF=\U0001F511\r\n[Other]\r\n")));
    // Values are handed out in UTF-8 whatever the file holds: U+00E9 becomes C3 A9, and the
    // surrogate pair of the next check becomes one sequence of four bytes.
    EXPECT_EQ(os::profileValue(file, "menu", "paper"), "Papier \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(os::profileValue(file, "MENU", "CLEF"), "\xF0\x9F\x94\x91");
    EXPECT_EQ(os::profileKeys(file, "Menu"), (std::vector<std::string>{"PAPER", "CLEF"}));

    // A write keeps the encoding, the line ends and every other line.
    ASSERT_TRUE(os::setProfileValue(file, "Other", "X", "\xC3\xBC"));
    ASSERT_TRUE(os::setProfileValue(file, "MENU", "PAPER", "A4"));
    // The rewritten line loses the blanks around its "=", while the lines that were not written
    // keep their bytes.
    EXPECT_EQ(os::readWholeFile(file).value_or(""),
              utf16le(u"[MENU]\r\nPAPER=A4\r\nCLEF=\U0001F511\r\n[Other]\r\nX=\u00fc\r\n"));
    char out[16];
    // The count is in bytes of UTF-8, so one letter gives 2.
    EXPECT_EQ(os::getPrivateProfileString("Other", "X", "", out, sizeof out, file.c_str()), 2u);
    EXPECT_STREQ(out, "\xC3\xBC");

    // Text that UTF-16 cannot carry is refused, and the file stays as it was.
    const std::string before = os::readWholeFile(file).value_or("");
    // The byte FF never occurs in UTF-8, so this value has no UTF-16 form.
    EXPECT_FALSE(os::setProfileValue(file, "Other", "Y", "\xFF\xFE broken"));
    EXPECT_EQ(os::readWholeFile(file).value_or(""), before);
}

TEST(ProfileUtf16, BrokenUtf16IsReadButNeverRewritten) {
    TempFolder dir;
    const std::string file = (dir / "broken.ini").string();
    // An unpaired high surrogate in a value and an odd byte at the end.
    std::string bytes = utf16le(u"[S]\r\nA=x") + std::string("\x00\xD8", 2) +
                        utf16le(u"y\r\nB=2\r\n").substr(2) + std::string("\x41", 1);
    // The bytes 00 D8 are the unit D800 in little-endian order, followed by "y" where a low
    // surrogate should stand. The second piece drops its byte-order mark, which would otherwise
    // sit in the middle of the value.
    ASSERT_TRUE(os::writeFileAtomically(file, bytes));
    // The lone surrogate reads as U+FFFD, which is EF BF BD in UTF-8, and the text around it is
    // kept.
    EXPECT_EQ(os::profileValue(file, "S", "A"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(os::profileValue(file, "S", "B"), "2");
    // The key B itself is sound, but a write rewrites the file, and the decoded text no longer
    // holds the surrogate or the odd byte. Refusing keeps the original bytes.
    EXPECT_FALSE(os::setProfileValue(file, "S", "B", "3"));
    EXPECT_EQ(os::lastError(), os::kErrorInvalidData);
    EXPECT_EQ(os::readWholeFile(file).value_or(""), bytes);
}

TEST(ProfileLines, ReportsMalformedLinesAndWhereValuesStand) {
    TempFolder dir;
    // The same text is checked in both encodings, so line numbers must count lines and not bytes.
    for (bool wide : {false, true}) {
        const std::string file = (dir / (wide ? "w.ini" : "n.ini")).string();
        const std::u16string text = u"; comment\r\n[S]\r\nA=1\r\n  just words  \r\n=no name\r\n"
                                    u"[Unclosed\r\nB=2\r\n\r\n[T]\r\nA=3\r\n";
        std::string narrow;
        for (char16_t c : text) {
            // The cast loses nothing, because the text holds only ASCII.
            narrow.push_back(static_cast<char>(c));
        }
        ASSERT_TRUE(os::writeFileAtomically(file, wide ? utf16le(text) : narrow));
        const std::vector<os::ProfileLineProblem> problems = os::profileMalformedLines(file);
        ASSERT_EQ(problems.size(), 3u) << file;
        EXPECT_EQ(problems[0].line, 4u);
        EXPECT_EQ(problems[0].text, "just words");
        EXPECT_EQ(problems[1].line, 5u);
        EXPECT_EQ(problems[2].line, 6u);
        EXPECT_EQ(problems[2].text, "[Unclosed");
        EXPECT_EQ(os::profileValueLine(file, "s", "a"), 3u);
        // A header without its "]" is reported as malformed and still opens a section, named by
        // the text after "[".
        EXPECT_EQ(os::profileValueLine(file, "Unclosed", "B"), 7u);
        EXPECT_EQ(os::profileValueLine(file, "T", "A"), 10u);
        // Lines count from 1, so 0 is free to mean that the key is not there.
        EXPECT_EQ(os::profileValueLine(file, "T", "missing"), 0u);
    }
    EXPECT_TRUE(os::profileMalformedLines((dir / "none.ini").string()).empty());
}

TEST(ProfilePath, BareNamesLieInTheSuiteFolder) {
    TempFolder suite;
    os::test::ScopedEnv env("VERIRID_SUITE_DIR", suite.path().c_str());
    EXPECT_EQ(os::profilePath("Brisolt.ini"), (suite / "Brisolt.ini").string());
    EXPECT_EQ(os::profilePath("/etc/x.ini"), "/etc/x.ini");
    ASSERT_TRUE(os::setProfileValue("Brisolt.ini", "ComDevAcc", "DevoraDLL", "Devora.dll"));
    // The value is written by bare name and read by full path, which shows that both lead to the
    // same file.
    EXPECT_EQ(os::profileValue((suite / "Brisolt.ini").string(), "comdevacc", "devoradll"),
              "Devora.dll");
}

// Each write reads the file and puts back the whole of it, so two writers that overlapped without
// a lock would drop each other's keys. The file does not exist at the start, so its creation is
// contested too.
TEST(ProfileConcurrency, WritersInTwoProcessesLoseNothing) {
    TempFolder dir;
    const std::string file = (dir / "shared.ini").string();
    constexpr int kWrites = 25;
    os::test::ForkedChild child([&](os::test::ForkedChild&) {
        for (int i = 0; i < kWrites; ++i) {
            if (!os::setProfileValue(file, "S", "child" + std::to_string(i), "c")) {
                return 1;
            }
        }
        return 0;
    });
    for (int i = 0; i < kWrites; ++i) {
        ASSERT_TRUE(os::setProfileValue(file, "S", "parent" + std::to_string(i), "p"));
    }
    ASSERT_EQ(child.wait(), 0);
    // The names differ between the processes, so 25 writes from each must leave 50 keys; a lower
    // number means a lost write.
    EXPECT_EQ(os::profileKeys(file, "S").size(), 2u * kWrites);
}
