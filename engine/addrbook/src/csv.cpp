// The address books' CSV files and texts: the parser of CSV files and device replies, the CSV
// export and import with their checks, and the text of the printed list.
#include <cstdint>
#include <cstring>

#include "addrbook.h"
#include "lang/ids.h"
#include "platform/os/codepage.h"
#include "platform/ui/services.h"
#include "tools/csv.h"
#include "tools/ini.h"
#include "tools/text.h"

namespace addrbook {
namespace {

using engine::Framework;
using engine::kStoreWorking;
using Fault = engine::CsvFiles::ListFault;
using csvreader::Record;

bool beginsNoCase(const std::string& text, const char* word) {
    return CompareNoCaseN(text.c_str(), word, static_cast<int>(std::strlen(word))) &&
           text.size() >= std::strlen(word);
}

const std::string& firstField(const Record& record) {
    return record.fields.front();
}

bool beginsWithNumberPrefix(const std::string& field) {
    return !field.empty() && (field[0] == 'G' || field[0] == 'g' || field[0] == '#');
}

enum Role { kRoleNone, kRoleNumber, kRoleName, kRoleValue, kRoleMembers };

Role roleOf(const std::string& title) {
    if (title == "EntryNumber" || title == "Short Number") {
        return kRoleNumber;
    }
    if (title == "Name") {
        return kRoleName;
    }
    if (kFax ? title == "FaxNumber" : (title == "Email Addreess" || title == "EmailAddress")) {
        return kRoleValue;
    }
    return title == "Members" ? kRoleMembers : kRoleNone;
}

bool japanese(const Framework& fw) {
    return fw.settings().countryCode() == "JPN";
}

// Fax build: a list whose header line begins with a number title.
bool headerHasNumbers(const Record& header) {
    return beginsNoCase(firstField(header), "Short Number") ||
           beginsNoCase(firstField(header), "EntryNumber");
}

// Whether a field is plain ASCII without a NUL, read eight bytes at a time: such a field is
// UTF-8 and holds no NUL, and needs neither check.
bool plainAscii(std::string_view field) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    size_t i = 0;
    for (; i + 8 <= field.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, field.data() + i, sizeof word);
        // A byte of 0x80 or above, or a zero byte.
        if (((word | ((word - kOnes) & ~word)) & kHighs) != 0) {
            return false;
        }
    }
    for (; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c == 0 || c >= 0x80) {
            return false;
        }
    }
    return true;
}

// A field into a record field that is zero-filled, or that holds an earlier column's text
// (written); false, with the fault (its field name still to be put in), when it does not fit
// whole or holds a NUL (plain: it is known to hold none): nothing is cut.
bool putField(char* field, size_t size, std::string_view value, bool written, bool plain, int line,
              Fault* fault) {
    if (!plain && value.find('\0') != std::string_view::npos) {
        *fault = {line, engine::kFaultCharacter, {std::string()}};
        return false;
    }
    if (value.size() >= size) {
        *fault = {line, engine::kFaultRecordField, {std::string(), std::to_string(size - 1)}};
        return false;
    }
    if (written) {
        std::memset(field, 0, size);
    }
    std::memcpy(field, value.data(), value.size());
    return true;
}

// The string naming the column of a role in messages.
int labelOf(int role) {
    switch (role) {
    case kRoleNumber:
        return byBuild(lang::kStringFaxColumnNo, lang::kStringEmailColumnNo);
    case kRoleName:
        return lang::kStringAddressColumnName;
    case kRoleValue:
        return byBuild(lang::kStringAddressColumnFaxNumber, lang::kStringAddressColumnEmailAddress);
    default:
        return byBuild(lang::kStringFaxColumnMemberNo, lang::kStringEmailColumnMemberNo);
    }
}

} // namespace

// ---- Parsing ------------------------------------------------------------------------------------

bool Engine::parseAddressBookText(Framework& fw, const std::string& text, int store) {
    const csvreader::Table table = csvreader::read(text, {.lineByLine = true});
    Fault fault;
    return parseRecords(fw, table.records, store, false, &fault) && table.ok();
}

