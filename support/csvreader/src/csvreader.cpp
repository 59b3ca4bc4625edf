// The CSV reader: one pass over the text, field by field, counting lines as it goes.
#include "csvreader/csvreader.h"

#include <algorithm>
#include <cstring>

namespace csvreader {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The bytes that end a run of a field's text: one table for each kind of field, so that a scan
// looks each byte up once.
struct Stops {
    bool stop[256] = {};
    constexpr Stops(char a, char b, char c) {
        stop[static_cast<unsigned char>(a)] = true;
        stop[static_cast<unsigned char>(b)] = true;
        stop[static_cast<unsigned char>(c)] = true;
    }
};
constexpr Stops kPlainStops(',', '\r', '\n');  // a field as it stands
constexpr Stops kQuotedStops('"', '\r', '\n'); // a field inside quotes
constexpr Stops kLineStops('\r', '\n', '\n');  // the rest of a line

// The first byte at or after pos that stops lists, or npos.
size_t findAny(std::string_view text, size_t pos, const Stops& stops) {
    for (; pos < text.size(); ++pos) {
        if (stops.stop[static_cast<unsigned char>(text[pos])]) {
            return pos;
        }
    }
    return std::string_view::npos;
}

// How often c stands in text.
size_t countOf(std::string_view text, char c) {
    size_t n = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p))))) {
        ++n;
        ++p;
    }
    return n;
}

class Reader {
public:
    Reader(std::string_view text, const Options& options) : m_text(text), m_options(options) {}

    Table run() {
        Table table;
        table.records.reserve(expectedRecords());
        std::vector<size_t> firsts; // where each record's fields begin among the table's
        firsts.reserve(table.records.capacity());
        readRecords(table, firsts);
        // The texts no longer move: each record's fields are pointed at.
        for (size_t n = 0; n < table.records.size(); ++n) {
            const size_t first = firsts[n];
            const size_t end = n + 1 < firsts.size() ? firsts[n + 1] : table.fieldTexts.size();
            table.records[n].fields = Fields(table.fieldTexts.data() + first, end - first);
        }
        return table;
    }

private:
    void readRecords(Table& table, std::vector<size_t>& firsts) {
        std::vector<std::string>& texts = table.fieldTexts;
        while (m_pos < m_text.size() &&
               (m_options.maxRecords == 0 || table.records.size() < m_options.maxRecords)) {
            if (!m_options.keepPageEnds) {
                while (m_pos < m_text.size() && m_text[m_pos] == '\f') {
                    ++m_pos;
                }
                if (m_pos == m_text.size()) {
                    break;
                }
            }
            if (isLineEnd(m_text[m_pos])) {
                skipLineEnd(); // an empty line
                continue;
            }
            Record record;
            record.line = m_line;
            const size_t first = texts.size();
            const size_t start = m_pos;
            size_t end = 0;
            const bool read = readRecord(texts, end, table);
            if (read && m_anyText) {
                record.text = m_text.substr(start, end - start);
                if (table.records.empty() && m_options.keepFields) {
                    // Records of one text mostly hold as many fields as the first; a text of
                    // many empty fields grows the room as it goes.
                    texts.reserve(std::min(table.records.capacity() * (texts.size() - first),
                                           m_text.size() / 4 + 16));
                }
                firsts.push_back(first);
                table.records.push_back(record);
            } else {
                texts.resize(first); // a blank row, or a broken one: its fields go
            }
            if (!read) {
                if (!m_options.lineByLine) {
                    return;
                }
                skipRestOfLine();
            }
        }
    }

