// PIN lists as text: the device's list (Devora_GetPinItem) and the suite's PIN CSV files, read by
// one parser; the CSV export and import, and the reading of another device's list. Files and
// other devices' lists pass the model conversion (Tabrix) before they are parsed.
#include <cstring>

#include "pin-engine.h"
#include "platform/os/codepage.h"
#include "platform/ui/services.h"
#include "tools/csv.h"
#include "tools/ini.h"
#include "tools/text.h"

namespace pin {
namespace {

// The longest line the parser reads, its end not counted.
constexpr size_t kLineMax = 803;
// The longest exported line, its end not counted.
constexpr size_t kExportLineMax = 1023;
// Column-map entries: one per field position of a header line.
constexpr size_t kColumnMapSize = 64;

// The lines of a text up to its first empty line (CR LF, LF or CR ends a line; a form feed at
// the start of a line, as device answers end with one, is no part of it).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == '\f') {
            ++pos;
        }
        const size_t end = text.find_first_of("\r\n", pos);
        std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
        if (line.empty()) {
            break;
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos) {
            break;
        }
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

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

bool japanese(const Framework& fw) {
    return fw.countryCode() == "JPN";
}

} // namespace

// ---- The parser ---------------------------------------------------------------------------------

bool PinEngine::parsePinList(Framework& fw, const std::string& text, int store) {
    if (store != engine::kStoreWorking && store != engine::kStoreImport &&
        store != engine::kStoreVerify) {
        return false;
    }
    // A read of the managed device also sets the device copy's range and the supported functions.
    const bool managed = store == engine::kStoreWorking;
    std::array<int, kColumnMapSize> columns;
    columns.fill(-1);
    bool result = true;
    for (const std::string& line : linesOf(text)) {
        if (line.size() > kLineMax) {
            result = false; // no line of a PIN list is that long
            continue;
        }
        if (startsWithNoCase(line, "ID")) {
            // The range: "ID=" min "-" max "(" count ")".
            const size_t equals = line.find('=', 2);
            const size_t dash = equals == std::string::npos ? equals : line.find('-', equals + 1);
            const size_t open = dash == std::string::npos ? dash : line.find('(', dash + 1);
            const size_t close = open == std::string::npos ? open : line.find(')', open + 1);
            if (close == std::string::npos) {
                continue;
            }
            const std::string low = line.substr(equals + 1, dash - equals - 1);
            const std::string high = line.substr(dash + 1, open - dash - 1);
            const std::string count = line.substr(open + 1, close - open - 1);
            if (low.size() >= kNumberSize || high.size() >= kNumberSize) {
                continue; // a range the store cannot hold
            }
            const int most =
                std::clamp(ChangeAsciiToBin(count.c_str(), static_cast<int>(count.size())), 0,
                           engine::kStoreCapacity);
            std::vector<int> targets = {store};
            if (managed) {
                targets.push_back(engine::kStoreDevice);
            }
            for (int target : targets) {
                engine::ItemStore& s = fw.store(target);
                s.itemMinId = low;
                s.itemMaxId = high;
                s.itemCapacity = most;
                s.defLists[0] = low + "-" + high;
            }
        }
        // A record line's number field begins with "#" (or "G"), quoted or not.
        const size_t first = line[0] == '"' ? 1 : 0;
        const bool record =
            first < line.size() && (line[first] == '#' || line[first] == 'G' || line[first] == 'g');
        auto rows = Framework::parseCsvText(line, nullptr);
        if (!rows || rows->size() != 1) {
            result = result && !record;
            continue; // a line whose quoting cannot be followed
        }
        const Framework::CsvRow& fields = rows->front();
        if (record) {
            PIN_ITEM rec{};
            rec.header.kind = engine::kItemKindEntry;
            bool fits = true;
            size_t position = 0;
            for (const std::string& field : fields) {
                if (field == kOrderIdCell) {
                    rec.orderIdMark = 1;
                    continue;
                }
                const int function = position < kColumnMapSize ? columns[position] : -1;
                ++position;
                if (function == kFunctionNumber) {
                    fits = setField(rec.header.id, sizeof rec.header.id, field) && fits;
                } else if (function > 0) {
                    fits = setField(functionValue(rec, function), kValueSize, field) && fits;
                }
            }
            const int reason = !fits                         ? engine::kUnreadTooLong
                               : !validatePinItem(fw, rec)   ? engine::kUnreadNotValid
                               : !addPinItem(fw, rec, store) ? engine::kUnreadBeyond
                                                             : 0;
            if (reason != 0) {
                fw.noteUnreadRow(store, reason);
                result = false;
            }
            continue;
        }
        // A header line names the columns of the lines after it.
        columns.fill(-1);
        if (managed) {
            m_supported.fill(false);
        }
        for (size_t position = 0; position < fields.size() && position < kColumnMapSize;
             ++position) {
            const int function = functionOfName(fields[position]);
            columns[position] = function;
            if (managed && function == kFunctionNumber) {
                m_supported[0] = true;
            } else if (managed && function > 0 &&
                       !fw.store(engine::kStoreWorking)
                            .defLists[static_cast<size_t>(function)]
                            .empty()) {
                m_supported[static_cast<size_t>(function)] = true;
            }
        }
        if (!m_supported[0]) {
            return false;
        }
    }
    return result;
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
    engine::ItemStore& working = fw.store(engine::kStoreWorking);
    const engine::ItemStore kept = working;
    working.sortFlag[0] = false;
    sortPinList(fw, kFunctionNumber);
    std::vector<std::string> lines;
    for (int i = 0; i < working.count; ++i) {
        const PIN_ITEM* it = item(fw, engine::kStoreWorking, i);
        if (it->header.deleted) {
            continue;
        }
        std::vector<std::string> values = {
            getPinFieldText(fw, engine::kStoreWorking, i, 0, nullptr)};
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
        if (!fits || line.size() > kExportLineMax) {
            continue; // an entry whose line does not fit is left out
        }
        if (japanese(fw)) {
            auto ansi = platform::os::convertCodePage(line, platform::os::kCodePageUtf8,
                                                      platform::os::kCodePageJapanese);
            if (!ansi) {
                continue;
            }
            line = *ansi;
        }
        lines.push_back(line + "\r\n");
    }
    working = kept;

    CSV_ITEM_LIST* list = nullptr;
    bool built = AllocHeapAreaAndSetData(&list, header.data(), static_cast<DWORD>(header.size()));
    for (const std::string& line : lines) {
        built =
            built && AllocHeapAreaAndSetData(&list, line.data(), static_cast<DWORD>(line.size()));
    }
    const bool written = built && MakeCSVFile(path.c_str(), list, 1);
    FreeHeapArea(&list);
    if (!written) {
        fw.showWarning(3002, 3090); // the user is told that no file was written
    }
}

