// Reading and writing the CSV texts the conversions work on. The rows of a text are the records
// of the suite's CSV reader (csvreader): CR LF, LF or CR line ends, a byte-order mark skipped,
// quotes around any field (a quoted field may hold line ends), blank lines left out, a form feed
// at the start of a line kept. Fields separated by "," and quoted with double quotes are read
// whole; a row or field that cannot be read or kept throws Unreadable, which makes the whole
// conversion answer 0. Written rows end with CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "csvreader/csvreader.h"

namespace tabrix {

// A row or field that a conversion cannot read or keep: the conversion gives no result.
struct Unreadable {};

// The rows of a text, each as it stands in the text without its line end. A text whose quoting
// the reader cannot follow is Unreadable.
class Lines {
public:
    explicit Lines(std::string_view text);

    // The next row into line; false after the last one.
    bool next(std::string_view& line);

private:
    csvreader::Table m_table;
    std::size_t m_next = 0;
};

// Line 1 of a text: the fields of its first row joined by "," (a quoted header reads as the
// same header unquoted); empty for a text without rows. Unreadable as Lines.
std::string firstLine(std::string_view text);

// The fields of one line, in turn. A field that begins with a double quote runs to the closing
// quote, two double quotes inside standing for one, and must be followed by "," or the end of the
// line; any other field runs to the next ",". A line ending in "," ends with an empty field.
class Fields {
public:
    // limit: the most characters a field may hold; a longer field is Unreadable.
    Fields(std::string_view line, std::size_t limit) : m_line(line), m_limit(limit) {}

    // True while a field is left to read.
    bool more() const { return m_pos != kNone; }
    // The next field without its quotes; an empty text after the last field. Throws Unreadable
    // for an unterminated quoted field, text between a closing quote and the next ",", or a field
    // longer than the limit.
    std::string next();
    // The rest of the line from the next field on, unchanged (empty after the last field).
    std::string_view rest() const { return more() ? m_line.substr(m_pos) : std::string_view(); }

private:
    static constexpr std::size_t kNone = std::string_view::npos;
    std::string_view m_line;
    std::size_t m_limit;
    std::size_t m_pos = 0;
};

// The text as one CSV field: between double quotes with each inner quote doubled when it holds a
// "," or a double quote, else unchanged.
std::string quoted(std::string_view text);

// True when every character is a decimal digit (also for an empty text).
bool isDecimal(std::string_view text);

// A decimal text written with at least width digits ("7" with 3 is "007", "0042" with 2 is
// "42", "" with 2 is "00"). The text must be decimal.
std::string paddedDecimal(std::string_view digits, std::size_t width);

// The text with a to z turned into A to Z.
std::string upperCase(std::string_view text);

// True when the line begins with a form feed.
inline bool isFormFeedLine(std::string_view line) {
    return !line.empty() && line[0] == '\f';
}

inline constexpr std::string_view kCrLf = "\r\n";

// The next count fields (empty ones for those the line lacks).
std::vector<std::string> readFields(Fields& fields, std::size_t count);

// The values as CSV fields (each through quoted), separated by ",".
void appendFields(std::string& out, const std::vector<std::string>& values);

// The line, a "," unless it ends with one, the values text and CR LF.
void appendExtendedLine(std::string& out, std::string_view line, std::string_view values);

// Hands each row from row 2 on to row.
template <typename Row> void forEachRow(std::string_view text, Row row) {
    Lines lines(text);
    std::string_view line;
    lines.next(line);
    while (lines.next(line)) {
        row(line);
    }
}

// The same, but a line that begins with a form feed (a device list's page end) adds one
// form-feed byte to out, and nothing else of it.
template <typename Row>
void forEachRowOrFormFeed(std::string_view text, std::string& out, Row row) {
    forEachRow(text, [&](std::string_view line) {
        if (isFormFeedLine(line)) {
            out += '\f';
        } else {
            row(line);
        }
    });
}

} // namespace tabrix