bool Engine::parseRecords(Framework& fw, const std::vector<csvreader::Record>& records, int store,
                          bool file, engine::CsvFiles::ListFault* fault) {
    if (store < 0 || store > engine::kStoreVerify) {
        return false;
    }
    *fault = {};
    auto failed = [&](Fault why) {
        if (fault->reasonId == 0) {
            *fault = std::move(why);
        }
    };
    const bool numbered = !records.empty() && headerHasNumbers(records.front());
    const RecordRules rules = recordRules(fw);
    std::vector<int> roles;
    for (size_t n = 0; n < records.size(); ++n) {
        const Record& line = records[n];
        const std::string& first = firstField(line);
        bool data = beginsWithNumberPrefix(first);
        if (kFax) {
            data = n > 0 && (!numbered || beginsWithNumberPrefix(first));
        }
        if (!data) {
            roles.clear();
            bool name = false, valueOrMembers = false;
            for (const std::string& title : line.fields) {
                if (roles.size() >= 256) {
                    break;
                }
                roles.push_back(roleOf(title));
                name = name || roles.back() == kRoleName;
                valueOrMembers =
                    valueOrMembers || roles.back() == kRoleValue || roles.back() == kRoleMembers;
            }
            if (!name || !valueOrMembers) {
                failed({line.line, engine::kFaultHeader, {}});
                return false;
            }
            continue;
        }
        ADDRESS_ITEM record; // recordOfLine fills it whole
        std::vector<engine::ItemStores::UntakenMember> untaken;
        // A data line before any header line has no columns: nothing of it can be read.
        std::optional<Fault> why =
            roles.empty()
                ? std::optional<Fault>(Fault{line.line, engine::kFaultHeader, {}})
                : recordOfLine(fw, rules, line, roles, file, &record, file ? nullptr : &untaken);
        // A file's number given twice is found by the store's own look-up: a record of a file
        // is unchanged, so the store keeps the item of its number that it holds, and adds none.
        const int held = fw.itemStores().store(store).count;
        if (!why && !fw.itemStores().addItem(record.header, store)) {
            why = Fault{line.line,
                        engine::kFaultTooMany,
                        {std::to_string(fw.itemStores().store(store).capacity)}};
        } else if (!why && file && fw.itemStores().store(store).count == held) {
            why = Fault{line.line, engine::kFaultTwice, {numberOf(record)}};
        }
        if (why) {
            // A device's list counts the rows it did not take, by their reason.
            if (!file) {
                fw.itemStores().noteUnreadRow(store, engine::unreadReasonOf(why->reasonId));
            }
            failed(std::move(*why));
            continue;
        }
        for (engine::ItemStores::UntakenMember& member : untaken) {
            fw.itemStores().noteUntakenMember(store, std::move(member));
        }
    }
    return fault->reasonId == 0;
}

