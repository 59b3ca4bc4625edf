// The reader against the files spreadsheets and scripts write: line ends, byte-order marks,
// quotes around any field, line breaks inside quotes, blank lines and rows, long lines, and the
// two faults with the line that holds them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "csvreader/csvreader.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// One text and what it reads as. The two vectors run in parallel: lines[i] is the line on which
// the record rows[i] starts, so lines needs an entry for each row.
struct Case {
    const char* name;
    std::string text;
    Rows rows;
    std::vector<int> lines;
};

TEST(CsvReader, ReadsEveryRecordWhole) {
    const std::string longField(2000, 'x');
    const Case cases[] = {
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"CR", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"mixed, no end", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}, {1, 2, 3, 4}},
        {"byte-order mark",
         "\xEF\xBB\xBFNo,Name\r\n#01,A\r\n",
         {{"No", "Name"}, {"#01", "A"}},
         {1, 2}},
        {"quoted header and numbers",
         "\"No\",\"Name\"\n\"#05\",\"A\"\n",
         {{"No", "Name"}, {"#05", "A"}},
         {1, 2}},
        {"comma, quote and line break inside quotes",
         "#01,\"a, \"\"b\"\"\r\nc\",d\r\n#02,e\r\n",
         {{"#01", "a, \"b\"\r\nc", "d"}, {"#02", "e"}},
         {1, 3}},
        {"blank lines and rows", "\r\nh\r\n\r\n,,\r\n\"\",\r\nx\n\n", {{"h"}, {"x"}}, {2, 6}},
        {"empty fields kept", "a,,\r\n,b\r\n", {{"a", "", ""}, {"", "b"}}, {1, 2}},
        {"a quote inside an unquoted field", "ab\"c,d\r\n", {{"ab\"c", "d"}}, {1}},
        {"page ends of a device answer", "h\r\n#1\r\n\f", {{"h"}, {"#1"}}, {1, 2}},
        {"a 2,000-byte line", "#01," + longField + "\r\n", {{"#01", longField}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const csvreader::Table table = csvreader::read(c.text);
        ASSERT_TRUE(table.ok());
        // This has to end the test when it fails, because the loop below indexes the records by
        // the number of expected rows.
        ASSERT_EQ(table.records.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(table.records[i].fields, c.rows[i]);
            EXPECT_EQ(table.records[i].line, c.lines[i]);
        }
    }
}

TEST(CsvReader, StopsAtTheLineThatHoldsAFault) {
    // The line is the one where the quote was opened, and recordsBefore counts the whole records
    // read ahead of the fault, which stay in the table.
    struct Fault {
        const char* text;
        csvreader::Fault fault;
        int line;
        size_t recordsBefore;
    };
    const Fault cases[] = {
        {"h\r\n#01,\"Unclosed,u1@example.com\r\n#02,b\r\n", csvreader::Fault::UnclosedQuote, 2, 1},
        {"h\n\n#01,\"a\"b,c\n", csvreader::Fault::TextAfterQuote, 3, 1},
        {"h\r\n#01,\"two\r\nlines\"x\r\n", csvreader::Fault::TextAfterQuote, 2, 1},
        // A quote left open runs to the next quote: the line where it opened is named.
        {"h\r\n#01,\"Open,a\r\n#02,\"Closed\",b\r\n", csvreader::Fault::TextAfterQuote, 2, 1},
        {"\"", csvreader::Fault::UnclosedQuote, 1, 0},
    };
    for (const Fault& c : cases) {
        SCOPED_TRACE(c.text);
        const csvreader::Table table = csvreader::read(c.text);
        EXPECT_EQ(table.fault, c.fault);
        EXPECT_EQ(table.faultLine, c.line);
        EXPECT_EQ(table.records.size(), c.recordsBefore);
    }
}

TEST(CsvReader, ReadLineByLineABrokenLineIsLeftOutAlone) {
    const csvreader::Table table =
        csvreader::read("h\r\n#1,\"open\r\n#2,\"a\"b\r\n#3,c\r\n", {.lineByLine = true});
    EXPECT_EQ(table.fault, csvreader::Fault::UnclosedQuote);
    EXPECT_EQ(table.faultLine, 2);
    ASSERT_EQ(table.records.size(), 2u);
    EXPECT_EQ(table.records[0].fields, (std::vector<std::string>{"h"}));
    EXPECT_EQ(table.records[1].fields, (std::vector<std::string>{"#3", "c"}));
}

