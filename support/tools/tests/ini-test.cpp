// The INI dialect: reading rules, key lists, writes that insert or replace one entry and copy
// every other line byte for byte, refusals, atomic replacement and concurrent writers.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tools/ini.h"
#include "tools/semaphore.h"

using tools_test::readFile;
using tools_test::writeFile;

namespace {

// Runs the INI exports against a small file and compares either the value read or the exact bytes
// left on disk. The fixture gives a test its own folder and path; write replaces the whole file
// and value reads one key through the export. Tests usually write a text, call an export and look
// at the result with value or readFile. The tests near the end cover a write that fails in a child
// process, writers on several threads, and the calls that take a bare file name, for which the
// suite folder variable is pointed at the fixture's folder.
class IniFile : public ::testing::Test {
protected:
    std::string write(std::string_view text) {
        writeFile(m_path, text);
        return m_path;
    }
    // The default "none" stands for a key that was not found, so a test can tell that from a
    // value. Results are cut to 299 characters.
    std::string value(const char* section, const char* key, const char* def = "none") {
        char out[300];
        GetPrivateProfileStrEx(section, key, def, out, sizeof out, m_path.c_str());
        return out;
    }
    // Must stay declared before m_path: members are initialised in this order, and the path is
    // built from the folder.
    tools_test::TempDir m_dir;
    std::string m_path = m_dir.file("test.ini");
};

} // namespace

TEST_F(IniFile, ReadingRules) {
    write("// comment\r\n"
          "[Main] trailing text\r\n"
          "Name=first\r\n"
          "name=second\r\n"
          "Spaced = x\r\n"
          ";semi=1\r\n"
          "Empty=\r\n"
          "Bare\r\n"
          "Hex=0x1F\r\n"
          "Neg=-5\r\n"
          "Mixed=12abc\r\n"
          "Unset=default\r\n"
          "Quoted=\"q\"\r\n"
          "[Other]\r\n"
          "Name=other\r\n"
          "[MAIN]\r\n"
          "Late=found\r\n"
          "[Br]acket]\r\n"
          "In=both\r\n");
    const char* p = m_path.c_str();
    // Section and key match without regard to case, and the first of two equal keys wins.
    EXPECT_EQ(value("main", "NAME"), "first");
    EXPECT_EQ(value("Main", "Spaced"), "none"); // the key is "Spaced " with its blank
    // Blanks around "=" belong to the key and the value, so both keep theirs.
    EXPECT_EQ(value("Main", "Spaced "), " x");
    // A leading semicolon does not make a comment when reading.
    EXPECT_EQ(value("Main", ";semi"), "1");
    EXPECT_EQ(value("Main", "Quoted"), "\"q\"");
    EXPECT_EQ(value("Main", "Late"), "found"); // a later occurrence of the section
    EXPECT_EQ(value("Other", "Name"), "other");
    // A header opens every section whose "[name]" it begins with.
    EXPECT_EQ(value("Br", "In"), "both");
    // The line "[Br]acket]" begins with "[Br]" and with "[Br]acket]", but not with "[Br]ack]",
    // which is why the next lookup fails.
    EXPECT_EQ(value("Br]acket", "In"), "both");
    EXPECT_EQ(value("Br]ack", "In"), "none");
    char out[16];
    // An empty value returns 0 and still copies the default, so 0 does not mean that the buffer is
    // empty.
    EXPECT_EQ(GetPrivateProfileStrEx("Main", "Empty", "dflt", out, sizeof out, p), 0);
    EXPECT_STREQ(out, "dflt");
    EXPECT_EQ(GetPrivateProfileStrEx("Main", "Bare", "dflt", out, sizeof out, p), 0);
    // 0x1F is 31. A sign, trailing letters or the word "default" make the number unusable, and the
    // caller's 7 comes back.
    EXPECT_EQ(GetPrivateProfileIntEx("Main", "Hex", 7, p), 31);
    EXPECT_EQ(GetPrivateProfileIntEx("Main", "Neg", 7, p), 7);
    EXPECT_EQ(GetPrivateProfileIntEx("Main", "Mixed", 7, p), 7);
    EXPECT_EQ(GetPrivateProfileIntEx("Main", "Unset", 7, p), 7);
    EXPECT_EQ(GetPrivateProfileIntEx("Main", "Missing", 7, p), 7);
    EXPECT_EQ(GetPrivateProfileIntEx("Main", "Hex", 7, m_dir.file("missing.ini").c_str()), 7);
}

