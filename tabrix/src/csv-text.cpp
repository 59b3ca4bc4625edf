// Lines and fields of the conversions' CSV texts.
#include "csv-text.h"

#include <algorithm>
#include <vector>

#include "tools/csv.h"
#include "tools/text.h"

namespace tabrix {

// The whole text is parsed here, so bad quoting anywhere throws before a row is handed out. Page
// ends are kept because forEachRowOrFormFeed looks for them.
Lines::Lines(std::string_view text)
    : m_table(csvreader::read(text, {.keepPageEnds = true, .keepFields = false})) {
    if (!m_table.ok()) {
        throw Unreadable{};
    }
}

bool Lines::next(std::string_view& line) {
    if (m_next >= m_table.records.size()) {
        return false;
    }
    line = m_table.records[m_next++].text;
    return true;
}

std::string firstLine(std::string_view text) {
    const csvreader::Table table = csvreader::read(text, {.keepPageEnds = true, .maxRecords = 1});
    if (!table.ok()) {
        throw Unreadable{};
    }
    return table.records.empty() ? std::string() : csvreader::joined(table.records[0].fields);
}

std::string Fields::next() {
    if (!more()) {
        return {};
    }
    std::string field;
    const std::string_view from = m_line.substr(m_pos);
    if (from.empty() || from[0] != '"') {
        const std::size_t comma = from.find(',');
        field.assign(from.substr(0, comma));
        // After "a," the position equals the line's length, not kNone, so one more call yields the
        // final empty field.
        m_pos = comma == std::string_view::npos ? kNone : m_pos + comma + 1;
    } else {
        std::size_t i = 1;
        // For "a""b",c the first pass takes a, sees the doubled quote, adds one and resumes at b;
        // the second finds the closing quote at 5 and moves the position on by 7, to c.
        for (;;) {
            const std::size_t quote = from.find('"', i);
            if (quote == std::string_view::npos) {
                throw Unreadable{};
            }
            field.append(from.substr(i, quote - i));
            if (quote + 1 < from.size() && from[quote + 1] == '"') {
                field += '"';
                i = quote + 2;
                continue;
            }
            if (quote + 1 == from.size()) {
                m_pos = kNone;
            } else if (from[quote + 1] == ',') {
                m_pos += quote + 2;
            } else {
                throw Unreadable{};
            }
            break;
        }
    }
    // Measured after unquoting: outer quotes do not count and a doubled quote counts once.
    if (field.size() > m_limit) {
        throw Unreadable{};
    }
    return field;
}

std::string quoted(std::string_view text) {
    // Room for every character doubled, two quotes and the terminator.
    std::vector<char> out(text.size() * 2 + 3);
    // A view need not end in a terminator, so a copy supplies the C string.
    const std::string field(text);
    if (!MakeCSVOneItem(field.c_str(), out.data(), static_cast<DWORD>(out.size()))) {
        throw Unreadable{};
    }
    return std::string(out.data());
}

std::vector<std::string> readFields(Fields& fields, std::size_t count) {
    std::vector<std::string> values;
    values.reserve(count);
    // The result has count entries even for a short row, which lets convertProfile25To21 index it
    // by column position.
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(fields.next());
    }
    return values;
}

void appendFields(std::string& out, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += quoted(values[i]);
    }
}

void appendExtendedLine(std::string& out, std::string_view line, std::string_view values) {
    out += line;
    // With "OFF,OFF", both "1,a" and "1,a," become "1,a,OFF,OFF".
    if (!line.ends_with(',')) {
        out += ',';
    }
    out += values;
    out += kCrLf;
}

bool isDecimal(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string paddedDecimal(std::string_view digits, std::size_t width) {
    // For "000" the search finds nothing; the minimum turns that into 3, where substr gives an
    // empty text instead of throwing, and padding to 2 makes "00".
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    std::string value(digits.substr(first));
    // Longer numbers are never cut, and working on text avoids integer overflow.
    if (value.size() < width) {
        value.insert(0, width - value.size(), '0');
    }
    return value;
}

std::string upperCase(std::string_view text) {
    std::string upper(text);
    MakeUpper(upper.data(), static_cast<int>(upper.size()));
    return upper;
}

} // namespace tabrix