TEST(CsvReader, RecordsKeepTheirTextAndPageEndsWhenAsked) {
    const std::string text = "ID=1-9(9)\r\n\"#1\",x\r\n\f";
    const csvreader::Table kept = csvreader::read(text, {.keepPageEnds = true});
    ASSERT_TRUE(kept.ok());
    // The form feed after the last line end becomes a third record here; with the default options
    // it would be skipped at the start of a record.
    ASSERT_EQ(kept.records.size(), 3u);
    // The record's text is the raw input: the quotes remain and the line end is left out.
    EXPECT_EQ(kept.records[1].text, "\"#1\",x");
    EXPECT_EQ(kept.records[2].fields, (std::vector<std::string>{"\f"}));
    // The first record alone, and the records without their fields (blank rows still left out).
    const csvreader::Table first = csvreader::read(text, {.maxRecords = 1});
    ASSERT_EQ(first.records.size(), 1u);
    EXPECT_EQ(first.records[0].fields, (std::vector<std::string>{"ID=1-9(9)"}));
    // The row of commas is dropped even without fields, because the reader notes whether a field
    // held any text separately from storing it.
    const csvreader::Table texts = csvreader::read("a,b\r\n,,\r\nc\r\n", {.keepFields = false});
    ASSERT_EQ(texts.records.size(), 2u);
    EXPECT_EQ(texts.records[1].text, "c");
    EXPECT_TRUE(texts.records[1].fields.empty());
}

TEST(CsvReader, FieldsStayWithTheirTableWhenItMovesOrGrows) {
    // Later records hold many more fields than the first: the table's room for them grows
    // after every record has been pointed at it, and a moved table keeps them.
    std::string text = "h\r\n";
    Rows rows = {{"h"}};
    // Record r holds 7r + 1 fields, from 1 up to 274, or 5,500 in all. The reader sizes its room
    // from the one-field header, so the texts must move as they grow. It points the records at
    // their fields only after the last one is read.
    for (int r = 0; r < 40; ++r) {
        rows.emplace_back();
        for (int f = 0; f <= r * 7; ++f) {
            // The run of x's gives the texts mixed lengths: record 1, field 3 is "1-3xxx".
            rows.back().push_back(std::to_string(r) + "-" + std::to_string(f) +
                                  std::string(static_cast<size_t>(f % 20), 'x'));
            text += (f == 0 ? "" : ",") + rows.back().back();
        }
        text += "\n";
    }
    csvreader::Table read = csvreader::read(text);
    const csvreader::Table table = std::move(read);
    ASSERT_EQ(table.records.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(table.records[i].fields, rows[i]) << "record " << i;
    }
    // A record given fields of its own keeps them in its copies, whatever becomes of the table.
    csvreader::Record own;
    {
        // The table is a temporary that is gone after this statement, so the record gets fields of
        // its own before anything reads them.
        csvreader::Record record = csvreader::read("a,b\n").records.front();
        record.fields = std::vector<std::string>{"joined", "x"};
        own = record;
    }
    EXPECT_EQ(own.fields, (std::vector<std::string>{"joined", "x"}));
}

TEST(CsvReader, TakesATextAsOneRecordWhateverItsLineEnds) {
    // Outside quotes a line break is an ordinary character here, so d and e stay in one field. Of
    // the three quotes after q, the first two make one quote and the last closes the field.
    EXPECT_EQ(csvreader::fieldsOf("a,\"b\nc\",d\ne,\"q\"\"\""),
              (std::vector<std::string>{"a", "b\nc", "d\ne", "q\""}));
    // An empty text is one empty field, not an empty list.
    EXPECT_EQ(csvreader::fieldsOf(""), std::vector<std::string>{""});
}

TEST(CsvReader, WritesFieldsThatReadBack) {
    const std::vector<std::string> fields = {"plain",      "a,b",    "say \"hi\"",
                                             "two\nlines", "\fpage", ""};
    // The form feed needs quotes, or the reader would skip it at the start of a record. The last,
    // empty field shows only as the closing comma.
    EXPECT_EQ(csvreader::joined(fields),
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"\fpage\",");
    // joined adds no line end, so the test does. The line break in the fourth field is quoted and
    // does not split the record.
    const csvreader::Table table = csvreader::read(csvreader::joined(fields) + "\r\n");
    ASSERT_EQ(table.records.size(), 1u);
    EXPECT_EQ(table.records[0].fields, fields);
}

} // namespace
