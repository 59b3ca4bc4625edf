// The profile text parser (CSV files and the device's list), the scrambled passwords of the CSV
// files, and the CSV export and import.
#include <array>
#include <cstddef>
#include <cstring>

#include "platform/os/codepage.h"
#include "platform/os/loader.h"
#include "platform/ui/services.h"
#include "profile.h"
#include "tools/csv.h"
#include "tools/ini.h"

namespace faldor {
namespace {

// The 25 fields of a profile line, in file order: where each goes in the record, the longest
// text it may hold, whether it is a setting written as a device value, and whether a CSV file
// holds it in the Japanese code page under the country code "JPN".
enum class Wording { Plain, Setting };
struct Column {
    size_t offset;
    size_t size; // bytes of the record field, its terminator included
    Wording wording;
    bool japanese;
};
#define FIELD(member, wording, japanese)                                                           \
    Column {                                                                                       \
        offsetof(PROFILE_ITEM, member), sizeof(PROFILE_ITEM::member), Wording::wording, japanese   \
    }
constexpr size_t kIdOffset = offsetof(PROFILE_ITEM, header) + offsetof(engine::ItemHeader, id);
const std::array<Column, 25> kColumns = {{
    Column{kIdOffset, 16, Wording::Plain, false},
    FIELD(name, Plain, true),
    FIELD(protocol, Plain, false),
    FIELD(targetURL, Plain, true),
    FIELD(portNumber, Plain, true),
    FIELD(ftpPassiveMode, Setting, false),
    FIELD(userName, Plain, true),
    FIELD(password, Plain, false),
    FIELD(hostKanjiCode, Setting, false),
    FIELD(cifsCharacterSet, Setting, false),
    FIELD(encodeCommunication, Setting, false),
    FIELD(fileName, Plain, true),
    FIELD(subFolder, Setting, false),
    FIELD(colorFileFormat, Plain, false),
    FIELD(colorCompressionRate, Setting, false),
    FIELD(colorResolution, Plain, false),
    FIELD(grayFileFormat, Plain, false),
    FIELD(grayCompressionRate, Setting, false),
    FIELD(grayResolution, Plain, false),
    FIELD(bwFileFormat, Plain, false),
    FIELD(bwCompressionRate, Setting, false),
    FIELD(bwResolution, Plain, false),
    FIELD(density, Plain, false),
    FIELD(documentSize, Setting, false),
    FIELD(grayscale, Setting, false),
}};
#undef FIELD
constexpr size_t kProtocolColumn = 2;
constexpr size_t kPasswordColumn = 7;
constexpr size_t kHostKanjiColumn = 8;
constexpr size_t kEncodeColumn = 10;
// A scrambled password field holds the TAB and two bytes for each byte of the password.
constexpr size_t kScrambledMax = 2047;

const char* fieldAt(const PROFILE_ITEM& item, const Column& column) {
    return reinterpret_cast<const char*>(&item) + column.offset;
}

std::string fieldText(const PROFILE_ITEM& item, const Column& column) {
    return faldor::fieldText(fieldAt(item, column), column.size);
}

// Puts a text into a record field; false when it does not fit.
bool setField(PROFILE_ITEM& item, const Column& column, const std::string& value) {
    if (value.size() >= column.size || value.find('\0') != std::string::npos) {
        return false;
    }
    char* field = reinterpret_cast<char*>(&item) + column.offset;
    std::memset(field, 0, column.size);
    std::memcpy(field, value.data(), value.size());
    return true;
}

bool japanese(const Framework& fw) {
    return fw.countryCode() == "JPN";
}

// The lines of a CR LF text, each whole (one buffer as long as the text serves every line).
class Lines {
public:
    explicit Lines(std::string_view text) : m_text(text), m_buffer(text.size() + 1, '\0') {}
    // Line n (from 1); nothing past the end.
    std::optional<std::string> at(DWORD n) {
        if (!GetFileOneLine(m_text.data(), static_cast<DWORD>(m_text.size()), n, m_buffer.data(),
                            static_cast<DWORD>(m_buffer.size()))) {
            return std::nullopt;
        }
        return std::string(m_buffer.data(), ::strnlen(m_buffer.data(), m_buffer.size()));
    }

private:
    std::string_view m_text;
    std::string m_buffer;
};

// The fields of a line, each whole.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::vector<char> field(line.size() + 1);
    const char* cursor = line.c_str();
    while (cursor) {
        cursor = GetCSVOneItem(cursor, field.data(), static_cast<DWORD>(field.size()));
        fields.emplace_back(field.data());
    }
    return fields;
}

// The Encryption library's call in mode 1, loaded for this call only.
std::optional<std::string> scramble(const char* exportName, std::string_view in, size_t outSize) {
    if (in.empty()) {
        return std::nullopt;
    }
    using CryptFn = int (*)(const BYTE*, int, BYTE*, int*, int);
    platform::os::Module library("Encryption.dll");
    auto call = library ? library.symbol<CryptFn>(exportName) : nullptr;
    if (!call) {
        return std::nullopt;
    }
    std::string out(outSize, '\0');
    int size = static_cast<int>(outSize);
    const int written = call(reinterpret_cast<const BYTE*>(in.data()), static_cast<int>(in.size()),
                             reinterpret_cast<BYTE*>(out.data()), &size, 1);
    if (written <= 0 || static_cast<size_t>(written) > outSize) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(written));
    return out;
}

