// The fuzz entry point: the reader's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <string_view>

#include "csvreader/csvreader.h"
#include "testsupport/fuzz-driver.h"

namespace csvreader_fuzz {
namespace {

// Returns the first promise the table breaks, as text, or "" when it keeps them all. The text
// passed in must be the one without its byte-order mark, since that is what the records are cut
// from.
std::string checkTable(std::string_view text, const csvreader::Table& table,
                       const csvreader::Options& options) {
    int last = 0;
    for (const csvreader::Record& record : table.records) {
        // Two records cannot share a line, because reading one consumes its line end. Starting
        // last at 0 also makes the first record's line at least 1.
        if (record.line <= last) {
            return "records out of line order";
        }
        last = record.line;
        // A record's text is a view into the input and not a copy, so its addresses can be
        // compared with the input's own ends.
        if (record.text.data() < text.data() ||
            record.text.data() + record.text.size() > text.data() + text.size()) {
            return "a record's text outside the input";
        }
        // Equality is the failure in both directions: no fields although they were asked for, or
        // fields although they were not.
        if (record.fields.empty() == options.keepFields) {
            return options.keepFields ? "a record without fields" : "fields not asked for";
        }
        for (const std::string& field : record.fields) {
            if (options.lineByLine && field.find_first_of("\r\n") != std::string::npos) {
                return "a record over two lines read line by line";
            }
        }
    }
    if (options.maxRecords > 0 && table.records.size() > options.maxRecords) {
        return "more records than asked for";
    }
    // Line by line, reading goes on after the first fault, so later records may lie beyond
    // faultLine. Otherwise the fault ends the reading and no record can follow it.
    if (!table.ok() && !options.lineByLine && table.faultLine < last) {
        return "a fault before the last record";
    }
    if (table.ok() != (table.fault == csvreader::Fault::None) ||
        (!table.ok() && table.faultLine < 1)) {
        return "a fault without its line";
    }
    return "";
}

// Every record written again, with each kind of line end, reads back field for field.
std::string checkRoundTrip(const csvreader::Table& table) {
    // Line breaks inside a field are written within quotes and stay as they are, so the fields
    // must come back the same whichever end closes the records.
    for (std::string_view end : {"\r\n", "\n", "\r"}) {
        std::string written;
        for (const csvreader::Record& record : table.records) {
            written += csvreader::joined(record.fields);
            written += end;
        }
        const csvreader::Table again = csvreader::read(written);
        if (!again.ok() || again.records.size() != table.records.size()) {
            return "a written table does not read back whole";
        }
        for (size_t i = 0; i < again.records.size(); ++i) {
            if (again.records[i].fields != table.records[i].fields) {
                return "a written record reads back with other fields";
            }
        }
    }
    return "";
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const csvreader::Options kinds[] = {{},
                                        {.keepPageEnds = true},
                                        {.lineByLine = true},
                                        {.maxRecords = 1},
                                        {.keepPageEnds = true, .keepFields = false}};
    for (const csvreader::Options& options : kinds) {
        const csvreader::Table table = csvreader::read(text, options);
        std::string broken = checkTable(csvreader::withoutByteOrderMark(text), table, options);
        // The kind without fields has to stay out: its records would be joined into empty lines,
        // which read back as no records at all.
        if (broken.empty() && !options.keepPageEnds && options.maxRecords == 0) {
            broken = checkRoundTrip(table);
        }
        if (!broken.empty()) {
            return broken;
        }
    }
    return "";
}

} // namespace csvreader_fuzz

SUITE_FUZZ_ENTRY_POINT(csvreader_fuzz::check)
