// The fuzz entry point: the list reader's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <algorithm>

#include "list-fuzz.h"
#include "pin-engine.h"
#include "testsupport/fuzz-driver.h"

namespace pin_fuzz {
namespace {

using engine::kStoreImport;
using engine::kStoreWorking;
using enginetest::FuzzRow;

// The managed device of a file import: its range, its size and the functions it supports.
constexpr const char* kManagedList =
    "ID=0-99999999(100),PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX,SCANTOUSBMEMORY\r\n";

using Parser = enginetest::FuzzHost<pin::PinEngine>;

Parser& parser() {
    static Parser p("Arvel MFP 4200,127.0.0.9,MainProc_Durnell.dll");
    return p;
}

int g_entries = 0;

std::string checkStore(Parser& p, int store) {
    auto number = [&](int i) {
        const pin::PIN_ITEM* item = p.engine.item(p.fw, store, i);
        return pin::fieldText(item->header.id, sizeof item->header.id);
    };
    return enginetest::checkStoredItems(p.fw, store, number, [&](int i) {
        return number(i).starts_with('#') &&
               p.engine.validatePinItem(p.fw, *p.engine.item(p.fw, store, i));
    });
}

// The fields of a record in a row: the number ("#" and the digits), the ORDER_ID mark ("1" or
// "0"), then the value of each function.
constexpr size_t kMarkField = 1;

int functionOfTitle(const std::string& title) {
    if (enginetest::beginsNoCase(title, "ID")) {
        return pin::kFunctionNumber;
    }
    for (int k = 0; k < pin::kFunctionCount; ++k) {
        if (title == pin::kFunctions[static_cast<size_t>(k)].csvName ||
            (k > 0 && title == pin::kFunctions[static_cast<size_t>(k)].deviceName)) {
            return k;
        }
    }
    return -1;
}

std::vector<int> columnsOf(const csvreader::Fields& header) {
    std::vector<int> columns;
    for (const std::string& title : header) {
        columns.push_back(functionOfTitle(title));
    }
    return columns;
}

// A record as its line gives it, the fields read by the line's header.
enginetest::FuzzLine expectedLine(const csvreader::Fields& fields, const std::vector<int>& columns,
                                  bool file) {
    FuzzRow row(1 + pin::kFunctionCount);
    row[kMarkField] = "0";
    size_t position = 0;
    for (const std::string& cell : fields) {
        if (cell == pin::kOrderIdCell) {
            row[kMarkField] = "1";
            continue;
        }
        const int function = position < columns.size() ? columns[position] : -1;
        ++position;
        if (function < 0) {
            continue;
        }
        if (function == pin::kFunctionNumber) {
            row[0] = file ? "#" + cell : cell;
        } else {
            row[1 + static_cast<size_t>(function)] = cell;
        }
    }
    return {row[0], row};
}

// What the store holds of a record, in the same terms.
FuzzRow storedRow(const pin::PIN_ITEM& item) {
    FuzzRow row = {pin::fieldText(item.header.id, sizeof item.header.id),
                   item.orderIdMark ? "1" : "0"};
    for (int k = 1; k < pin::kFunctionCount; ++k) {
        row.push_back(pin::fieldText(pin::functionValue(item, k), pin::kValueSize));
    }
    return row;
}

std::vector<FuzzRow> storeRows(Parser& p, int store) {
    std::vector<FuzzRow> rows;
    for (int i = 0; i < p.fw.itemStores().store(store).count; ++i) {
        rows.push_back(storedRow(*p.engine.item(p.fw, store, i)));
    }
    return rows;
}

bool recordLine(const std::string& head) {
    return !head.empty() && (head[0] == '#' || head[0] == 'G' || head[0] == 'g');
}

// A list as a device sends it: one header line, which names the number column once (a second
// header would change the functions under the entries read before it, a second number column
// the number of each entry), and record lines.
bool wellFormed(const std::string& text) {
    int headers = 0;
    for (const csvreader::Record& line : csvreader::read(text, {.lineByLine = true}).records) {
        if (recordLine(line.fields.front())) {
            continue;
        }
        const std::vector<int> columns = columnsOf(line.fields);
        if (++headers > 1 || std::count(columns.begin(), columns.end(), 0) > 1) {
            return false;
        }
    }
    return true;
}

// The device's list: every entry stored is one of its lines, field for field; a list read whole
// stored the first line of every number.
std::string checkDeviceList(Parser& p, const std::string& text, bool whole) {
    const csvreader::Table table = csvreader::read(text, {.lineByLine = true});
    std::vector<int> columns;
    std::vector<enginetest::FuzzLine> lines;
    for (const csvreader::Record& line : table.records) {
        if (!recordLine(line.fields.front())) {
            columns = columnsOf(line.fields);
        } else {
            lines.push_back(expectedLine(line.fields, columns, false));
        }
    }
    const std::string broken =
        enginetest::checkLineRows(lines, storeRows(p, kStoreWorking), 0, whole && table.ok());
    return broken.empty() ? "" : "device list: " + broken;
}

// The working store exported and imported again: the import store holds every entry of the
// file, with its number and the values of the functions the device supports.
std::string checkExportImport(Parser& p) {
    // A list holding more entries than its range line says the device stores is refused by an
    // import, which keeps to that count.
    const std::vector<FuzzRow> working = storeRows(p, kStoreWorking);
    if (working.empty() ||
        static_cast<int>(working.size()) > p.fw.itemStores().store(kStoreWorking).itemCapacity) {
        return "";
    }
    const int longest = p.fw.itemStores().store(kStoreWorking).limits[0];
    for (const FuzzRow& row : working) {
        // A file keeps to the model's longest number, which a device's range may pass.
        if (longest > 0 && static_cast<int>(row[0].size()) - 1 > longest &&
            !pin::isReservedPinNumber(row[0].substr(1))) {
            return "";
        }
    }
    p.ui.clear();
    p.engine.exportPinCsv(p.fw, p.file.path());
    const bool leftOut = !p.ui.messageBoxes().empty(); // entries named to the user as left out
    if (!p.engine.importPinCsv(p.fw, p.file.path())) {
        return "an exported list that its own import refuses: " + enginetest::lastMessage(p.ui);
    }
    const std::vector<FuzzRow> imported = storeRows(p, kStoreImport);
    if (imported.size() != working.size() && !leftOut) {
        return "an exported list that imports with another count of entries";
    }
    for (const FuzzRow& i : imported) {
        const int at = p.fw.itemStores().findItemById(kStoreWorking, i[0]);
        if (at < 0) {
            return "an import of an export holds an entry the list does not";
        }
        for (int k = 1; k < pin::kFunctionCount; ++k) {
            const size_t f = 1 + static_cast<size_t>(k);
            if (p.engine.isFunctionSupported(k) && i[f] != working[static_cast<size_t>(at)][f]) {
                return "an exported entry imports with another value (" + i[0] + ")";
            }
        }
    }
    return "";
}

// The bytes as a CSV file: a file taken stored every row with its number and fields.
std::string checkFile(Parser& p, const std::string& text) {
    p.engine.initPinStores(p.fw);
    p.engine.loadItemLimits(p.fw, kStoreWorking);
    p.engine.parsePinList(p.fw, kManagedList, kStoreWorking);
    bool taken = false;
    if (std::string broken = enginetest::importChecked(
            p.fw, p.ui, p.file.path(), text, [&] { return storeRows(p, kStoreWorking); },
            [&] { return p.engine.importPinCsv(p.fw, p.file.path()); }, &taken);
        !broken.empty() || !taken) {
        return broken;
    }
    const csvreader::Table table = csvreader::read(text);
    if (!table.ok() || table.records.empty()) {
        return "file: a file taken that does not read as CSV";
    }
    const std::vector<int> columns = columnsOf(table.records.front().fields);
    std::vector<enginetest::FuzzLine> rows;
    for (size_t n = 1; n < table.records.size(); ++n) {
        rows.push_back(expectedLine(table.records[n].fields, columns, true));
    }
    // A file holds each number once: every row is its number's first.
    const std::string broken = enginetest::checkLineRows(rows, storeRows(p, kStoreImport), 0, true);
    return broken.empty() ? "" : "file: " + broken;
}

} // namespace

std::unique_ptr<testsupport::TempSuite> makeSuite() {
    return enginetest::listEngineSuite();
}

int entriesOfLastDeviceList() {
    return g_entries;
}

std::string check(const uint8_t* data, size_t size) {
    Parser& p = parser();
    const std::string text(reinterpret_cast<const char*>(data), size);

    p.engine.initPinStores(p.fw);
    p.engine.loadItemLimits(p.fw, kStoreWorking);
    const bool whole = p.engine.parsePinList(p.fw, text, kStoreWorking);
    // Each entry of a list as a device sends it is stored valid.
    if (std::string broken = wellFormed(text) ? checkStore(p, kStoreWorking) : std::string();
        !broken.empty()) {
        return "device list: " + broken;
    }
    if (std::string broken = checkDeviceList(p, text, whole); !broken.empty()) {
        return broken;
    }
    g_entries = p.fw.itemStores().store(kStoreWorking).count;
    // A list the device sent whole, as a device sends it, is what a user exports and takes in
    // again (a list with a line that is neither an entry nor a header with the number column is
    // refused, and the engine then refuses imports until the next read).
    if (std::string broken = whole && wellFormed(text) ? checkExportImport(p) : std::string();
        !broken.empty()) {
        return broken;
    }
    if (std::string broken = checkStore(p, kStoreImport); !broken.empty()) {
        return "export: " + broken;
    }

    if (std::string broken = checkFile(p, text); !broken.empty()) {
        return broken;
    }
    if (std::string broken = checkStore(p, kStoreImport); !broken.empty()) {
        return "file: " + broken;
    }
    return "";
}

} // namespace pin_fuzz

SUITE_FUZZ_ENTRY_POINT_IN_SUITE(pin_fuzz::check, pin_fuzz::makeSuite)
