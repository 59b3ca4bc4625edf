// The fuzz entry point: the list reader's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <algorithm>
#include <map>
#include <set>

#include "addrbook.h"
#include "list-fuzz.h"
#include "testsupport/fuzz-driver.h"

namespace addrbook_fuzz {
namespace {

using engine::kStoreImport;
using engine::kStoreWorking;
using enginetest::FuzzRow;

using Parser = enginetest::FuzzHost<addrbook::Engine>;

std::string checkStore(Parser& p, int store) {
    return enginetest::checkStoredItems(
        p.fw, store, [&](int i) { return addrbook::numberOf(*p.engine.item(p.fw, store, i)); },
        [&](int i) { return p.engine.validateAddressItem(p.fw, *p.engine.item(p.fw, store, i)); });
}

Parser& parser() {
    static Parser p(addrbook::kFax ? "Arvel MFP 4200,127.0.0.9,MainProc_Quentor.dll"
                                   : "Arvel MFP 4200,127.0.0.9,MainProc_Jessent.dll");
    return p;
}

int g_items = 0;

// The columns of a header line: the field a record of its lines takes at each position.
enum Role { kNone, kNumber, kName, kValue, kMembers };
std::vector<Role> rolesOf(const csvreader::Fields& header) {
    std::vector<Role> roles;
    for (const std::string& title : header) {
        if (title == "EntryNumber" || title == "Short Number") {
            roles.push_back(kNumber);
        } else if (title == "Name") {
            roles.push_back(kName);
        } else if (addrbook::kFax ? title == "FaxNumber"
                                  : (title == "Email Addreess" || title == "EmailAddress")) {
            roles.push_back(kValue);
        } else {
            roles.push_back(title == "Members" ? kMembers : kNone);
        }
    }
    return roles;
}

// A record as its line gives it: kind ("0" group, "1" entry), number, name, and the entry's
// address or the group's members.
FuzzRow expectedRow(const csvreader::Fields& fields, const std::vector<Role>& roles) {
    std::string number, name, value;
    bool entry = addrbook::kFax; // a row without a number is an entry (fax) or a group (e-mail)
    for (size_t f = 0; f < fields.size() && f < roles.size(); ++f) {
        switch (roles[f]) {
        case kNumber:
            number = fields[f];
            entry = !number.empty() && number[0] == '#';
            break;
        case kName:
            name = fields[f];
            break;
        case kValue:
        case kMembers:
            if ((roles[f] == kValue) == entry) {
                value = fields[f];
            }
            break;
        default:
            break;
        }
    }
    return {entry ? "1" : "0", number, name, value};
}

FuzzRow storedRow(const addrbook::ADDRESS_ITEM& item) {
    return {item.header.kind == engine::kItemKindEntry ? "1" : "0", addrbook::numberOf(item),
            addrbook::textOf(item.name, sizeof item.name),
            addrbook::textOf(item.value, sizeof item.value)};
}

std::vector<FuzzRow> storeRows(Parser& p, int store) {
    std::vector<FuzzRow> rows;
    for (int i = 0; i < p.fw.itemStores().store(store).count; ++i) {
        rows.push_back(storedRow(*p.engine.item(p.fw, store, i)));
    }
    return rows;
}

bool numberPrefixed(const std::string& field) {
    return !field.empty() && (field[0] == 'G' || field[0] == 'g' || field[0] == '#');
}

// A group line's members as the store keeps them: the members the read reports as left out of
// the group (no entry number, or one outside the range) taken away, empty ones too.
std::string keptMembers(const std::string& members, const std::set<std::string>& untaken) {
    std::string kept;
    for (const std::string& member : addrbook::splitMembers(members)) {
        if (!member.empty() && !untaken.count(member)) {
            kept += (kept.empty() ? "" : ";") + member;
        }
    }
    return kept;
}

// The device's book: every item stored is one of its lines, field for field; a book read whole
// stored the first line of every number.
std::string checkDeviceBook(Parser& p, const std::string& text, bool whole) {
    std::map<std::string, std::set<std::string>> untaken; // by group
    for (const engine::ItemStores::UntakenMember& m :
         p.fw.itemStores().unreadRows(kStoreWorking).members) {
        untaken[m.group].insert(m.member);
    }
    const csvreader::Table table = csvreader::read(text, {.lineByLine = true});
    const bool numbered =
        !table.records.empty() &&
        (enginetest::beginsNoCase(table.records.front().fields.front(), "Short Number") ||
         enginetest::beginsNoCase(table.records.front().fields.front(), "EntryNumber"));
    std::vector<Role> roles;
    std::vector<enginetest::FuzzLine> lines;
    for (size_t n = 0; n < table.records.size(); ++n) {
        const csvreader::Fields& fields = table.records[n].fields;
        const bool data = addrbook::kFax ? n > 0 && (!numbered || numberPrefixed(fields.front()))
                                         : numberPrefixed(fields.front());
        if (!data) {
            roles = rolesOf(fields);
        } else if (!roles.empty()) {
            FuzzRow row = expectedRow(fields, roles);
            if (row[0] == "0") {
                row[3] = keptMembers(row[3], untaken[row[1]]);
            }
            lines.push_back({row[1], row});
        }
    }
    const std::string broken =
        enginetest::checkLineRows(lines, storeRows(p, kStoreWorking), 1, whole);
    return broken.empty() ? "" : "device book: " + broken;
}

// The working store exported and imported again: the import store holds the same items. A
// device's book numbers every item; an item without a number (a line before any header) is
// written as one that an import takes for a blank line or refuses.
std::string checkExportImport(Parser& p) {
    const std::vector<FuzzRow> working = storeRows(p, kStoreWorking);
    if (working.empty() || std::any_of(working.begin(), working.end(),
                                       [](const FuzzRow& row) { return row[1].empty(); })) {
        return "";
    }
    p.ui.clear();
    p.engine.exportCsv(p.fw, p.file.path());
    const bool leftOut = !p.ui.messageBoxes().empty(); // items named to the user as left out
    if (!p.engine.importCsv(p.fw, p.file.path())) {
        // A file keeps to the model's page rules and maximums, which a device's book may pass.
        const engine::ItemStore& store = p.fw.itemStores().store(kStoreWorking);
        int groups = 0;
        for (int i = 0; i < store.count; ++i) {
            const addrbook::ADDRESS_ITEM& item = *p.engine.item(p.fw, kStoreWorking, i);
            engine::CsvFiles::ListFault why;
            groups += item.header.kind == engine::kItemKindGroup ? 1 : 0;
            if (!p.engine.pageRulesHold(p.fw, item, &why)) {
                return "";
            }
        }
        if (groups > store.groupCapacity || store.count - groups > store.itemCapacity) {
            return "";
        }
        return "an exported book that its own import refuses: " + enginetest::lastMessage(p.ui);
    }
    const std::vector<FuzzRow> imported = storeRows(p, kStoreImport);
    if (!leftOut && !enginetest::sameRows(working, imported)) {
        return "an exported book that imports with other items";
    }
    return "";
}

// The bytes as a CSV file: a file taken stored every row with its fields.
std::string checkFile(Parser& p, const std::string& text) {
    p.engine.clearItemStores(p.fw);
    bool taken = false;
    if (std::string broken = enginetest::importChecked(
            p.fw, p.ui, p.file.path(), text, [&] { return storeRows(p, kStoreWorking); },
            [&] { return p.engine.importCsv(p.fw, p.file.path()); }, &taken);
        !broken.empty() || !taken) {
        return broken;
    }
    const csvreader::Table table = csvreader::read(text);
    if (!table.ok() || table.records.empty()) {
        return "file: a file taken that does not read as CSV";
    }
    const std::vector<Role> roles = rolesOf(table.records.front().fields);
    std::vector<FuzzRow> expected;
    for (size_t n = 1; n < table.records.size(); ++n) {
        expected.push_back(expectedRow(table.records[n].fields, roles));
    }
    if (!enginetest::sameRows(expected, storeRows(p, kStoreImport))) {
        return "file: a file taken whose items are not its rows";
    }
    return "";
}

} // namespace

std::unique_ptr<testsupport::TempSuite> makeSuite() {
    return enginetest::listEngineSuite();
}

int itemsOfLastDeviceList() {
    return g_items;
}

std::string check(const uint8_t* data, size_t size) {
    Parser& p = parser();
    const std::string text(reinterpret_cast<const char*>(data), size);

    p.engine.clearItemStores(p.fw);
    const bool whole = p.engine.parseAddressBookText(p.fw, text, kStoreWorking);
    g_items = p.fw.itemStores().store(kStoreWorking).count;
    if (std::string broken = checkStore(p, kStoreWorking); !broken.empty()) {
        return "device list: " + broken;
    }
    if (std::string broken = checkDeviceBook(p, text, whole); !broken.empty()) {
        return broken;
    }
    if (std::string broken = whole ? checkExportImport(p) : std::string(); !broken.empty()) {
        return broken;
    }
    if (std::string broken = checkFile(p, text); !broken.empty()) {
        return broken;
    }
    if (std::string broken = checkStore(p, kStoreImport); !broken.empty()) {
        return "file: " + broken;
    }
    return "";
}

} // namespace addrbook_fuzz

SUITE_FUZZ_ENTRY_POINT_IN_SUITE(addrbook_fuzz::check, addrbook_fuzz::makeSuite)
