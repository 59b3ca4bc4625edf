// PIN lists as text: the device's list (Devora_GetPinItem) and the suite's PIN CSV files, read by
// one parser; the CSV export and import, and the reading of another device's list. Files and
// other devices' lists pass the model conversion (Tabrix) before they are parsed.
#include <algorithm>
#include <cstring>
#include <utility>

#include "lang/ids.h"
#include "pin-engine.h"
#include "platform/os/codepage.h"
#include "platform/ui/services.h"
#include "tools/csv.h"
#include "tools/ini.h"
#include "tools/text.h"

namespace pin {
namespace {

// The longest exported line, its end not counted.
constexpr size_t kExportLineMax = 1023;
// Column-map entries: one per field position of a header line.
constexpr size_t kColumnMapSize = 64;

using Fault = engine::CsvFiles::ListFault;

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && CompareNoCaseN(text.c_str(), prefix, static_cast<int>(n));
}

// The function index a column name stands for; -1 for a name the parser does not know.
int functionOfName(const std::string& name) {
    if (startsWithNoCase(name, "ID") || name == kFunctions[0].csvName) {
        return kFunctionNumber;
    }
    for (int k = 1; k < kFunctionCount; ++k) {
        if (name == kFunctions[k].csvName || name == kFunctions[k].deviceName) {
            return k;
        }
    }
    return -1;
}

// One CSV field quoted as the suite quotes fields; nothing when it cannot be.
std::optional<std::string> quoted(const std::string& value) {
    std::vector<char> out(value.size() * 2 + 3);
    if (!MakeCSVOneItem(value.c_str(), out.data(), static_cast<DWORD>(out.size()))) {
        return std::nullopt;
    }
    return std::string(out.data());
}

// Copies a value into a record's field of kValueSize bytes: a field still zero-filled (a record
// just cleared) takes the text without a second fill. false, with the field empty, when the text
// does not fit.
bool putValue(char* field, std::string_view text, bool used) {
    if (used || text.size() >= kValueSize) {
        return setField(field, kValueSize, text);
    }
    std::memcpy(field, text.data(), text.size());
    return true;
}

bool japanese(const Framework& fw) {
    return fw.settings().countryCode() == "JPN";
}

} // namespace

// ---- The parser ---------------------------------------------------------------------------------

bool PinEngine::parsePinList(Framework& fw, const std::string& text, int store) {
    const csvreader::Table table = csvreader::read(text, {.lineByLine = true});
    Fault fault;
    return parsePinRecords(fw, table.records, store, false, &fault) && table.ok();
}

bool PinEngine::parsePinRecords(Framework& fw, const std::vector<csvreader::Record>& records,
                                int store, bool file, engine::CsvFiles::ListFault* fault) {
    *fault = {};
    if (store != engine::kStoreWorking && store != engine::kStoreImport &&
        store != engine::kStoreVerify) {
        return false;
    }
    // A read of the managed device also sets the device copy's range and the supported functions.
    const bool managed = store == engine::kStoreWorking;
    std::array<int, kColumnMapSize> columns;
    columns.fill(-1);
    auto failed = [&](Fault why) {
        if (fault->reasonId == 0) {
            *fault = std::move(why);
        }
    };
    // The rules of the records, taken again after a line that changes them (a range line, a
    // header line of the managed device).
    std::optional<PinRules> rules;
    PIN_ITEM rec; // each record line's, filled by recordOfLine
    for (size_t n = 0; n < records.size(); ++n) {
        const csvreader::Record& line = records[n];
        const std::string& first = line.fields.front();
        if (startsWithNoCase(first, "ID")) {
            readRangeLine(fw, first, store);
            rules.reset();
        }
        // A record line's number field begins with "#" (or "G"); a file's rows after its header
        // carry their numbers without it.
        const bool record =
            file ? n > 0
                 : !first.empty() && (first[0] == '#' || first[0] == 'G' || first[0] == 'g');
        if (record) {
            if (!rules) {
                rules = pinRules(fw);
            }
            std::optional<Fault> why = recordOfLine(fw, *rules, line, columns, file, &rec);
            if (!why && file) {
                const std::string number = fieldText(rec.header.id, sizeof rec.header.id);
                if (findPinItem(fw, store, number) >= 0) {
                    why = Fault{line.line, engine::kFaultTwice, {withoutHash(number)}};
                }
            }
            // A file's record was looked for just now: it is added without a second look.
            if (!why &&
                !(file ? fw.itemStores().addItem(rec.header, store) : addPinItem(fw, rec, store))) {
                why = Fault{line.line,
                            engine::kFaultTooMany,
                            {std::to_string(fw.itemStores().store(store).capacity)}};
            }
            if (why) {
                // A device's list counts the rows it did not take, by their reason.
                if (!file) {
                    fw.itemStores().noteUnreadRow(store, engine::unreadReasonOf(why->reasonId));
                }
                failed(std::move(*why));
            }
            continue;
        }
        // A header line names the columns of the lines after it.
        columns.fill(-1);
        rules.reset();
        if (managed) {
            m_supported.fill(false);
        }
        for (size_t position = 0; position < line.fields.size() && position < kColumnMapSize;
             ++position) {
            const int function = functionOfName(line.fields[position]);
            columns[position] = function;
            if (managed && function == kFunctionNumber) {
                m_supported[0] = true;
            } else if (managed && function > 0 &&
                       !fw.itemStores()
                            .store(engine::kStoreWorking)
                            .defLists[static_cast<size_t>(function)]
                            .empty()) {
                m_supported[static_cast<size_t>(function)] = true;
            }
        }
        if (!m_supported[0]) {
            failed({line.line, engine::kFaultHeader, {}});
            return false;
        }
    }
    return fault->reasonId == 0;
}