// One profile line's record; nothing when the line ends too soon (fewer fields than the line
// needs), an invalid record (false in valid) otherwise.
struct ParsedLine {
    PROFILE_ITEM item{};
    bool valid = true;
};
std::optional<ParsedLine> parseLine(Framework& fw, const std::string& line, bool fileFields) {
    const std::vector<std::string> fields = fieldsOf(line);
    ParsedLine parsed;
    PROFILE_ITEM& item = parsed.item;
    const bool group = line[0] == 'G' || line[0] == 'g';
    item.header.kind = group ? engine::kItemKindGroup : engine::kItemKindEntry;
    if (group) {
        // A group line's fourth field is its member list (profile lists hold no groups).
        if (fields.size() < 4) {
            return std::nullopt;
        }
        parsed.valid = setField(item, kColumns[0], fields[0]) &&
                       setField(item, kColumns[1], fields[1]) &&
                       setField(item, kColumns[kProtocolColumn], fields[3]);
    } else {
        if (fields.size() < kColumns.size()) {
            return std::nullopt;
        }
        for (size_t f = 0; f < kColumns.size() && parsed.valid; ++f) {
            std::string value = fields[f];
            if (f == kPasswordColumn) {
                std::optional<std::string> password =
                    value.size() <= kScrambledMax ? plainPassword(value) : std::nullopt;
                if (!password) {
                    parsed.valid = false;
                    break;
                }
                value = *password;
            } else if (fileFields && kColumns[f].japanese && japanese(fw)) {
                auto converted = platform::os::convertCodePage(
                    value, platform::os::kCodePageJapanese, platform::os::kCodePageUtf8);
                if (!converted) {
                    parsed.valid = false;
                    break;
                }
                value = *converted;
            }
            if (kColumns[f].wording == Wording::Setting) {
                value = deviceValueToDefinitionText(value).value_or(value);
            }
            // A text longer than its record field is not cut: the profile is not taken.
            parsed.valid = setField(item, kColumns[f], value);
        }
        if (parsed.valid && item.hostKanjiCode[0] == '\0') {
            const std::string& list =
                fw.store(engine::kStoreWorking).defLists[static_cast<size_t>(kListHostKanjiCode)];
            const size_t comma = list.find(',');
            parsed.valid = comma == std::string::npos ||
                           setField(item, kColumns[kHostKanjiColumn], list.substr(comma + 1));
        }
    }
    parsed.valid = parsed.valid && validateProfileItem(fw, item);
    return parsed;
}

// The CSV line of a profile, CR LF ended; nothing when a password cannot be scrambled
// (scrambleFailed set) or a text field cannot be written in the Japanese code page.
std::optional<std::string> csvLine(Framework& fw, const PROFILE_ITEM& item, bool* scrambleFailed) {
    const std::string protocol = fieldText(item, kColumns[kProtocolColumn]);
    std::string line;
    for (size_t f = 0; f < kColumns.size(); ++f) {
        std::string value = fieldText(item, kColumns[f]);
        if (f == kPasswordColumn) {
            std::optional<std::string> scrambled = scrambledPassword(value);
            if (!scrambled) {
                *scrambleFailed = true;
                return std::nullopt;
            }
            value = *scrambled;
        } else if (f == kEncodeColumn) {
            value = encodeCommunicationValue(value, protocol);
        } else if (kColumns[f].wording == Wording::Setting) {
            value = deviceValueOf(value);
        } else if (kColumns[f].japanese && japanese(fw)) {
            auto converted = platform::os::convertCodePage(value, platform::os::kCodePageUtf8,
                                                           platform::os::kCodePageJapanese);
            if (!converted) {
                return std::nullopt;
            }
            value = *converted;
        }
        std::vector<char> quoted(value.size() * 2 + 3);
        if (!MakeCSVOneItem(value.c_str(), quoted.data(), static_cast<DWORD>(quoted.size()))) {
            return std::nullopt;
        }
        line += (f == 0 ? "" : ",");
        line += quoted.data();
    }
    return line + "\r\n";
}

} // namespace

