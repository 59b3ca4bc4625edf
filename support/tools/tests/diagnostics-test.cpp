// Trace file, error texts, dumps, sorting and searching, and the CRC.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tools/diagnostics.h"

using tools_test::readFile;

// Pins the exact output of the diagnostic exports: bytes of the trace file, return values of the
// text functions, dump layout, search results and checksums. The trace test depends on call order,
// since records land one behind the other until the file starts over. The dump test pairs the size
// function with the function that fills the buffer, because the second accepts the size the first
// announces and refuses one byte less. The remaining tests use local buffers and arrays and do not
// build on one another.
TEST(TraceFile, FixedLinesInAFixedSizeFileThatRestarts) {
    tools_test::TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const std::string path = dir.file("veririd/" TRACE_FILE_NAME);

    ASSERT_GT(Trace(std::string(100, 'T').c_str(), 0xABCDu), 0);
    std::string image = readFile(path);
    // The file has its full size after a single record, the unused rest being NUL.
    ASSERT_EQ(image.size(), static_cast<size_t>(TRACE_FILE_SIZE));
    // A record is 127 bytes: 86 of text, then " : " and eight hex digits from offset 89, with the
    // line end at 125. The 100 letters are cut to 86.
    EXPECT_EQ(image.substr(0, 86), std::string(86, 'T'));
    EXPECT_EQ(image.substr(86, 15), " : 0000abcd <<2");
    EXPECT_EQ(image.substr(125, 2), "\r\n");
    EXPECT_EQ(image[127], '\0');
    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_GT(Trace(nullptr, 1), 0);
    image = readFile(path);
    // The second record starts at 127, and a null text is written as blanks.
    EXPECT_EQ(image.substr(127, 86), std::string(86, ' '));
    for (int i = 3; i <= 161; ++i) {
        ASSERT_GT(Trace("line", static_cast<DWORD>(i)), 0);
    }
    image = readFile(path);
    // Record 161 has index 160 and starts at 160 * 127 = 20320. Its number field is 89 bytes
    // further on, and 161 is a1 in hex. The next call no longer finds room and starts again at
    // offset 0.
    EXPECT_EQ(image.substr(160 * 127 + 89, 8), "000000a1");
    ASSERT_GT(Trace("restart", 162), 0);
    image = readFile(path);
    EXPECT_EQ(image.substr(0, 7), "restart");
    // Starting over also wipes the old records, so nothing but NULs follows the first 127 bytes.
    EXPECT_EQ(image.find_first_not_of('\0', 127), std::string::npos);
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(ErrorText, TextsAreCutToTheBuffer) {
    char out[64];
    int n = GetLastErrorString(2, out, sizeof out);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    char small[5];
    // A cut text returns the buffer size, 5, although it holds 4 characters and a NUL. An uncut
    // one returns its length.
    EXPECT_EQ(GetLastErrorString(2, small, sizeof small), 5);
    EXPECT_EQ(std::strlen(small), 4u);
    EXPECT_EQ(GetLastErrorString(2, nullptr, 5), 0);
    EXPECT_GT(GetLastErrorStringEx(out, sizeof out), 0);
}

TEST(BinaryDump, TheTextFitsTheAnnouncedSize) {
    // At 16 bytes a row, a line takes 7 + 47 + 2 = 56 characters. Two heading lines and two rows
    // make 4 * 56 = 224, with the short second row counted as full.
    EXPECT_EQ(GetSizeOfBinDataDumpFile(20, 16), 224u);
    // A full last row needs one byte more than the rows' share, and one for the NUL.
    EXPECT_EQ(GetSizeOfBinDataDumpFile(16, 16), 170u);
    EXPECT_EQ(GetSizeOfBinDataDumpFile(20, 0), 0u);
    const unsigned char data[5] = {0x00, 0x11, 0xAB, 0xFF, 0x7F};
    char out[128];
    std::memset(out, '#', sizeof out);
    const DWORD size = GetSizeOfBinDataDumpFile(sizeof data, 4);
    ASSERT_LE(size, sizeof out);
    int n = CreateBinDataDumpFile(data, sizeof data, out, size, 4);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "Addr + 00 01 02 03\r\n"
                                                        "-------------------\r\n"
                                                        "0000 : 00 11 ab ff\r\n"
                                                        "0004 : 7f\r\n");
    EXPECT_LT(static_cast<DWORD>(n), size);
    // The byte just behind the announced size keeps its filler, which shows that the dump stayed
    // inside.
    EXPECT_EQ(out[size], '#');
    EXPECT_EQ(CreateBinDataDumpFile(data, sizeof data, out, size - 1, 4), 0);

    // Offsets beyond four digits and full rows still fit their announced size.
    std::vector<unsigned char> big(0x10010, 0x5A);
    // 0x10010 bytes make 4097 rows, and the last starts at 0x10000, the first offset with five
    // digits.
    const DWORD bigSize = GetSizeOfBinDataDumpFile(static_cast<DWORD>(big.size()), 16);
    std::vector<char> text(bigSize);
    n = CreateBinDataDumpFile(big.data(), static_cast<DWORD>(big.size()), text.data(), bigSize, 16);
    ASSERT_GT(n, 0);
    EXPECT_LT(static_cast<DWORD>(n), bigSize);
    EXPECT_NE(std::string(text.data(), static_cast<size_t>(n)).find("10000 : 5a"),
              std::string::npos);
}