void PinEngine::readRangeLine(Framework& fw, const std::string& field, int store) const {
    // The range: "ID=" min "-" max "(" count ")".
    const size_t equals = field.find('=', 2);
    const size_t dash = equals == std::string::npos ? equals : field.find('-', equals + 1);
    const size_t open = dash == std::string::npos ? dash : field.find('(', dash + 1);
    const size_t close = open == std::string::npos ? open : field.find(')', open + 1);
    if (close == std::string::npos) {
        return;
    }
    const std::string low = field.substr(equals + 1, dash - equals - 1);
    const std::string high = field.substr(dash + 1, open - dash - 1);
    const std::string count = field.substr(open + 1, close - open - 1);
    if (low.size() >= kNumberSize || high.size() >= kNumberSize) {
        return; // a range the store cannot hold
    }
    const int most = std::clamp(ChangeAsciiToBin(count.c_str(), static_cast<int>(count.size())), 0,
                                fw.itemStores().store(store).capacity);
    std::vector<int> targets = {store};
    if (store == engine::kStoreWorking) {
        targets.push_back(engine::kStoreDevice);
    }
    for (int target : targets) {
        engine::ItemStore& s = fw.itemStores().store(target);
        s.itemMinId = low;
        s.itemMaxId = high;
        s.itemCapacity = most;
        s.defLists[0] = low + "-" + high;
    }
}