    // Moves past the line end at the current position (CR LF counts as one).
    void skipLineEnd() {
        if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') {
            ++m_pos;
        }
        ++m_pos;
        ++m_line;
    }

    // Moves past the next line end (or to the end of the text).
    void skipRestOfLine() {
        const size_t stop = findAny(m_text, m_pos, kLineStops);
        m_pos = stop == std::string_view::npos ? m_text.size() : stop;
        if (m_pos < m_text.size()) {
            skipLineEnd();
        }
    }

    // The records the text can hold at most, for the table's room: one for each line end (LF, or CR
    // where the text has no LF), as many as the caller asks for at most.
    size_t expectedRecords() const {
        size_t lines = countOf(m_text, '\n');
        if (lines == 0) {
            lines = countOf(m_text, '\r');
        }
        ++lines;
        return m_options.maxRecords > 0 ? std::min(lines, m_options.maxRecords) : lines;
    }

    // Records the first fault of the text.
    static void fail(Table& table, Fault fault, int line) {
        if (table.ok()) {
            table.fault = fault;
            table.faultLine = line;
        }
    }

    // Reads the fields of one record up to its line end (consumed) or the end of the text; end is
    // where the record's text ends. False, with the fault in table, when the record is broken.
    // A record of empty fields only is a blank row, no record (m_anyText stays false).
    bool readRecord(std::vector<std::string>& fields, size_t& end, Table& table) {
        m_anyText = false;
        for (;;) {
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                const int opened = m_line;
                // Without the fields, the field is read into a scratch text kept between fields.
                std::string& field = m_options.keepFields ? fields.emplace_back() : m_scratch;
                field.clear();
                if (!readQuoted(field)) {
                    fail(table, Fault::UnclosedQuote, opened);
                    return false;
                }
                m_anyText = m_anyText || !field.empty();
                if (m_pos == m_text.size()) {
                    end = m_pos;
                    return true;
                }
                const char next = m_text[m_pos];
                if (next == ',') {
                    ++m_pos;
                    continue;
                }
                if (!isLineEnd(next)) {
                    // The quote opened there is the one that does not end where it should.
                    fail(table, Fault::TextAfterQuote, opened);
                    return false;
                }
                end = m_pos;
                skipLineEnd();
                return true;
            }
            const size_t stop = findAny(m_text, m_pos, kPlainStops);
            const size_t fieldEnd = stop == std::string_view::npos ? m_text.size() : stop;
            m_anyText = m_anyText || fieldEnd > m_pos;
            if (m_options.keepFields) {
                fields.emplace_back(m_text.substr(m_pos, fieldEnd - m_pos));
            }
            m_pos = fieldEnd;
            if (m_pos == m_text.size()) {
                end = m_pos;
                return true;
            }
            if (m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            end = m_pos;
            skipLineEnd();
            return true;
        }
    }

    // Reads a quoted field from its opening quote; false when it is never closed.
    bool readQuoted(std::string& field) {
        ++m_pos;
        for (;;) {
            const size_t stop = findAny(m_text, m_pos, kQuotedStops);
            if (stop == std::string_view::npos) {
                return false;
            }
            field.append(m_text.substr(m_pos, stop - m_pos));
            m_pos = stop;
            if (m_text[m_pos] == '"') {
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '"') {
                    field += '"';
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return true;
            }
            if (m_options.lineByLine) {
                return false; // the line ends inside the quotes
            }
            // A line end inside the quotes is part of the field, as it stands.
            const size_t before = m_pos;
            skipLineEnd();
            field.append(m_text.substr(before, m_pos - before));
        }
    }

    std::string_view m_text;
    Options m_options;
    size_t m_pos = 0;
    int m_line = 1;
    bool m_anyText = false; // the record being read holds a field that is not empty
    std::string m_scratch;  // a quoted field read without keeping the fields
};

} // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

Table read(std::string_view text, const Options& options) {
    return Reader(withoutByteOrderMark(text), options).run();
}

std::vector<std::string> fieldsOf(std::string_view text) {
    std::vector<std::string> fields(1);
    bool inQuotes = false;
    bool quotedField = false; // the current field began with a quote
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = fields.back();
        if (inQuotes) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == ',') {
            fields.emplace_back();
            quotedField = false;
        } else if (c == '"' && field.empty() && !quotedField) {
            inQuotes = quotedField = true;
        } else {
            field += c;
        }
    }
    return fields;
}

std::string quoted(std::string_view field) {
    const bool needsQuotes = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                             field.starts_with('\f') || field.starts_with(kByteOrderMark);
    if (!needsQuotes) {
        return std::string(field);
    }
    std::string out = "\"";
    for (char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

std::string joined(std::span<const std::string> fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += quoted(fields[i]);
    }
    return line;
}

} // namespace csvreader
