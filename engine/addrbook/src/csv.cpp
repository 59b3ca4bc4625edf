// The address books' CSV files and texts: the parser of CSV files and device replies, the CSV
// export and import with their checks, and the text of the printed list.
#include <cstring>

#include "addrbook.h"
#include "platform/os/codepage.h"
#include "platform/ui/services.h"
#include "tools/csv.h"
#include "tools/ini.h"
#include "tools/text.h"

namespace addrbook {
namespace {

using engine::Framework;
using engine::kStoreWorking;

// Lines of a text and of a file are read in at most this many bytes.
constexpr DWORD kLineSize = 672;

// Lines from line 1 up to the first empty line or the end of the text.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    char line[kLineSize];
    for (DWORD n = 1;; ++n) {
        if (!GetFileOneLine(text.c_str(), static_cast<DWORD>(text.size()), n, line, sizeof line) ||
            !line[0]) {
            return lines;
        }
        lines.emplace_back(line);
    }
}

bool beginsNoCase(const std::string& text, const char* word) {
    return CompareNoCaseN(text.c_str(), word, static_cast<int>(std::strlen(word))) &&
           text.size() >= std::strlen(word);
}

bool beginsWithNumberPrefix(const std::string& line) {
    return !line.empty() && (line[0] == 'G' || line[0] == 'g' || line[0] == '#');
}

// The fields of a CSV line (quotes removed).
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields;
    char field[kLineSize];
    const char* cursor = line.c_str();
    while (cursor) {
        cursor = GetCSVOneItem(cursor, field, sizeof field);
        fields.emplace_back(field);
    }
    return fields;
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
    return fw.countryCode() == "JPN";
}

} // namespace

// ---- Parsing ------------------------------------------------------------------------------------

bool Engine::parseAddressBookText(Framework& fw, const std::string& text, int store) {
    if (store < 0 || store > engine::kStoreVerify) {
        return false;
    }
    bool result = true;
    const std::vector<std::string> lines = textLines(text);
    const bool headerHasNumbers = !lines.empty() && (beginsNoCase(lines[0], "Short Number") ||
                                                     beginsNoCase(lines[0], "EntryNumber"));
    std::vector<Role> roles;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        bool data = beginsWithNumberPrefix(line);
        if (kFax) {
            data = n > 0 && (!headerHasNumbers || beginsWithNumberPrefix(line));
        }
        if (!data) {
            roles.clear();
            bool name = false, valueOrMembers = false;
            for (const std::string& title : csvFields(line)) {
                if (roles.size() >= 256) {
                    break;
                }
                roles.push_back(roleOf(title));
                name = name || roles.back() == kRoleName;
                valueOrMembers =
                    valueOrMembers || roles.back() == kRoleValue || roles.back() == kRoleMembers;
            }
            if (!name || !valueOrMembers) {
                return false;
            }
            continue;
        }
        ADDRESS_ITEM record{};
        record.header.kind = byBuild(engine::kItemKindEntry, engine::kItemKindGroup);
        const std::vector<std::string> fields = csvFields(line);
        // A field longer than its place in the record makes the line invalid (nothing is cut).
        bool fits = true;
        for (size_t f = 0; f < fields.size() && f < roles.size(); ++f) {
            const std::string& field = fields[f];
            switch (roles[f]) {
            case kRoleNumber:
                fits = fits && field.size() < sizeof record.header.id;
                setText(record.header.id, sizeof record.header.id, field);
                record.header.kind = !field.empty() && field[0] == '#' ? engine::kItemKindEntry
                                                                       : engine::kItemKindGroup;
                break;
            case kRoleName:
                fits = fits && field.size() < sizeof record.name;
                setText(record.name, sizeof record.name, field);
                break;
            case kRoleValue:
            case kRoleMembers:
                if ((roles[f] == kRoleValue) == (record.header.kind == engine::kItemKindEntry)) {
                    fits = fits && field.size() < sizeof record.value;
                    setText(record.value, sizeof record.value, field);
                }
                break;
            default:
                break;
            }
        }
        // A refused line is noted with its reason: a device's list counts the rows not taken.
        int reason = engine::kUnreadTooLong;
        if (fits && validateAddressItem(fw, record, &reason)) {
            reason = fw.addItem(record.header, store) ? 0 : engine::kUnreadBeyond;
        }
        if (reason != 0) {
            fw.noteUnreadRow(store, reason);
            result = false;
        }
    }
    return result;
}

