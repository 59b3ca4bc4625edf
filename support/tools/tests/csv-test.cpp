// CSV fields and files: quoting, joining pieces into rows, appending, size limits, failures,
// and taking fields back off a line.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tools/csv.h"

using tools_test::readFile;
using tools_test::writeFile;

namespace {

// Checks the CSV exports in both directions, from pieces to a file on disk and from a line back to
// its fields. Pieces builds the heap list that the MakeCSVFile tests pass in, and its destructor
// frees that list when the test ends. The fields helper drives GetCSVOneItem until the line is
// used up. The round-trip test joins both directions by quoting with MakeCSVOneItem and reading
// back through fields.
struct Pieces {
    CSV_ITEM_LIST* list = nullptr;
    explicit Pieces(const std::vector<std::string>& pieces) {
        for (const std::string& p : pieces) {
            EXPECT_EQ(AllocHeapAreaAndSetData(&list, p.data(), static_cast<DWORD>(p.size())), 1);
        }
    }
    ~Pieces() { FreeHeapArea(&list); }
};

// The export returns where the next field starts, or null after the last one, so the loop stores a
// field before it tests the cursor again. An empty line therefore still yields one field. outSize
// is both the buffer and the limit passed on, which lets a caller force cutting.
std::vector<std::string> fields(const std::string& line, DWORD outSize = 64) {
    std::vector<std::string> result;
    std::vector<char> out(outSize);
    const char* cursor = line.c_str();
    while (cursor) {
        cursor = GetCSVOneItem(cursor, out.data(), outSize);
        result.emplace_back(out.data());
    }
    return result;
}

} // namespace

TEST(CsvFile, PiecesJoinIntoRows) {
    tools_test::TempDir dir;
    const std::string path = dir.file("out.csv");
    Pieces pieces({"Name,Number\r\n", "abc", "12", "\r\ndef", "34"});
    ASSERT_EQ(MakeCSVFile(path.c_str(), pieces.list, 1), 1);
    // Commas go between neighbouring pieces except at a line break: the header ends with one and
    // "\r\ndef" starts with one, so neither spot gets a comma. The closing line end is added by
    // the call.
    EXPECT_EQ(readFile(path), "Name,Number\r\nabc,12\r\ndef,34\r\n");
    // The list is read, not consumed.
    EXPECT_EQ(pieces.list->count, 5u);
}

TEST(CsvFile, AppendingEnsuresALineEndFirst) {
    tools_test::TempDir dir;
    const std::string path = dir.file("out.csv");
    writeFile(path, "old,row");
    Pieces pieces({"new", "row"});
    ASSERT_EQ(MakeCSVFile(path.c_str(), pieces.list, 0), 1);
    EXPECT_EQ(readFile(path), "old,row\r\nnew,row\r\n");
    // The last argument picks the mode: 0 kept the old row above, 1 starts the file over.
    ASSERT_EQ(MakeCSVFile(path.c_str(), pieces.list, 1), 1);
    EXPECT_EQ(readFile(path), "new,row\r\n");
}

TEST(CsvFile, APieceTooLongEndsTheText) {
    tools_test::TempDir dir;
    const std::string path = dir.file("out.csv");
    Pieces pieces({"first", std::string(6000, 'x'), "third"});
    ASSERT_EQ(MakeCSVFile(path.c_str(), pieces.list, 1), 1);
    // The long piece drops "third" as well, yet the call still reports 1.
    EXPECT_EQ(readFile(path), "first\r\n");
}

TEST(CsvFile, FailuresAreReported) {
    tools_test::TempDir dir;
    Pieces pieces({"a"});
    EXPECT_EQ(MakeCSVFile(dir.file("missing/out.csv").c_str(), pieces.list, 1), 0);
    EXPECT_EQ(MakeCSVFile(nullptr, pieces.list, 1), 0);
    EXPECT_EQ(MakeCSVFile(dir.file("x.csv").c_str(), nullptr, 1), 0);
    char notAList[32] = "NOTALIST";
    EXPECT_EQ(MakeCSVFile(dir.file("x.csv").c_str(), reinterpret_cast<CSV_ITEM_LIST*>(notAList), 1),
              0);
    // The refused calls must not leave an empty x.csv behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
}

TEST(CsvField, QuotingRules) {
    struct Case {
        const char* text;
        DWORD outSize;
        BOOL result;
        const char* out;
    } cases[] = {
        {"plain", 16, 1, "plain"}, {"a\"b", 16, 1, "\"a\"\"b\""},
        {"a,b", 16, 1, "\"a,b\""}, {"line\r\nbreak", 16, 1, "line\r\nbreak"},
        {"plain", 5, 0, ""}, // needs room for its terminator
        {"a,b", 5, 0, ""},   // the quoted form does not fit either
        {"a,b", 6, 1, "\"a,b\""},
    };
    for (const Case& c : cases) {
        char out[16];
        // The limit passed is the case's outSize, not the array's 16. Quoting turns a,b into 5
        // characters, so 5 bytes fail and 6 succeed with the NUL. A failure leaves an empty
        // string.
        EXPECT_EQ(MakeCSVOneItem(c.text, out, c.outSize), c.result) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
    }
}

TEST(CsvField, FieldsComeBackOffALine) {
    EXPECT_EQ(fields("abc,\"x,\"\"y\"\"\",z"), (std::vector<std::string>{"abc", "x,\"y\"", "z"}));
    EXPECT_EQ(fields("a,\"last\""), (std::vector<std::string>{"a", "last"}));
    EXPECT_EQ(fields("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    // A quote that is not closed gives one empty field and ends the line.
    EXPECT_EQ(fields("\"open"), (std::vector<std::string>{""}));
    // A middle field that does not fit comes back empty, the last unquoted one is cut.
    EXPECT_EQ(fields("toolongfield,x,lastfield", 5), (std::vector<std::string>{"", "x", "last"}));
}

TEST(CsvField, QuotedFieldsRoundTrip) {
    const std::vector<std::string> original = {"Smith, John", "say \"hi\"", "", "plain", "\"\""};
    std::string line;
    for (const std::string& f : original) {
        char quoted[64];
        ASSERT_EQ(MakeCSVOneItem(f.c_str(), quoted, sizeof quoted), 1);
        // The first field is told by its address, so an empty field further on still gets its
        // comma and keeps its place.
        line += (line.empty() && &f == &original.front() ? "" : ",") + std::string(quoted);
    }
    EXPECT_EQ(fields(line), original);
}
