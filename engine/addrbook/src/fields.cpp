// The fields of the address-book engines' items as the engines check and show them: the
// fax-number characters of a country, the display texts of device values and the cells of
// page-list rows.
#include <algorithm>
#include <cstring>

#include "addrbook.h"
#include "platform/ui/services.h"
#include "tools/text.h"

namespace addrbook {
namespace {

struct ValueName {
    const char* value;
    int stringId;
};

// Device values and their display strings, compared in this order.
constexpr ValueName kDisplayTexts[] = {
    {"ON", 162},      {"OFF", 163},      {"CIFS", 173},      {"FTP", 174},      {"LETTER", 175},
    {"LEGAL13", 204}, {"LEGAL135", 205}, {"LEGAL13.5", 205}, {"LEGAL14", 206},  {"LEGAL", 176},
    {"A4", 177},      {"PDF", 178},      {"TIFF", 179},      {"JPEG", 180},     {"LOW", 181},
    {"MEDIUM", 182},  {"HIGH", 183},     {"100 dpi", 184},   {"150 dpi", 185},  {"200 dpi", 186},
    {"300 dpi", 187}, {"400 dpi", 188},  {"600 dpi", 189},   {"G3", 191},       {"G4", 192},
    {"RAW", 190},     {"Enable", 171},   {"Disable", 172},   {"EUC", 198},      {"Shift-JIS", 199},
    {"UTF-8", 200},   {"UTF-16", 201},   {"None", 197},      {"Implicit", 202}, {"Explicit", 203},
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* faxNumberSymbols(const std::string& country) {
    if (country == "FRE") {
        return "*#+ P";
    }
    if (country == "SUI") {
        return "*#-+ ";
    }
    return "*#-+ P";
}

} // namespace

// ---- Fax-number characters ----------------------------------------------------------------------

std::string faxNumberSymbolList(const std::string& country, const std::string& spaceName) {
    std::string list;
    for (const char* p = faxNumberSymbols(country); *p; ++p) {
        if (!list.empty()) {
            list += ' ';
        }
        list += *p == ' ' ? spaceName : std::string(1, *p);
    }
    return list;
}

bool isFaxNumberChar(const std::string& country, char c) {
    return isDigit(c) || (c != '\0' && std::strchr(faxNumberSymbols(country), c) != nullptr);
}

// ---- Display texts ---------------------------------------------------------------------------

bool changeValueToDisplayText(const engine::Framework& fw, std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const ValueName& name : kDisplayTexts) {
        if (CompareNoCase(name.value, text.c_str())) {
            std::string display = fw.loadString(name.stringId);
            if (display.empty()) {
                return false;
            }
            text = display; // the ANSI code page is UTF-8: no re-encoding needed
            return true;
        }
    }
    return false;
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
    row.cells.resize(std::max<size_t>(list.columns.size(), 3));
    row.cells[0].main.fixedText = number;
    row.cells[0].image = image;
    row.cells[1].main.fixedText = name;
    row.cells[2].main.fixedText = value;
    row.itemStore = itemStore;
    row.itemId = itemStore >= 0 ? number : std::string();
    list.rows.insert(list.rows.begin(), std::move(row));
    list.rowCapacity = std::max(list.rowCapacity, static_cast<int>(list.rows.size()));
    return true;
}

} // namespace addrbook