std::optional<engine::CsvFiles::ListFault>
Engine::recordOfLine(Framework& fw, const RecordRules& rules, const csvreader::Record& line,
                     const std::vector<int>& roles, bool file, ADDRESS_ITEM* out,
                     std::vector<engine::ItemStores::UntakenMember>* untaken) {
    ADDRESS_ITEM& record = *out;
    zeroRecord(record);
    record.header.kind = byBuild(engine::kItemKindEntry, engine::kItemKindGroup);
    // A file's field is text of the file's code page: converted to UTF-8 from the Japanese one,
    // else checked to be UTF-8 and read where it stands.
    const bool converts = file && japanese(fw);
    bool numberWritten = false, nameWritten = false, valueWritten = false;
    Fault fault;
    for (size_t f = 0; f < line.fields.size() && f < roles.size(); ++f) {
        if (roles[f] == kRoleNone) {
            continue;
        }
        std::string_view field = line.fields[f];
        std::optional<std::string> converted;
        if (converts) {
            converted = fw.csv().listFieldText(std::string(field));
        }
        const bool plain = !converts && plainAscii(field);
        if (file && (converts ? !converted : !plain && !platform::os::isValidUtf8(field))) {
            return Fault{line.line,
                         engine::kFaultEncoding,
                         {fw.languageModules().string(labelOf(roles[f]))}};
        }
        if (converted) {
            field = *converted;
        }
        bool fits = true;
        switch (roles[f]) {
        case kRoleNumber:
            fits = putField(record.header.id, sizeof record.header.id, field, numberWritten, plain,
                            line.line, &fault);
            numberWritten = true;
            record.header.kind =
                !field.empty() && field[0] == '#' ? engine::kItemKindEntry : engine::kItemKindGroup;
            break;
        case kRoleName:
            fits = putField(record.name, sizeof record.name, field, nameWritten, plain, line.line,
                            &fault);
            nameWritten = true;
            break;
        case kRoleValue:
        case kRoleMembers:
            if ((roles[f] == kRoleValue) == (record.header.kind == engine::kItemKindEntry)) {
                fits = putField(record.value, sizeof record.value, field, valueWritten, plain,
                                line.line, &fault);
                valueWritten = true;
            }
            break;
        default:
            break;
        }
        if (!fits) {
            fault.values[0] = fw.languageModules().string(labelOf(roles[f]));
            return fault;
        }
    }
    // A group on the device is read with every member the model can hold.
    if (untaken && record.header.kind == engine::kItemKindGroup) {
        keepTakenMembers(fw, record, *untaken);
    }
    Fault why;
    if (!recordHolds(fw, rules, record, file, &why)) {
        why.line = line.line;
        return why;
    }
    return std::nullopt;
}

bool Engine::parseDeviceItems(Framework& fw, const char* data, int length, int store) {
    if (!data || length <= 0) {
        return false;
    }
    return parseAddressBookText(fw, std::string(data, static_cast<size_t>(length)), store);
}

void Engine::loadItemLimits(Framework& fw, int store) {
    loadAddressBookLimits(fw, store);
}

// ---- Export -------------------------------------------------------------------------------------

template <typename Fn> void Engine::withSortedImage(Framework& fw, Fn fn) {
    engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    const engine::ItemStore image = working;
    working.sortFlag[0] = false; // the sort toggles it: ascending by number, groups first
    sortListByColumn(fw, 0);
    fn();
    working = image;
}

void Engine::exportCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::string text = std::string(kCsvHeader) + "\r\n";
    std::string left; // the numbers of items whose line cannot be written
    withSortedImage(fw, [&] {
        const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
        for (int i = 0; i < working.count; ++i) {
            const ADDRESS_ITEM& it = *item(fw, kStoreWorking, i);
            if (it.header.deleted) {
                continue;
            }
            const bool group = it.header.kind == engine::kItemKindGroup;
            std::string line;
            bool fits = true;
            auto quoted = [&](const std::string& text) {
                char out[512];
                const size_t room = 512 - std::min<size_t>(line.size(), 511);
                fits = fits && MakeCSVOneItem(text.c_str(), out, static_cast<DWORD>(room)) &&
                       (text.empty() || out[0] != '\0');
                return fits ? std::string(out) : std::string();
            };
            line += quoted(numberOf(it)) + ",";
            line += quoted(textOf(it.name, sizeof it.name)) + ",";
            line += group ? "," + quoted(textOf(it.value, sizeof it.value))
                          : quoted(textOf(it.value, sizeof it.value));
            if (fits && japanese(fw)) {
                auto converted = platform::os::convertCodePage(line, platform::os::kCodePageUtf8,
                                                               platform::os::kCodePageJapanese);
                fits = converted.has_value();
                line = converted.value_or(std::string());
            }
            if (!fits) {
                left += (left.empty() ? "" : ", ") + numberOf(it);
                continue;
            }
            text += line + "\r\n";
        }
    });
    if (!fw.csv().writeExportFile(path, text)) {
        fw.showWarning(lang::kStringWarning, lang::kStringFileCouldNotBeWritten);
    } else if (!left.empty()) {
        fw.messageBoxText(lang::kStringWarning,
                          engine::Settings::formatText(
                              fw.languageModules().string(lang::kStringItemsLeftOutOfFile), left),
                          platform::ui::kMbOk | platform::ui::kMbIconWarning);
    }
}