// ---- Passwords ------------------------------------------------------------------------------

std::optional<std::string> scrambledPassword(std::string_view password) {
    if (password.empty()) {
        return std::string("\t");
    }
    std::optional<std::string> scrambled = scramble("Encryption", password, kScrambledMax);
    return scrambled ? std::optional<std::string>("\t" + *scrambled) : std::nullopt;
}

std::optional<std::string> plainPassword(std::string_view field) {
    if (field.empty() || field[0] != '\t') {
        return std::string(field);
    }
    if (field.size() == 1) {
        return std::string();
    }
    // The record's password field holds at most 255 bytes.
    return scramble("Decryption", field.substr(1), sizeof(PROFILE_ITEM::password) - 1);
}

// ---- Parsing --------------------------------------------------------------------------------

bool parseProfileText(Framework& fw, std::string_view text, int store, bool fileFields) {
    bool result = true;
    Lines lines(text);
    for (DWORD n = 1;; ++n) {
        const std::optional<std::string> line = lines.at(n);
        if (!line || line->empty()) {
            break;
        }
        const char first = (*line)[0];
        if (first != '#' && first != 'G' && first != 'g') {
            continue; // a header line
        }
        std::optional<ParsedLine> parsed = parseLine(fw, *line, fileFields);
        if (!parsed) {
            fw.noteUnreadRow(store, engine::kUnreadCutShort);
            return false; // a line that ends too soon ends the parse
        }
        // A refused line is noted: a device's list counts the rows not taken.
        if (!parsed->valid) {
            fw.noteUnreadRow(store, profileNumberValid(fw, fieldText(parsed->item.header.id))
                                        ? engine::kUnreadNotValid
                                        : engine::kUnreadNumberForm);
            result = false;
        } else if (!fw.addItem(parsed->item.header, store)) {
            fw.noteUnreadRow(store, engine::kUnreadBeyond);
            result = false;
        }
    }
    return result;
}

// ---- Export and import ----------------------------------------------------------------------

void exportProfilesToCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return;
    }
    // The file lists the profiles by number; the store keeps its own order.
    engine::ItemStore& working = fw.store(engine::kStoreWorking);
    const engine::ItemStore image = working;
    working.sortFlag[3] = false;
    fw.sortListByColumn(3);
    std::vector<std::string> lines;
    bool scrambleFailed = false;
    bool complete = true;
    for (int i = 0; i < working.count && complete; ++i) {
        const auto* item = reinterpret_cast<const PROFILE_ITEM*>(working.item(i));
        if (item->header.deleted) {
            continue;
        }
        std::optional<std::string> line = csvLine(fw, *item, &scrambleFailed);
        complete = line.has_value();
        if (line) {
            lines.push_back(std::move(*line));
        }
    }
    working = image;
    CSV_ITEM_LIST* list = nullptr;
    const std::string header = std::string(kCsvHeader) + "\r\n";
    bool written = complete &&
                   AllocHeapAreaAndSetData(&list, header.data(), static_cast<DWORD>(header.size()));
    for (size_t i = 0; i < lines.size() && written; ++i) {
        written = AllocHeapAreaAndSetData(&list, lines[i].data(),
                                          static_cast<DWORD>(lines[i].size())) != 0;
    }
    written = written && MakeCSVFile(path.c_str(), list, 1) != 0;
    FreeHeapArea(&list);
    if (!written) {
        // A file without the passwords, or without some profiles, would lose them unseen.
        fw.showWarning(3002, scrambleFailed ? 3701 : 3702);
    }
}

bool importProfilesFromCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    fw.initImportItemStore();
    int failure = 3018;
    auto import = [&] {
        const DWORD size = FileSizeGet(path.c_str());
        if (size == 0 || size > CSV_TEXT_MAX) {
            return false;
        }
        std::string file(size, '\0');
        if (FileRead(path.c_str(), file.data(), size) != size) {
            return false;
        }
        const std::optional<std::string> converted = fw.convertCsvForTarget(file);
        const std::string& text = converted ? *converted : file;
        Lines lines(text);
        const std::optional<std::string> header = lines.at(1);
        if (!header || header->empty() || header->find("User Name") == std::string::npos) {
            return false;
        }
        const int maximum = fw.store(engine::kStoreWorking).itemCapacity;
        int count = 0;
        for (DWORD n = 2; count <= maximum; ++n) {
            const std::optional<std::string> line = lines.at(n);
            if (!line || line->empty()) {
                break;
            }
            ++count;
        }
        if (count > maximum) {
            failure = 3029;
            return false;
        }
        return parseProfileText(fw, text, engine::kStoreImport, true);
    };
    if (!import()) {
        fw.showWarning(3002, failure);
        return false;
    }
    return true;
}

} // namespace faldor
