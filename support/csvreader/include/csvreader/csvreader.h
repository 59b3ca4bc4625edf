// The one reader of the CSV texts that the list engines and the model conversion take from files
// and devices. A text is read whole into records:
// - a UTF-8 byte-order mark at the start of the text is skipped;
// - a line ends with CR LF, LF or CR;
// - a field that begins with a double quote runs to its closing quote, two double quotes inside
//   standing for one; commas and line ends inside the quotes belong to the field, so a record can
//   span lines; the closing quote must be followed by ",", a line end or the end of the text;
// - any other field runs to the next "," or line end, as it stands (a quote inside it is kept);
// - lines of any length; a line without a character, and a record whose fields are all empty
//   (a spreadsheet's blank row), are no records, wherever they stand;
// - form feeds at the start of a line (the page end of a device's answer) are dropped unless the
//   caller keeps them.
// Nothing is cut and nothing is guessed: a quote that is never closed, or text after a closing
// quote, stops the reading at that line (or, line by line, leaves that line out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace csvreader {

struct Record {
    int line = 0;          // the line (from 1) on which the record begins
    std::string_view text; // the record as it stands in the text, without its line end
    std::vector<std::string> fields;
};

enum class Fault {
    None,
    UnclosedQuote,  // a quoted field whose closing quote never comes
    TextAfterQuote, // a closing quote followed by something other than ",", a line end or the end
};

struct Table {
    std::vector<Record> records; // every record before the fault, when there is one
    Fault fault = Fault::None;
    int faultLine = 0; // the line on which the first faulty quoted field opens
    bool ok() const { return fault == Fault::None; }
};

struct Options {
    // Form feeds at the start of a line are kept as part of the line's first field.
    bool keepPageEnds = false;
    // Each line is one record (a device's answer, whose rows never span lines): a quote that the
    // line does not close is a fault of that line, and reading goes on with the next line; the
    // table then holds every other line's record, and the first fault.
    bool lineByLine = false;
    // Only the first this many records are read (0: all of them).
    size_t maxRecords = 0;
    // The records' fields are kept; without them a record holds its line and text only (for a
    // caller that takes the fields apart itself: a line of a million empty fields costs nothing).
    bool keepFields = true;
};

// Reads the whole text. The records' texts point into text, which must outlive them.
Table read(std::string_view text, const Options& options = {});

// The fields of a text taken as one record, whatever line ends it holds (quotes as read does;
// a quote never closed runs to the end).
std::vector<std::string> fieldsOf(std::string_view text);

// The text without the UTF-8 byte-order mark it may begin with.
std::string_view withoutByteOrderMark(std::string_view text);

// A field as a CSV file writes it: between double quotes, each inner quote doubled, when it holds
// a comma, a double quote, a CR or an LF (or begins with a form feed or a byte-order mark, which
// the reader would take away at the start of a line or text); as it stands otherwise.
std::string quoted(std::string_view field);

// The fields as one line (each through quoted, joined by ","), without a line end.
std::string joined(const std::vector<std::string>& fields);

} // namespace csvreader