TEST_F(IniFile, LfLineEndsAndFormFeedsAreLineBreaks) {
    // Covers a form feed before a header and before a key, and a last line without a line end.
    write("[A]\nx=1\n\f[B]\ny=2\r\n\fz=3");
    EXPECT_EQ(value("A", "x"), "1");
    EXPECT_EQ(value("B", "y"), "2");
    EXPECT_EQ(value("B", "z"), "3");
}

TEST_F(IniFile, KeyListEndsWithTwoNuls) {
    write("[S]\r\nx=1\r\ny\r\n//c=2\r\n");
    char out[16];
    std::memset(out, '#', sizeof out);
    // The result 3 counts "x", its NUL and "y", but not the two NULs that close the list. The bare
    // key y is listed, the comment line is not.
    EXPECT_EQ(GetPrivateProfileStrEx("S", nullptr, nullptr, out, sizeof out, m_path.c_str()), 3);
    EXPECT_EQ(std::string(out, 5), std::string("x\0y\0\0", 5));
}

TEST_F(IniFile, OutputsNeverPassTheCallersSize) {
    write("[S]\r\nlongkey=" + std::string(200, 'v') + "\r\nk2=1\r\nk3=1\r\n");
    char out[12];
    std::memset(out, '#', sizeof out);
    // The size passed is 8 although the array has 12, so out[8] shows whether the call wrote too
    // far. Seven characters and the NUL fit.
    EXPECT_EQ(GetPrivateProfileStrEx("S", "longkey", "", out, 8, m_path.c_str()), 7);
    EXPECT_EQ(std::string(out, 8), std::string("vvvvvvv\0", 8));
    EXPECT_EQ(out[8], '#');
    std::memset(out, '#', sizeof out);
    // "longkey" with its NUL would fill the 8 bytes and leave no room for the closing one, so it
    // is left out whole and the shorter keys after it are still listed.
    EXPECT_EQ(GetPrivateProfileStrEx("S", nullptr, nullptr, out, 8, m_path.c_str()), 5);
    EXPECT_EQ(std::string(out, 8), std::string("k2\0k3\0\0\0", 8));
    EXPECT_EQ(out[8], '#');
}

TEST_F(IniFile, WriteReplacesOrInsertsAfterTheHeader) {
    write("[A]\r\nold=1\r\n[B]\r\n\r\nb1=x\r\nB1=y\r\n\r\n[C]\r\nc=3\r\n");
    const char* p = m_path.c_str();
    // Both b1 and B1 match and are replaced, taking the spelling passed in. The blank line right
    // after the header goes away, while the one before [C] stays.
    EXPECT_EQ(WritePrivateProfileStrEx("B", "b1", "new", p), 1);
    EXPECT_EQ(readFile(m_path), "[A]\r\nold=1\r\n[B]\r\nb1=new\r\nb1=new\r\n\r\n[C]\r\nc=3\r\n");
    // A new key goes directly below its header, ahead of the existing entries.
    EXPECT_EQ(WritePrivateProfileStrEx("A", "added", "2", p), 1);
    EXPECT_EQ(readFile(m_path),
              "[A]\r\nadded=2\r\nold=1\r\n[B]\r\nb1=new\r\nb1=new\r\n\r\n[C]\r\nc=3\r\n");
    EXPECT_EQ(WritePrivateProfileStrEx("C", "bare", nullptr, p), 1);
    EXPECT_EQ(value("C", "bare", "x"), "x"); // a bare key reads as empty: the default
    // The last argument 1 writes eight hex digits without a prefix, so 255 becomes 000000ff.
    EXPECT_EQ(WritePrivateProfileIntEx("C", "hex", 255, p, 1), 1);
    EXPECT_EQ(value("C", "hex"), "000000ff");
}

