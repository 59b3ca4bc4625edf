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

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace csvreader {

// The fields of one record. Those of a record read from a text lie in its table, side by side
// with every other record's (one block for the whole text, not one for each record), and stay
// valid as long as the table does, moved or not; fields given to a record afterwards are its
// own, shared by its copies.
class Fields {
public:
    using value_type = std::string;
    using const_iterator = const std::string*;
    using iterator = const_iterator;

    Fields() = default;
    Fields(const std::string* first, size_t count) : m_first(first), m_count(count) {}
    Fields& operator=(std::vector<std::string> own) {
        m_own = std::make_shared<const std::vector<std::string>>(std::move(own));
        m_first = m_own->data();
        m_count = m_own->size();
        return *this;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const std::string& operator[](size_t i) const { return m_first[i]; }
    const std::string& front() const { return m_first[0]; }
    const std::string& back() const { return m_first[m_count - 1]; }
    const std::string* begin() const { return m_first; }
    const std::string* end() const { return m_first + m_count; }
    operator std::span<const std::string>() const { return {m_first, m_count}; }

    friend bool operator==(const Fields& a, const Fields& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const Fields& a, const std::vector<std::string>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const std::string* m_first = nullptr;
    size_t m_count = 0;
    std::shared_ptr<const std::vector<std::string>> m_own;
};

struct Record {
    int line = 0;          // the line (from 1) on which the record begins
    std::string_view text; // the record as it stands in the text, without its line end
    Fields fields;
};

enum class Fault {
    None,
    UnclosedQuote,  // a quoted field whose closing quote never comes
    TextAfterQuote, // a closing quote followed by something other than ",", a line end or the end
};

// A table is moved, never copied: its records' fields lie in it.
struct Table {
    Table() = default;
    Table(Table&&) = default;
    Table& operator=(Table&&) = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    std::vector<Record> records; // every record before the fault, when there is one
    Fault fault = Fault::None;
    int faultLine = 0; // the line on which the first faulty quoted field opens
    bool ok() const { return fault == Fault::None; }
    std::vector<std::string> fieldTexts; // the records' fields, record after record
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
std::string joined(std::span<const std::string> fields);

} // namespace csvreader
