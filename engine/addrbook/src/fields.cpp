// The fields of the address-book engines' items as the engines check and show them: the
// fax-number characters of a country, the display texts of device values and the cells of
// page-list rows.
#include <algorithm>
#include <cstring>

#include "addrbook.h"
#include "engine/value-names.h"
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
    {"ON", lang::kStringOn},
    {"OFF", lang::kStringOff},
    {"CIFS", lang::kStringWindowsShareCifs},
    {"FTP", lang::kStringFtpServer},
    {"LETTER", lang::kStringLetter},
    {"LEGAL13", lang::kStringLegal13},
    {"LEGAL135", lang::kStringLegal135},
    {"LEGAL13.5", lang::kStringLegal135},
    {"LEGAL14", lang::kStringLegal14},
    {"LEGAL", lang::kStringLegal},
    {"A4", lang::kStringA4},
    {"PDF", lang::kStringPdf},
    {"TIFF", lang::kStringTiff},
    {"JPEG", lang::kStringJpeg},
    {"LOW", lang::kStringLow},
    {"MEDIUM", lang::kStringMedium},
    {"HIGH", lang::kStringHigh},
    {"100 dpi", lang::kStringDpi100},
    {"150 dpi", lang::kStringDpi150},
    {"200 dpi", lang::kStringDpi200},
    {"300 dpi", lang::kStringDpi300},
    {"400 dpi", lang::kStringDpi400},
    {"600 dpi", lang::kStringDpi600},
    {"G3", lang::kStringG3},
    {"G4", lang::kStringG4},
    {"RAW", lang::kStringRaw},
    {"Enable", lang::kStringEnable},
    {"Disable", lang::kStringDisable},
    {"EUC", lang::kStringEuc},
    {"Shift-JIS", lang::kStringShiftJis},
    {"UTF-8", lang::kStringUtf8},
    {"UTF-16", lang::kStringUtf16},
    {"None", lang::kStringNone},
    {"Implicit", lang::kStringImplicit},
    {"Explicit", lang::kStringExplicit},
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

std::optional<std::string> displayTextOf(const engine::Framework& fw, std::string_view text) {
    static const engine::ValueNameIndex<ValueName> index(kDisplayTexts);
    const ValueName* name = index.find(text);
    if (!name) {
        return std::nullopt;
    }
    std::string display = fw.loadString(name->stringId);
    if (display.empty()) {
        return std::nullopt;
    }
    return display; // the ANSI code page is UTF-8: no re-encoding needed
}

bool changeValueToDisplayText(const engine::Framework& fw, std::string& text) {
    std::optional<std::string> display = displayTextOf(fw, text);
    if (!display) {
        return false;
    }
    text = std::move(*display);
    return true;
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