bool Engine::parseDeviceItems(Framework& fw, const char* data, int length, int store) {
    if (!data || length <= 0) {
        return false;
    }
    // The answers of the device end with the form feed that closes each PJL answer.
    std::string text(data, static_cast<size_t>(length));
    text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
    return parseAddressBookText(fw, text, store);
}

void Engine::loadItemLimits(Framework& fw, int store) {
    loadAddressBookLimits(fw, store);
}

// ---- Export -------------------------------------------------------------------------------------

template <typename Fn> void Engine::withSortedImage(Framework& fw, Fn fn) {
    engine::ItemStore& working = fw.store(kStoreWorking);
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
    CSV_ITEM_LIST* list = nullptr;
    const std::string header = std::string(kCsvHeader) + "\r\n";
    bool ok = AllocHeapAreaAndSetData(&list, header.data(), static_cast<DWORD>(header.size()));
    std::string left; // the numbers of items whose line cannot be written
    withSortedImage(fw, [&] {
        const engine::ItemStore& working = fw.store(kStoreWorking);
        for (int i = 0; i < working.count && ok; ++i) {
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
                fits = fits && MakeCSVOneItem(text.c_str(), out, static_cast<DWORD>(room));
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
            line += "\r\n";
            ok = AllocHeapAreaAndSetData(&list, line.data(), static_cast<DWORD>(line.size()));
        }
    });
    ok = ok && MakeCSVFile(path.c_str(), list, 1);
    FreeHeapArea(&list);
    if (!ok) {
        fw.showWarning(3002, 3241);
    } else if (!left.empty()) {
        fw.messageBoxText(3002, Framework::formatText(fw.loadString(3242), left),
                          platform::ui::kMbOk | platform::ui::kMbIconWarning);
    }
}

// ---- Import -------------------------------------------------------------------------------------

bool Engine::importCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    fw.initImportItemStore();
    loadAddressBookLimits(fw, engine::kStoreImport);
    int failure = 3018;
    auto fail = [&] {
        fw.showWarning(3002, failure);
        return false;
    };
    const DWORD size = FileSizeGet(path.c_str());
    if (size == 0 || size > CSV_TEXT_MAX) {
        return fail();
    }
    std::string file(size, '\0');
    if (FileRead(path.c_str(), file.data(), size) != size) {
        return fail();
    }
    std::string text = convertForTarget(fw, file);
    const std::vector<std::string> lines = textLines(text);
    if (lines.empty() || lines[0].find(byBuild("Fax", "Email Addreess")) == std::string::npos) {
        return fail();
    }
    const std::string& first = lines[0];
    auto holdsNoCase = [&](const char* word) { return strnostr(first.c_str(), word) != nullptr; };
    const bool numbered =
        beginsNoCase(first, "Short Number") || (kFax && beginsNoCase(first, "EntryNumber"));
    const bool mentions = holdsNoCase("Short Number") || (kFax && holdsNoCase("EntryNumber"));
    if (mentions && !numbered) {
        return fail(); // a number column that does not come first
    }
    int groups = 0, entries = 0;
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (!kFax || numbered) {
            if (!beginsWithNumberPrefix(line)) {
                return fail();
            }
            groups += line[0] == '#' ? 0 : 1;
            entries += line[0] == '#' ? 1 : 0;
        } else {
            ++entries;
        }
    }
    const engine::ItemStore& working = fw.store(kStoreWorking);
    if (groups > working.groupCapacity || entries > working.itemCapacity) {
        failure = 3029;
        return fail();
    }
    if (japanese(fw)) {
        std::string utf8;
        for (const std::string& line : lines) {
            auto converted = platform::os::convertCodePage(line, platform::os::kCodePageJapanese,
                                                           platform::os::kCodePageUtf8);
            if (!converted) {
                return fail();
            }
            utf8 += *converted + "\r\n";
        }
        text = utf8;
    }
    if (!parseAddressBookText(fw, text, engine::kStoreImport)) {
        return fail();
    }
    return true;
}

// ---- The printed list ---------------------------------------------------------------------------

std::string Engine::makePrintText(Framework& fw) {
    std::string text = std::string(kCsvHeader) + "\r\n";
    withSortedImage(fw, [&] {
        const engine::ItemStore& working = fw.store(kStoreWorking);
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