// ---- Import -------------------------------------------------------------------------------------

bool PinEngine::importPinCsv(Framework& fw, const std::string& path) {
    initImportStore(fw);
    auto fail = [&](int textId) {
        fw.showWarning(3002, textId);
        return false;
    };
    const DWORD size = path.empty() ? 0 : FileSizeGet(path.c_str());
    if (size == 0 || size > CSV_TEXT_MAX) {
        return fail(3018);
    }
    std::string content(size, '\0');
    if (FileRead(path.c_str(), content.data(), size) != size) {
        return fail(3018);
    }
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        content.erase(0, 3); // a byte-order mark is no part of the header
    }
    content = fw.convertCsvForTarget(content).value_or(content);
    std::vector<std::string> lines = linesOf(content);
    if (lines.empty() || lines[0].find(kFunctions[0].csvName) == std::string::npos) {
        return fail(3018);
    }
    if (static_cast<int>(lines.size()) - 1 > fw.store(engine::kStoreWorking).itemCapacity) {
        return fail(3029);
    }
    // The file's rows carry their numbers without "#": the parser takes rows that have one.
    std::string text;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        if (japanese(fw)) {
            auto utf8 = platform::os::convertCodePage(line, platform::os::kCodePageJapanese,
                                                      platform::os::kCodePageUtf8);
            if (!utf8) {
                return fail(3018);
            }
            line = *utf8;
        }
        // The "#" goes into the number field, also when the field is quoted.
        if (n > 0) {
            line = line[0] == '"' ? "\"#" + line.substr(1) : "#" + line;
        }
        text += line + "\r\n";
    }
    if (!parsePinList(fw, text, engine::kStoreImport)) {
        return fail(3018);
    }
    return true;
}

bool PinEngine::isOwnListLayout(std::string_view firstLine) const {
    // The columns this device has, by the names of the device list or of the suite's CSV files:
    // a text in them needs no conversion (the converter would take it for another model's).
    auto rows = Framework::parseCsvText(std::string(firstLine), nullptr);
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
    return groups + entries + others <= fw.store(engine::kStoreWorking).itemCapacity;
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
    if (engine::Control* list = fw.findPageControl(kImportPage, 1070)) {
        for (engine::ControlColumn& column : list->columns) {
            column.sortDescending = false;
        }
    }
}

} // namespace pin