// ---- Import -------------------------------------------------------------------------------------

bool Engine::isOwnListLayout(std::string_view firstLine) const {
    // The build's own export layout, which no model's converter changes: the converter is not
    // asked to leave it as it is.
    return firstLine == kCsvHeader;
}

bool Engine::importCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    fw.itemStores().initImportItemStore();
    loadAddressBookLimits(fw, engine::kStoreImport);
    Fault fault;
    if (!importFile(fw, path, &fault)) {
        // Nothing is half imported: the import store keeps no row of a refused file.
        fw.itemStores().initImportItemStore();
        loadAddressBookLimits(fw, engine::kStoreImport);
        fw.commands().showListFault(fault);
        return false;
    }
    return true;
}

bool Engine::importFile(Framework& fw, const std::string& path,
                        engine::CsvFiles::ListFault* fault) {
    std::optional<engine::CsvFiles::ListFile> file =
        fw.csv().readListFile(path, lang::kStringFileCannotBeImported, fault);
    if (!file) {
        return false;
    }
    const std::vector<Record>& records = file->table.records;
    // Line 1 names the columns; the build's word must be among them.
    const std::string header =
        records.empty() ? std::string() : csvreader::joined(records[0].fields);
    if (header.find(byBuild("Fax", "Email Addreess")) == std::string::npos) {
        *fault = {records.empty() ? 0 : records[0].line,
                  records.empty() ? lang::kStringFileCannotBeImported : engine::kFaultHeader,
                  {}};
        return false;
    }
    auto holdsNoCase = [&](const char* word) { return strnostr(header.c_str(), word) != nullptr; };
    const bool numbered = beginsNoCase(firstField(records[0]), "Short Number") ||
                          (kFax && beginsNoCase(firstField(records[0]), "EntryNumber"));
    const bool mentions = holdsNoCase("Short Number") || (kFax && holdsNoCase("EntryNumber"));
    if (mentions && !numbered) {
        *fault = {
            records[0].line, engine::kFaultHeader, {}}; // a number column that does not come first
        return false;
    }
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    int groups = 0, entries = 0;
    for (size_t n = 1; n < records.size(); ++n) {
        const std::string& first = firstField(records[n]);
        bool group = false;
        if (!kFax || numbered) {
            if (!beginsWithNumberPrefix(first)) {
                *fault = {records[n].line, engine::kFaultNotItem, {}};
                return false;
            }
            group = first[0] != '#';
        }
        (group ? groups : entries) += 1;
        if (groups > working.groupCapacity || entries > working.itemCapacity) {
            *fault = {records[n].line,
                      engine::kFaultTooMany,
                      {std::to_string(group ? working.groupCapacity : working.itemCapacity)}};
            return false;
        }
    }
    // The import store is filled in one merge: each row's number looked up in its index.
    const engine::StoreMerge merge(fw, engine::kStoreImport);
    return parseRecords(fw, records, engine::kStoreImport, true, fault);
}

// ---- The printed list ---------------------------------------------------------------------------

std::string Engine::makePrintText(Framework& fw) {
    std::string text = std::string(kCsvHeader) + "\r\n";
    withSortedImage(fw, [&] {
        const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
        for (int i = 0; i < working.count; ++i) {
            const ADDRESS_ITEM& it = *item(fw, kStoreWorking, i);
            if (it.header.deleted) {
                continue;
            }
            text += numberOf(it) + "," + textOf(it.name, sizeof it.name) + ",";
            if (it.header.kind == engine::kItemKindGroup) {
                text += ",";
            }
            text += textOf(it.value, sizeof it.value) + "\r\n";
        }
    });
    return text;
}

std::string Engine::convertForTarget(Framework& fw, const std::string& text) {
    return fw.convertCsvForTarget(text).value_or(text);
}

} // namespace addrbook
