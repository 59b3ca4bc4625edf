// A value read to the end of its line, however long the line: the line is found as every read
// finds it, and a caller's buffer that is too small is told by the length.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tools/ini.h"

using tools_test::writeFile;

TEST(IniWholeValue, LongLinesAreReadWholeAndShortBuffersToldByTheLength) {
    tools_test::TempDir dir;
    std::string addresses;
    for (int i = 1; i <= 34; ++i) {
        addresses += (i > 1 ? "," : "") + std::string("192.168.100.") + std::to_string(100 + i);
    }
    ASSERT_GT(addresses.size(), 2u * INI_LINE_MAX);
    writeFile(dir.file("suite.ini"), "[Other]\r\nList=other\r\n[Discovery]\r\nshort=a,b\r\n"
                                     "List=" +
                                         addresses +
                                         "\r\n\f"
                                         "Fed=" +
                                         addresses + "\r\n");
    ::setenv("VERIRID_SUITE_DIR", dir.path().c_str(), 1);

    std::vector<char> out(addresses.size() + 1, '#');
    const int whole = static_cast<int>(addresses.size());
    EXPECT_EQ(GetFileValueStringWhole("suite.ini", "discovery", "LIST", out.data(),
                                      static_cast<DWORD>(out.size())),
              whole);
    EXPECT_EQ(std::string(out.data()), addresses);
    EXPECT_EQ(GetFileValueStringWhole("suite.ini", "Discovery", "Fed", out.data(),
                                      static_cast<DWORD>(out.size())),
              whole)
        << "a form feed after the line end is no part of the key";
    EXPECT_EQ(GetFileValueStringWhole("suite.ini", "Discovery", "short", out.data(),
                                      static_cast<DWORD>(out.size())),
              3);
    EXPECT_STREQ(out.data(), "a,b");

    // The ordinary read stops at the dialect's line length.
    char cut[1024];
    EXPECT_EQ(GetFileValueString("suite.ini", "Discovery", "List", "", cut, sizeof cut),
              static_cast<int>(INI_LINE_MAX - std::strlen("List=")));

    // Too small a buffer: its start, terminated, and the whole length.
    char small[16];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(GetFileValueStringWhole("suite.ini", "Discovery", "List", small, sizeof small),
              whole);
    EXPECT_EQ(std::string(small), addresses.substr(0, sizeof small - 1));
    EXPECT_EQ(GetFileValueStringWhole("suite.ini", "Discovery", "List", nullptr, 0), whole);

    for (const char* key : {"missing", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(GetFileValueStringWhole("suite.ini", "Discovery", key, small, sizeof small), 0);
        EXPECT_STREQ(small, "");
    }
    EXPECT_EQ(GetFileValueStringWhole(nullptr, "Discovery", "List", small, sizeof small), 0);
    EXPECT_EQ(GetFileValueStringWhole("missing.ini", "Discovery", "List", small, sizeof small), 0);
    ::unsetenv("VERIRID_SUITE_DIR");
}