TEST(ModuleVersion, SuiteModulesCarryNoVersionInformation) {
    char out[64] = "untouched";
    EXPECT_EQ(GetModuleVersion("libtools.so", out), 1);
    // The call reports 1 yet leaves the buffer alone, so a caller has to set its contents
    // beforehand.
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(GetModuleVersion("libtools.so", nullptr), 0);
}

TEST(Sorting, QuickSortAndBinarySearches) {
    int values[] = {3, 1, 2};
    // A last argument of 1 sorts upwards, 0 downwards.
    QuickSort(values, 3, 1);
    EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{1, 2, 3}));
    QuickSort(values, 3, 0);
    EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{3, 2, 1}));
    const int ascending[] = {1, 3, 5, 7};
    EXPECT_EQ(BinarySearch(ascending, 4, 5), 2);
    EXPECT_EQ(BinarySearch(ascending, 4, 4), -1);
    EXPECT_EQ(BinarySearch(nullptr, 4, 4), -1);
    const int descending[] = {9, 7, 5, 1};
    // This variant expects descending input. Both searches answer an index, or -1 when the value
    // is absent.
    EXPECT_EQ(BinarySearchDSC(descending, 4, 9), 0);
    EXPECT_EQ(BinarySearchDSC(descending, 4, 1), 3);
    EXPECT_EQ(BinarySearchDSC(descending, 4, 6), -1);

    // Sorted inputs in the other order.
    std::vector<int> many(5'000);
    std::iota(many.begin(), many.end(), 0);
    // Input already in order is the classic bad case for quicksort, where a poor pivot makes the
    // depth grow with the 5000 elements.
    QuickSort(many.data(), static_cast<int>(many.size()), 0);
    EXPECT_TRUE(std::is_sorted(many.rbegin(), many.rend()));
    QuickSort(many.data(), static_cast<int>(many.size()), 1);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

TEST(Crc, KnownValues) {
    EXPECT_EQ(CalculateCRC("123456789", 9), 0xFE0A);
    EXPECT_EQ(CalculateCRC("abc", 3), 0xB788);
    // A byte with its top bit set would turn negative if it were read through a signed char, and
    // the sum would change.
    const unsigned char high = 0x80;
    EXPECT_EQ(CalculateCRC(&high, 1), 1);
    EXPECT_EQ(CalculateCRC("", 0), 0);
    EXPECT_EQ(CalculateCRC(nullptr, 4), 0);
}
