// The fields of the address-book engines' items as the engines check and show them: the
// fax-number characters of a country and the cells of page-list rows.
#include <algorithm>
#include <cstring>

#include "addrbook.h"

namespace addrbook {
namespace {

// Comparing the raw char keeps this defined for negative values: a UTF-8 byte above 0x7F is simply
// no digit, where std::isdigit would need a cast first.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void zeroBytes(void* to, size_t size) {
    std::memset(to, 0, size);
}

// The match is exact and case-sensitive; any other country, an empty one included, gets the last
// set. FRE leaves out the hyphen, SUI the P.
const char* faxNumberSymbols(const std::string& country) {
    if (country == "FRE") {
        return "*#+ P";
    }
    if (country == "SUI") {
        return "*#-+ ";
    }
    return "*#-+ P";
}

// ---- Fax-number characters ----------------------------------------------------------------------

std::string faxNumberSymbolList(const std::string& country, const std::string& spaceName) {
    std::string list;
    for (const char* p = faxNumberSymbols(country); *p; ++p) {
        if (!list.empty()) {
            list += ' ';
        }
        // A bare space would vanish between the separators, so it is spelled out: FRE with the
        // name "space" gives "* # + space P".
        list += *p == ' ' ? spaceName : std::string(1, *p);
    }
    return list;
}

bool isFaxNumberChar(const std::string& country, char c) {
    return isFaxNumberChar(faxNumberSymbols(country), c);
}

bool isFaxNumberChar(const char* symbols, char c) {
    // strchr also finds the terminating NUL, so '\0' must be ruled out first or it would pass as a
    // symbol.
    return isDigit(c) || (c != '\0' && std::strchr(symbols, c) != nullptr);
}

// ---- Page lists ------------------------------------------------------------------------------

std::string listRowCell(const engine::ControlRow& row, size_t cell) {
    return cell < row.cells.size() ? row.cells[cell].main.fixedText.value_or(std::string())
                                   : std::string();
}

bool addListRowForItem(engine::Control& list, const std::string& number, const std::string& name,
                       const std::string& value, int image, int itemStore) {
    for (const engine::ControlRow& row : list.rows) {
        if (listRowCell(row, 0) == number) {
            return false;
        }
    }
    engine::ControlRow row;
    // At least three cells, whatever the column count, because cells 0 to 2 are written below.
    row.cells.resize(std::max<size_t>(list.columns.size(), 3));
    row.cells[0].main.fixedText = number;
    row.cells[0].image = image;
    row.cells[1].main.fixedText = name;
    row.cells[2].main.fixedText = value;
    row.itemStore = itemStore;
    // Only a row backed by a store (itemStore 0 or higher) carries an item id.
    row.itemId = itemStore >= 0 ? number : std::string();
    list.rows.insert(list.rows.begin(), std::move(row));
    list.rowCapacity = std::max(list.rowCapacity, static_cast<int>(list.rows.size()));
    return true;
}

} // namespace addrbook