std::optional<engine::CsvFiles::ListFault>
PinEngine::recordOfLine(Framework& fw, PinRules& rules, const csvreader::Record& line,
                        const std::array<int, 64>& columns, bool file, PIN_ITEM* out) const {
    PIN_ITEM& rec = *out;
    rec = PIN_ITEM{};
    rec.header.kind = engine::kItemKindEntry;
    // The value fields written so far: a field written once is zero-filled again before the next
    // text goes in (a function named by two columns keeps the last one's text, nothing after it).
    std::array<bool, kFunctionCount> written = {};
    // By function, the kept file cell whose text its field holds: checked against the function's
    // list once for the whole file.
    std::array<const PinRules::Cell*, kFunctionCount> fieldCells = {};
    size_t position = 0;
    for (const std::string& cell : line.fields) {
        if (std::string_view(cell) == std::string_view(kOrderIdCell)) {
            rec.orderIdMark = 1;
            continue;
        }
        const int function = position < kColumnMapSize ? columns[position] : -1;
        ++position;
        if (function < 0) {
            continue;
        }
        // A refusal names the field by its column title.
        auto title = [&] {
            return fw.languageModules().string(kFunctions[static_cast<size_t>(function)].titleId);
        };
        // A byte the device record cannot carry is refused, never cut at. A file's number of
        // digits only is carried and is the same text in every code page the files come in.
        const bool digits = file && function == kFunctionNumber && isDigits(cell);
        const PinRules::Cell* checked =
            file && !digits ? &rules.fileCell(function, cell, fw.csv()) : nullptr;
        if (!digits && !(checked ? checked->carried : engine::CsvFiles::recordCarries(cell))) {
            return Fault{line.line, engine::kFaultCharacter, {title()}};
        }
        if (checked && !checked->text) {
            return Fault{line.line, engine::kFaultEncoding, {title()}};
        }
        const std::string& field = checked ? *checked->text : cell;
        if (function == kFunctionNumber) {
            // The number: digits, no longer than the model's limit (the device's own accounts
            // excepted). A leading zero is part of the number as the device keeps it ("#0617" is
            // not "#617"), and the export writes it so: a file row keeps it, as a read of the
            // device does. Only a new number typed on the entry page may not begin with one.
            const std::string_view number =
                !file && field.starts_with('#') ? std::string_view(field).substr(1) : field;
            const int longest = rules.longest;
            const bool reserved = isReservedPinNumber(number);
            if (file && !reserved && longest > 0 && static_cast<int>(number.size()) > longest) {
                return Fault{line.line, engine::kFaultTooLong, {title(), std::to_string(longest)}};
            }
            if (file && !reserved && !digits &&
                (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)) {
                return Fault{line.line, engine::kFaultInvalid, {title()}};
            }
            // A file's number gets its "#" in front.
            const bool fits = file
                                  ? field.size() + 1 < sizeof rec.header.id &&
                                        setField(rec.header.id + 1, sizeof rec.header.id - 1, field)
                                  : setField(rec.header.id, sizeof rec.header.id, field);
            if (file && fits) {
                rec.header.id[0] = '#';
            }
            if (!fits) {
                return Fault{line.line,
                             engine::kFaultRecordField,
                             {title(), std::to_string(sizeof rec.header.id - (file ? 2 : 1))}};
            }
        } else if (!putValue(functionValue(rec, function), field,
                             std::exchange(written[static_cast<size_t>(function)], true))) {
            return Fault{
                line.line, engine::kFaultRecordField, {title(), std::to_string(kValueSize - 1)}};
        } else {
            fieldCells[static_cast<size_t>(function)] =
                checked && checked->kept ? checked : nullptr;
        }
    }
    int invalidFunction = -1;
    if (!validatePinItem(rules, rec, &invalidFunction, &fieldCells)) {
        if (invalidFunction <= kFunctionNumber) {
            return Fault{line.line,
                         engine::kFaultOutOfRange,
                         {withoutHash(fieldText(rec.header.id, sizeof rec.header.id))}};
        }
        return Fault{line.line,
                     engine::kFaultInvalid,
                     {fw.languageModules().string(
                         kFunctions[static_cast<size_t>(invalidFunction)].titleId)}};
    }
    return std::nullopt;
}

// ---- Export -------------------------------------------------------------------------------------

void PinEngine::exportPinCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::string header = kFunctions[0].csvName;
    for (int k = 1; k < kFunctionCount; ++k) {
        if (isFunctionSupported(k)) {
            header += std::string(",") + kFunctions[k].csvName;
        }
    }
    header += "\r\n";

    // The entries go out by number: the working store is sorted for the export and put back.
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const engine::ItemStore kept = working;
    working.sortFlag[0] = false;
    sortPinList(fw, kFunctionNumber);
    std::string text = header;
    std::string left; // the entries whose line cannot be written
    for (int i = 0; i < working.count; ++i) {
        const PIN_ITEM* it = item(fw, engine::kStoreWorking, i);
        if (it->header.deleted) {
            continue;
        }
        const std::string number = getPinFieldText(fw, engine::kStoreWorking, i, 0, nullptr);
        std::vector<std::string> values = {number};
        for (int k = 1; k < kFunctionCount; ++k) {
            if (isFunctionSupported(k)) {
                values.push_back(fieldText(functionValue(*it, k), kValueSize));
            }
        }
        std::string line;
        bool fits = true;
        for (const std::string& value : values) {
            auto field = quoted(value);
            fits = fits && field.has_value();
            line += field.value_or(std::string()) + ",";
        }
        if (fits && japanese(fw)) {
            auto ansi = platform::os::convertCodePage(line, platform::os::kCodePageUtf8,
                                                      platform::os::kCodePageJapanese);
            fits = ansi.has_value();
            line = ansi.value_or(std::string());
        }
        if (!fits || line.size() > kExportLineMax) {
            left += (left.empty() ? "" : ", ") + number; // named to the user below
            continue;
        }
        text += line + "\r\n";
    }
    working = kept;
    if (!fw.csv().writeExportFile(path, text)) {
        fw.showWarning(
            lang::kStringWarning,
            lang::kStringPinFileCannotBeWritten); // the user is told that no file was written
    } else if (!left.empty()) {
        fw.messageBoxText(
            lang::kStringWarning,
            engine::Settings::formatText(
                fw.languageModules().string(lang::kStringPinEntriesLeftOutOfFile), left),
            platform::ui::kMbOk | platform::ui::kMbIconWarning);
    }
}

