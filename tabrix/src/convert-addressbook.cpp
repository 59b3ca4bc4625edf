// The RecordID address books (e-mail and fax) with their numbers written at fixed minimum widths.
#include "catalogue.h"
#include "conversions.h"
#include "csv-text.h"

namespace tabrix {
namespace {

constexpr std::size_t kEntryNumberWidth = 3; // EntryNumber of an entry row
constexpr std::size_t kGroupNumberWidth = 2; // RecordID and EntryNumber of a group row

std::string number(std::string_view digits, std::size_t width) {
    if (!isDecimal(digits)) {
        throw Unreadable{};
    }
    return paddedDecimal(digits, width);
}

} // namespace

Converted convertAddressBook(std::string_view text) {
    // The e-mail and fax headers stand for themselves.
    const std::optional<Layout> layout = sameWording(firstLine(text), kAddressBook, kAddressBook);
    if (!layout) {
        return std::nullopt;
    }
    std::string out(header(*layout));
    out += kCrLf;
    forEachRow(text, [&](std::string_view line) {
        Fields fields(line, kFieldLimit);
        const std::string recordId = fields.next();
        const std::string entryNumber = fields.next();
        if (recordId.starts_with('#')) {
            // An entry: "#" and its number.
            out += quoted(recordId);
            out += ',';
            out += number(entryNumber, kEntryNumberWidth);
        } else {
            out += number(recordId, kGroupNumberWidth);
            out += ',';
            out += number(entryNumber, kGroupNumberWidth);
        }
        out += ',';
        out += fields.rest();
        out += kCrLf;
    });
    return out;
}

} // namespace tabrix
