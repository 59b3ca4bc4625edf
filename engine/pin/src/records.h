// The PIN engine's record of one job account, and the table of the account's functions: their
// names in the suite's CSV files, in the device's list and in the settings files, their list
// column titles and their controls on the entry page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/records.h"
#include "lang/ids.h"

namespace pin {

// Function indexes: 0 the PIN number, 1 to 6 the device functions.
inline constexpr int kFunctionNumber = 0;
inline constexpr int kFunctionPrint = 1;
inline constexpr int kFunctionColor = 2;
inline constexpr int kFunctionCount = 7;

inline constexpr size_t kValueSize = 128;     // a function value, its terminator included
inline constexpr size_t kNumberSize = 16;     // "#" and the number, its terminator included
inline constexpr size_t kValueListSize = 512; // a value list, its terminator included

// One PIN entry of a store. The first fields are the framework's item header (marks, kind 1 and
// the number "#nnn"); the records of a store lie back to back.
struct PIN_ITEM {
    engine::ItemHeader header;
    int32_t orderIdMark; // the device listed the number with "ORDER_ID"
    char print[kValueSize];
    char color[kValueSize];
    char scanToEmail[kValueSize];
    char scanToServer[kValueSize];
    char fax[kValueSize];
    char scanToUsbMemory[kValueSize];
};
static_assert(sizeof(PIN_ITEM) == 32 + 4 + 6 * kValueSize, "PIN_ITEM layout");
static_assert(offsetof(PIN_ITEM, orderIdMark) == 32, "PIN_ITEM layout");
static_assert(offsetof(PIN_ITEM, scanToUsbMemory) == offsetof(PIN_ITEM, print) + 5 * kValueSize,
              "the six values lie back to back in function order");

// The value fields of functions 1 to 6, in function order.
inline constexpr char (PIN_ITEM::*kFunctionValues[6])[kValueSize] = {
    &PIN_ITEM::print,        &PIN_ITEM::color, &PIN_ITEM::scanToEmail,
    &PIN_ITEM::scanToServer, &PIN_ITEM::fax,   &PIN_ITEM::scanToUsbMemory,
};

// The value of function k (1 to 6) of a record: its own field, never an index past print's
// array (nullptr for any other k).
inline char* functionValue(PIN_ITEM& item, int k) {
    return k >= 1 && k <= 6 ? item.*kFunctionValues[k - 1] : nullptr;
}
inline const char* functionValue(const PIN_ITEM& item, int k) {
    return k >= 1 && k <= 6 ? item.*kFunctionValues[k - 1] : nullptr;
}

// A zero-terminated text of a fixed field.
std::string fieldText(const char* field, size_t size);
inline std::string_view fieldView(const char* field, size_t size) {
    return std::string_view(field, ::strnlen(field, size));
}
// Copies text into a fixed field (zero-filled); false, with the field empty, when it does not fit.
bool setField(char* field, size_t size, std::string_view text);

// Whether text is a number of one or more ASCII digits.
inline bool isDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

// A PIN number as the stores hold it ("#" and the number), and as the user and the CSV files see
// it (without the "#"); either form is accepted.
inline std::string withHash(const std::string& number) {
    return !number.empty() && number[0] == '#' ? number : "#" + number;
}
inline std::string withoutHash(const std::string& number) {
    return !number.empty() && number[0] == '#' ? number.substr(1) : number;
}

// A record's number as the user sees it (without its "#"), and the value of function k (1 to 6).
inline std::string_view numberView(const PIN_ITEM& item) {
    std::string_view number = fieldView(item.header.id, sizeof item.header.id);
    return number.starts_with('#') ? number.substr(1) : number;
}
inline std::string_view valueView(const PIN_ITEM& item, int k) {
    return fieldView(functionValue(item, k), kValueSize);
}

// What the engine knows about each function index.
struct PinFunction {
    const char* csvName;    // column name of the suite's PIN CSV files
    const char* deviceName; // attribute name of the device's list (0: any name beginning "ID")
    const char* columnKey;  // key of Corvane.ini [Display_Item_Info_Pin]
    const char* defKey;     // key of the limits file's [Pin_Def] (none for the number)
    int titleId;            // list column title (string id)
    int controlId;          // entry-page control (the number edit, or the value's combo)
    int labelId;            // entry-page label (-1 for the number)
};

inline constexpr std::array<PinFunction, kFunctionCount> kFunctions = {{
    {"PIN Number", "ID", "ID", nullptr, lang::kStringPinNumber, lang::kControlNumberEdit, -1},
    {"Print(Copy)", "PRINT", "Print", "Print", lang::kStringPrintCopy, lang::kControlPrintCombo,
     lang::kControlPrintLabel},
    {"Color Printing", "COLOR", "Color", "ColorPrint", lang::kStringColourPrinting,
     lang::kControlColourCombo, lang::kControlColourLabel},
    // The limits file names one list for the four scan and fax functions.
    {"Scan To Email", "SCANTOEMAIL", "ScanToEmail", "ScanToEMail", lang::kStringScanEmail,
     lang::kControlScanEmailCombo, lang::kControlScanEmailLabel},
    {"Scan To Network PC", "SCANTOSERVER", "ScanToServer", "ScanToEMail",
     lang::kStringScanNetworkPc, lang::kControlScanPcCombo, lang::kControlScanPcLabel},
    {"Fax Setting", "FAX", "Fax", "ScanToEMail", lang::kStringFax, lang::kControlFaxCombo,
     lang::kControlFaxLabel},
    {"Scan To USB Memory", "SCANTOUSBMEMORY", "ScanToUSBMemory", "ScanToEMail",
     lang::kStringScanUsbMemory, lang::kControlScanUsbCombo, lang::kControlScanUsbLabel},
}};

// The device's own job-account numbers, accepted whatever the device range.
inline constexpr const char* kReservedNumbers = "0/1879048192/";
// The cell of the device list that marks a reserved number.
inline constexpr const char* kOrderIdCell = "ORDER_ID";
// The value words of the functions.
inline constexpr const char* kEnable = "Enable";
inline constexpr const char* kDisable = "Disable";

} // namespace pin