TEST_F(IniFile, SectionAtTheEndGetsALineEnd) {
    write("[A]\r\na=1");
    EXPECT_EQ(WritePrivateProfileStrEx("A", "a", "2", m_path.c_str()), 1);
    EXPECT_EQ(readFile(m_path), "[A]\r\na=2\r\n");
}

TEST_F(IniFile, UntouchedLinesAndLfEndsSurviveAWrite) {
    // Long enough to show that a line passes through whole even when it exceeds the 300 bytes used
    // for values here.
    const std::string longLine = "long=" + std::string(600, 'L');
    const std::string before =
        "// top\n[Keep]\n" + longLine + "\nz=\f9\n[Edit]\nk=1\nother=2\n[Tail]\nt=1";
    write(before);
    EXPECT_EQ(WritePrivateProfileStrEx("Edit", "k", "5", m_path.c_str()), 1);
    std::string expected = before;
    // Both strings are three characters long, and the rest must match exactly: LF ends, the form
    // feed inside a value and the last line without an end.
    expected.replace(expected.find("k=1"), 3, "k=5");
    EXPECT_EQ(readFile(m_path), expected);
}

TEST_F(IniFile, WritesThatCannotHappenReportFailureAndChangeNothing) {
    const std::string text = "[Commented] note\r\nk=1\r\n";
    write(text);
    const char* p = m_path.c_str();
    // Reading accepts text behind a header, as ReadingRules shows, but writing does not.
    EXPECT_EQ(WritePrivateProfileStrEx("Commented", "k", "2", p), 0); // header not exact
    EXPECT_EQ(WritePrivateProfileStrEx("Missing", "k", "2", p), 0);
    EXPECT_EQ(WritePrivateProfileStrEx("Commented", "k", "a\r\n[Injected]", p), 0);
    EXPECT_EQ(WritePrivateProfileStrEx("Commented", "k", std::string(300, 'x').c_str(), p), 0);
    EXPECT_EQ(WritePrivateProfileStrEx("", "k", "2", p), 0);
    EXPECT_EQ(WritePrivateProfileStrEx("Commented", "", "2", p), 0);
    EXPECT_EQ(readFile(m_path), text);

    // Key names that would not read back as the key.
    const std::string plain = "[S]\r\nk=1\r\n";
    write(plain);
    // Written as "a=b=2", the first name would leave two places to split key from value. Others
    // would start the line like a header or a comment.
    for (const char* key : {"a=b", "[Injected", "x]", ";k", "//k"}) {
        EXPECT_EQ(WritePrivateProfileStrEx("S", key, "2", p), 0) << key;
    }
    EXPECT_EQ(readFile(m_path), plain);
    // The same characters are accepted inside a name, where they do not decide what kind of line
    // it is.
    EXPECT_EQ(WritePrivateProfileStrEx("S", "a;b/c", "2", p), 1);
    EXPECT_EQ(value("S", "a;b/c"), "2");

    // A missing file is not created, and nothing is left beside it.
    const std::string absent = m_dir.file("absent.ini");
    EXPECT_EQ(WritePrivateProfileStrEx("S", "k", "v", absent.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_FALSE(std::filesystem::exists(absent + ".lock"));
    write("");
    // The file exists but has no section S, and a write does not add one.
    EXPECT_EQ(WritePrivateProfileStrEx("S", "k", "v", p), 0);
}

namespace {

int writeUnderSizeLimit(const void* arg) {
    // The new text cannot be written whole: the file must keep its old contents.
    std::signal(SIGXFSZ, SIG_IGN);
    // The old text is 10 bytes and fits the limit of 16, whereas the new one needs 109. Both
    // limits are lowered, so this belongs in a child process.
    struct rlimit limit = {16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const char* path = static_cast<const char*>(arg);
    std::string longValue(100, 'v');
    return WritePrivateProfileStrEx("S", "k", longValue.c_str(), path);
}

} // namespace

TEST_F(IniFile, AFailedWriteLeavesTheOldFileWhole) {
    const std::string text = "[S]\r\nk=1\r\n";
    write(text);
    EXPECT_EQ(tools_test::inChild(writeUnderSizeLimit, m_path.c_str()), 0);
    EXPECT_EQ(readFile(m_path), text);
}

TEST_F(IniFile, ConcurrentWritersLoseNoChange) {
    write("[S]\r\n");
    std::vector<std::thread> writers;
    // Four threads add ten keys each to one file. A write has to carry over the other entries, so
    // two overlapping ones without a lock would drop a key.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(WritePrivateProfileIntEx("S", key.c_str(), i, m_path.c_str(), 0), 1);
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            // The default -1 is not among the values 0 to 9, so a lost key shows up as a mismatch.
            EXPECT_EQ(GetPrivateProfileIntEx("S", key.c_str(), -1, m_path.c_str()), i) << key;
        }
    }
}

TEST_F(IniFile, FilesBesideTheSuiteAndTheOffState) {
    write("[S]\r\nn=12\r\ns=text\r\n");
    ::setenv("VERIRID_SUITE_DIR", m_dir.path().c_str(), 1);
    char out[32];
    // A bare file name is looked up in the suite folder, which the variable has just moved to the
    // fixture's folder.
    EXPECT_EQ(GetFileValueInt("test.ini", "S", "n", 0), 12);
    EXPECT_EQ(GetFileValueString("test.ini", "S", "s", "", out, sizeof out), 4);
    EXPECT_STREQ(out, "text");
    // Without a file name the default is still copied, with a result of 0.
    EXPECT_EQ(GetFileValueString(nullptr, "S", "s", "dflt", out, sizeof out), 0);
    EXPECT_STREQ(out, "dflt");
    EXPECT_EQ(WriteFileValueInt("test.ini", "S", "n", 13), 1);
    EXPECT_EQ(GetFileValueInt("test.ini", "S", "n", 0), 13);
    EXPECT_EQ(WriteFileValueString("test.ini", "Nope", "n", "1"), 0);
    EXPECT_EQ(WriteFileValueString(nullptr, "S", "n", "1"), 0);

    // From here the file calls are off: reads give the default and writes report 0. The state
    // outlives this test, so it must be switched on again before the end.
    SemaphoreControlEnd();
    EXPECT_EQ(GetFileValueInt("test.ini", "S", "n", -1), -1);
    EXPECT_EQ(WriteFileValueInt("test.ini", "S", "n", 14), 0);
    SemaphoreControlBegin();
    // Still 13, so the 14 was not written or held back for later.
    EXPECT_EQ(GetFileValueInt("test.ini", "S", "n", -1), 13);
    ::unsetenv("VERIRID_SUITE_DIR");
}

TEST_F(IniFile, ConditionalWriteTakesEffectOnlyOverTheExpectedValue) {
    write("[S]\r\npair=5,10\r\n");
    ::setenv("VERIRID_SUITE_DIR", m_dir.path().c_str(), 1);
    // The fourth argument is the value the caller last saw, the fifth the new one. The write
    // happens when the file still holds the former.
    EXPECT_EQ(WriteFileValueStringIf("test.ini", "S", "pair", "5,10", "5,20"), 1);
    EXPECT_EQ(value("S", "pair"), "5,20");
    // Another writer changed the value since it was read: nothing is written.
    EXPECT_EQ(WriteFileValueStringIf("test.ini", "S", "pair", "5,10", "5,30"), 0);
    EXPECT_EQ(value("S", "pair"), "5,20");
    // NULL expects the key to be missing.
    EXPECT_EQ(WriteFileValueStringIf("test.ini", "S", "pair", nullptr, "1"), 0);
    EXPECT_EQ(WriteFileValueStringIf("test.ini", "S", "added", nullptr, "1"), 1);
    EXPECT_EQ(value("S", "added"), "1");
    ::unsetenv("VERIRID_SUITE_DIR");
}