// ---- Import -------------------------------------------------------------------------------------

bool PinEngine::importPinCsv(Framework& fw, const std::string& path) {
    initImportStore(fw);
    Fault fault;
    if (!importFile(fw, path, &fault)) {
        // Nothing is half imported: the import store keeps no entry of a refused file.
        initImportStore(fw);
        fw.commands().showListFault(fault);
        return false;
    }
    return true;
}

bool PinEngine::importFile(Framework& fw, const std::string& path,
                           engine::CsvFiles::ListFault* fault) {
    std::optional<engine::CsvFiles::ListFile> file =
        fw.csv().readListFile(path, lang::kStringFileCannotBeImported, fault);
    if (!file) {
        return false;
    }
    const std::vector<csvreader::Record>& records = file->table.records;
    if (records.empty() ||
        csvreader::joined(records[0].fields).find(kFunctions[0].csvName) == std::string::npos) {
        *fault = {records.empty() ? 0 : records[0].line,
                  records.empty() ? lang::kStringFileCannotBeImported : engine::kFaultHeader,
                  {}};
        return false;
    }
    const int maximum = std::max(fw.itemStores().store(engine::kStoreWorking).itemCapacity, 0);
    if (static_cast<int>(records.size()) - 1 > maximum) {
        *fault = {records[static_cast<size_t>(maximum) + 1].line,
                  engine::kFaultTooMany,
                  {std::to_string(maximum)}};
        return false;
    }
    // The import store is filled in one merge: each row's number looked up in its index.
    const engine::StoreMerge merge(fw, engine::kStoreImport);
    return parsePinRecords(fw, records, engine::kStoreImport, true, fault);
}

bool PinEngine::isOwnListLayout(std::string_view firstLine) const {
    // The columns this device has, by the names of the device list or of the suite's CSV files:
    // a text in them needs no conversion (the converter would take it for another model's).
    auto rows = engine::CsvFiles::parseCsvText(std::string(firstLine), nullptr);
    if (!rows || rows->size() != 1 || rows->front().empty()) {
        return false;
    }
    std::array<bool, kFunctionCount> named = {};
    for (size_t position = 0; position < rows->front().size(); ++position) {
        const int function = functionOfName(rows->front()[position]);
        if (function < 0 || named[static_cast<size_t>(function)] ||
            (position == 0) != (function == kFunctionNumber)) {
            return false;
        }
        named[static_cast<size_t>(function)] = true;
    }
    for (int k = 1; k < kFunctionCount; ++k) {
        if (named[static_cast<size_t>(k)] != isFunctionSupported(k)) {
            return false;
        }
    }
    return true;
}

bool PinEngine::otherDeviceListFits(Framework& fw, int groups, int entries, int others) {
    // Every data line of another device's list is one entry of this device's.
    return groups + entries + others <= fw.itemStores().store(engine::kStoreWorking).itemCapacity;
}

void PinEngine::exportCsv(Framework& fw, const std::string& path) {
    exportPinCsv(fw, path);
}

bool PinEngine::importCsv(Framework& fw, const std::string& path) {
    resetImportListSort(fw);
    return importPinCsv(fw, path);
}

void PinEngine::resetImportListSort(Framework& fw) const {
    // The import page's list is built anew for every import: its columns start unsorted.
    if (engine::Control* list =
            fw.pageTables().findPageControl(kImportPage, lang::kControlImportList)) {
        for (engine::ControlColumn& column : list->columns) {
            column.sortDescending = false;
        }
    }
}

} // namespace pin
