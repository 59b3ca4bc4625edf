// The fuzz entry point: the profile readers' promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <algorithm>

#include "engine.h"
#include "list-fuzz.h"
#include "platform/os/codepage.h"
#include "testsupport/fuzz-driver.h"

namespace profile_fuzz {
namespace {

using engine::kStoreImport;
using engine::kStoreWorking;
using engine::PROFILE_ITEM;
using enginetest::FuzzRow;

using Parser = enginetest::FuzzHost<faldor::ProfileEngine>;

Parser& parser() {
    static Parser p("Arvel MFP 4200,127.0.0.9,MainProc_Faldor.dll");
    return p;
}

int g_profiles = 0;

// The record fields of the 25 columns of a profile line, in the line's order, and which of them
// are settings (a device value in the line, a definition text in the store).
struct Column {
    size_t offset;
    size_t size;
    bool setting;
};
#define COLUMN(member, setting)                                                                    \
    Column {                                                                                       \
        offsetof(PROFILE_ITEM, member), sizeof(PROFILE_ITEM::member), setting                      \
    }
const Column kColumns[25] = {
    {offsetof(PROFILE_ITEM, header) + offsetof(engine::ItemHeader, id), 16, false},
    COLUMN(name, false),
    COLUMN(protocol, false),
    COLUMN(targetURL, false),
    COLUMN(portNumber, false),
    COLUMN(ftpPassiveMode, true),
    COLUMN(userName, false),
    COLUMN(password, false),
    COLUMN(hostKanjiCode, true),
    COLUMN(cifsCharacterSet, true),
    COLUMN(encodeCommunication, true),
    COLUMN(fileName, false),
    COLUMN(subFolder, true),
    COLUMN(colorFileFormat, false),
    COLUMN(colorCompressionRate, true),
    COLUMN(colorResolution, false),
    COLUMN(grayFileFormat, false),
    COLUMN(grayCompressionRate, true),
    COLUMN(grayResolution, false),
    COLUMN(bwFileFormat, false),
    COLUMN(bwCompressionRate, true),
    COLUMN(bwResolution, false),
    COLUMN(density, false),
    COLUMN(documentSize, true),
    COLUMN(grayscale, true),
};
#undef COLUMN
constexpr size_t kPasswordColumn = 7;
constexpr size_t kHostKanjiColumn = 8;

std::string textAt(const PROFILE_ITEM& item, const Column& column) {
    const char* field = reinterpret_cast<const char*>(&item) + column.offset;
    return std::string(field, ::strnlen(field, column.size));
}

// What the store holds of a profile: its kind, then the 25 fields in the line's order.
FuzzRow storedRow(const PROFILE_ITEM& item) {
    FuzzRow row = {std::to_string(item.header.kind)};
    for (const Column& column : kColumns) {
        row.push_back(textAt(item, column));
    }
    return row;
}

std::vector<FuzzRow> storeRows(Parser& p, int store) {
    std::vector<FuzzRow> rows;
    for (int i = 0; i < p.fw.itemStores().store(store).count; ++i) {
        rows.push_back(storedRow(
            *reinterpret_cast<const PROFILE_ITEM*>(p.fw.itemStores().store(store).item(i))));
    }
    return rows;
}

// What a profile line gives the store: settings in their definition wording, the password
// unscrambled, an empty host character code the model's default; a group line its number, name
// and member list. Nothing for a line the parser cannot take whole (too few fields, a password
// that does not unscramble).
std::optional<FuzzRow> expectedRow(Parser& p, const csvreader::Fields& fields) {
    const char first = fields.front().empty() ? '\0' : fields.front()[0];
    if (first == 'G' || first == 'g') {
        if (fields.size() < 4) {
            return std::nullopt;
        }
        FuzzRow row(26);
        row[0] = std::to_string(engine::kItemKindGroup);
        row[1] = fields[0];
        row[2] = fields[1];
        row[3] = fields[3];
        return row;
    }
    if (fields.size() < 25) {
        return std::nullopt;
    }
    FuzzRow row = {std::to_string(engine::kItemKindEntry)};
    for (size_t f = 0; f < 25; ++f) {
        std::string value = fields[f];
        if (f == kPasswordColumn) {
            std::optional<std::string> plain = faldor::plainPassword(value);
            if (!plain) {
                return std::nullopt;
            }
            value = *plain;
        } else if (kColumns[f].setting) {
            value = faldor::deviceValueToDefinitionText(value).value_or(value);
        }
        row.push_back(value);
    }
    if (row[1 + kHostKanjiColumn].empty()) {
        const std::string& list =
            p.fw.itemStores().store(kStoreWorking).defLists[faldor::kListHostKanjiCode];
        const size_t comma = list.find(',');
        row[1 + kHostKanjiColumn] = comma == std::string::npos ? "" : list.substr(comma + 1);
    }
    return row;
}

bool profileLine(const csvreader::Fields& fields) {
    const char first = fields.front().empty() ? '\0' : fields.front()[0];
    return first == '#' || first == 'G' || first == 'g';
}

// The device's list: every profile stored is one of its lines, field for field; a list read
// whole stored the first line of every number.
std::string checkDeviceList(Parser& p, const std::string& text, bool whole) {
    const csvreader::Table table = csvreader::read(text, {.lineByLine = true});
    std::vector<enginetest::FuzzLine> lines;
    for (const csvreader::Record& line : table.records) {
        if (!profileLine(line.fields)) {
            continue;
        }
        if (std::optional<FuzzRow> row = expectedRow(p, line.fields)) {
            lines.push_back({(*row)[1], *row});
        }
    }
    const std::string broken =
        enginetest::checkLineRows(lines, storeRows(p, kStoreWorking), 1, whole);
    return broken.empty() ? "" : "device list: " + broken;
}

// A text of the device's list that the file rules refuse (parseProfileRecords): no text of the
// file's code page, a control character, a password the device does not take, a name past the
// model's limit, or a profile whose fields do not fit the device's record.
bool fileRulesRefuse(Parser& p, const FuzzRow& row, const PROFILE_ITEM& item) {
    for (size_t f = 1; f < row.size(); ++f) {
        const std::string& text = row[f];
        if (!platform::os::isValidUtf8(text) || std::any_of(text.begin(), text.end(), [&](char c) {
                return c == '\r' || c == '\n' || c == '\f' || c == '\x1b' ||
                       (f == 1 + kPasswordColumn &&
                        (static_cast<unsigned char>(c) < 0x20 || c == '\x7f'));
            })) {
            return true;
        }
    }
    const int nameLimit = p.fw.itemStores().store(kStoreWorking).limits[faldor::kLimitName];
    return (nameLimit > 0 && engine::CsvFiles::characterCount(row[2]) > nameLimit) ||
           !faldor::deviceRecord(item);
}

// The working store exported and imported again: the import store holds the same profiles; an
// export is refused only for a profile the file rules refuse.
std::string checkExportImport(Parser& p) {
    const std::vector<FuzzRow> working = storeRows(p, kStoreWorking);
    if (working.empty()) {
        return "";
    }
    p.ui.clear();
    faldor::exportProfilesToCsv(p.fw, p.file.path());
    if (!p.ui.messageBoxes().empty()) {
        return ""; // the user was told the file could not hold every profile
    }
    if (!faldor::importProfilesFromCsv(p.fw, p.file.path())) {
        for (int i = 0; i < p.fw.itemStores().store(kStoreWorking).count; ++i) {
            const auto* item = reinterpret_cast<const PROFILE_ITEM*>(
                p.fw.itemStores().store(kStoreWorking).item(i));
            if (fileRulesRefuse(p, working[static_cast<size_t>(i)], *item)) {
                return "";
            }
        }
        return "an exported list that its own import refuses: " + enginetest::lastMessage(p.ui);
    }
    if (!enginetest::sameRows(working, storeRows(p, kStoreImport))) {
        return "an exported list that imports with other profiles";
    }
    return "";
}

// The bytes as a CSV file: a file taken stored every line after its header with its fields.
std::string checkFile(Parser& p, const std::string& text) {
    p.engine.clearItemStores(p.fw);
    bool taken = false;
    if (std::string broken = enginetest::importChecked(
            p.fw, p.ui, p.file.path(), text, [&] { return storeRows(p, kStoreWorking); },
            [&] { return faldor::importProfilesFromCsv(p.fw, p.file.path()); }, &taken);
        !broken.empty() || !taken) {
        return broken;
    }
    const csvreader::Table table = csvreader::read(text);
    const std::vector<csvreader::Record> records = faldor::profileFileRecords(table.records);
    if (!table.ok() || records.empty()) {
        return "file: a file taken that does not read as CSV";
    }
    std::vector<FuzzRow> expected;
    for (size_t n = 1; n < records.size(); ++n) {
        std::optional<FuzzRow> row = expectedRow(p, records[n].fields);
        if (!row) {
            return "file: a file taken with a line that cannot be read (line " +
                   std::to_string(records[n].line) + ")";
        }
        expected.push_back(*row);
    }
    if (!enginetest::sameRows(expected, storeRows(p, kStoreImport))) {
        return "file: a file taken whose profiles are not its lines";
    }
    return "";
}

// The bytes' first line as a range choice list: a range read is the range its two numbers
// write, and its choices are the whole numbers from its low end.
std::string checkRange(Parser& p, const std::string& text) {
    const std::string list = text.substr(0, std::min(text.find_first_of("\r\n"), size_t{511}));
    const std::optional<faldor::Range> range = faldor::parseRange(list);
    if (!range) {
        return "";
    }
    const std::string written = std::to_string(range->low) + "-" + std::to_string(range->high);
    const std::optional<faldor::Range> again = faldor::parseRange(written);
    if (!again || again->low != range->low || again->high != range->high) {
        return "range: a range that does not read back as written";
    }
    if (range->high - range->low > 1000) {
        return ""; // the page lists a range's choices one by one: kept to ranges a model names
    }
    p.fw.itemStores().store(kStoreWorking).defLists[faldor::kListDensity] = list;
    const faldor::Choices choices = faldor::listChoices(p.fw, kStoreWorking, faldor::kListDensity);
    const size_t count = range->high < range->low ? 0 : size_t(range->high - range->low + 1);
    if (choices.items.size() != count) {
        return "range: a range whose choices are not its numbers";
    }
    for (size_t i = 0; i < choices.items.size(); ++i) {
        if (choices.items[i] != std::to_string(range->low + int64_t(i))) {
            return "range: a range whose choices are not its numbers";
        }
    }
    return "";
}

} // namespace

std::unique_ptr<testsupport::TempSuite> makeSuite() {
    return enginetest::listEngineSuite();
}

int profilesOfLastDeviceList() {
    return g_profiles;
}

std::string check(const uint8_t* data, size_t size) {
    Parser& p = parser();
    const std::string text(reinterpret_cast<const char*>(data), size);

    p.engine.clearItemStores(p.fw);
    const bool whole = faldor::parseProfileText(p.fw, text, kStoreWorking);
    g_profiles = p.fw.itemStores().store(kStoreWorking).count;
    if (std::string broken = enginetest::checkStoredItems(
            p.fw, kStoreWorking,
            [&](int i) {
                return engine::itemIdText(*reinterpret_cast<const engine::ItemHeader*>(
                    p.fw.itemStores().store(kStoreWorking).item(i)));
            },
            [&](int i) {
                return faldor::validateProfileItem(
                    p.fw, *reinterpret_cast<const PROFILE_ITEM*>(
                              p.fw.itemStores().store(kStoreWorking).item(i)));
            });
        !broken.empty()) {
        return "device list: " + broken;
    }
    if (std::string broken = checkDeviceList(p, text, whole); !broken.empty()) {
        return broken;
    }
    if (std::string broken = whole ? checkExportImport(p) : std::string(); !broken.empty()) {
        return broken;
    }
    if (std::string broken = checkFile(p, text); !broken.empty()) {
        return broken;
    }
    return checkRange(p, text);
}

} // namespace profile_fuzz

SUITE_FUZZ_ENTRY_POINT_IN_SUITE(profile_fuzz::check, profile_fuzz::makeSuite)
