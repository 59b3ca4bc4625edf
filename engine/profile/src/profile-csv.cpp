// The profile text parser (CSV files and the device's list), the scrambled passwords of the CSV
// files, and the CSV export and import.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "lang/ids.h"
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
    int labelId;       // the field's name in messages
    size_t deviceSize; // bytes of the device record's field, its terminator included
};
#define FIELD(member, device, wording, japanese, label)                                            \
    Column {                                                                                       \
        offsetof(PROFILE_ITEM, member), sizeof(PROFILE_ITEM::member), Wording::wording, japanese,  \
            label, sizeof(SERVER_PROFILE_RECORD_VER2::device)                                      \
    }
constexpr size_t kIdOffset = offsetof(PROFILE_ITEM, header) + offsetof(engine::ItemHeader, id);
const std::array<Column, 25> kColumns = {{
    Column{kIdOffset, 16, Wording::Plain, false, lang::kStringFieldEntryNumber,
           sizeof(SERVER_PROFILE_RECORD_VER2::EntryNumber)},
    FIELD(name, Name, Plain, true, lang::kStringFieldName),
    FIELD(protocol, Protocol, Plain, false, lang::kStringFieldProtocol),
    FIELD(targetURL, TargetURL, Plain, true, lang::kStringFieldTargetUrl),
    FIELD(portNumber, PortNumber, Plain, true, lang::kStringFieldPortNumber),
    FIELD(ftpPassiveMode, FTPPassiveMode, Setting, false, lang::kStringFieldFtpPassiveMode),
    FIELD(userName, UserID, Plain, true, lang::kStringFieldUserName),
    FIELD(password, Password, Plain, false, lang::kStringFieldPassword),
    FIELD(hostKanjiCode, FTPCodeType, Setting, false, lang::kStringFieldHostCharacterCode),
    FIELD(cifsCharacterSet, CIFSCodeType, Setting, false, lang::kStringFieldCifsCharacterSet),
    FIELD(encodeCommunication, EncipherMode, Setting, false, lang::kStringFieldEncryption),
    FIELD(fileName, FileName, Plain, true, lang::kStringFieldFileName),
    FIELD(subFolder, Subfolder, Setting, false, lang::kStringFieldSubFolder),
    FIELD(colorFileFormat, ColorFileFormat, Plain, false, lang::kStringFieldColourFileFormat),
    FIELD(colorCompressionRate, ColorCompressionRate, Setting, false,
          lang::kStringFieldColourCompression),
    FIELD(colorResolution, ColorResolution, Plain, false, lang::kStringFieldColourResolution),
    FIELD(grayFileFormat, GrayFileFormat, Plain, false, lang::kStringFieldGreyFileFormat),
    FIELD(grayCompressionRate, GrayCompressionRate, Setting, false,
          lang::kStringFieldGreyCompression),
    FIELD(grayResolution, GrayResolution, Plain, false, lang::kStringFieldGreyResolution),
    FIELD(bwFileFormat, BwFileFormat, Plain, false, lang::kStringFieldBlackWhiteFileFormat),
    FIELD(bwCompressionRate, BwCompressionRate, Setting, false,
          lang::kStringFieldBlackWhiteCompression),
    FIELD(bwResolution, BwResolution, Plain, false, lang::kStringFieldBlackWhiteResolution),
    FIELD(density, Density, Plain, false, lang::kStringFieldDensity),
    FIELD(documentSize, DocumentSize, Setting, false, lang::kStringFieldDocumentSize),
    FIELD(grayscale, Grayscale, Setting, false, lang::kStringFieldGreyscale),
}};
#undef FIELD
constexpr size_t kProtocolColumn = 2;
constexpr size_t kPasswordColumn = 7;
constexpr size_t kHostKanjiColumn = 8;
constexpr size_t kEncodeColumn = 10;

const char* fieldAt(const PROFILE_ITEM& item, const Column& column) {
    return reinterpret_cast<const char*>(&item) + column.offset;
}

std::string fieldText(const PROFILE_ITEM& item, const Column& column) {
    return faldor::fieldText(fieldAt(item, column), column.size);
}

std::string_view fieldView(const PROFILE_ITEM& item, const Column& column) {
    return faldor::fieldView(fieldAt(item, column), column.size);
}

// Puts a text without NUL into an empty record field (all zero bytes, as parseLine's record
// begins); false when it does not fit.
bool putField(PROFILE_ITEM& item, const Column& column, std::string_view value) {
    if (value.size() >= column.size) {
        return false;
    }
    std::memcpy(reinterpret_cast<char*>(&item) + column.offset, value.data(), value.size());
    return true;
}

// Puts any text into an empty record field; false when it does not fit or holds a NUL.
bool setField(PROFILE_ITEM& item, const Column& column, std::string_view value) {
    return value.find('\0') == std::string_view::npos && putField(item, column, value);
}

// Whether a field's text, as an entry line holds it (no NUL), fits its device record field as a
// write sends it, CSV-quoted; what fitsDeviceRecord finds of that field. A setting fits as its
// text does: a map's wording holds no comma or quote and fits any setting field, and so does the
// encryption's "FTPNONE" or "CIFSNONE".
bool fitsDeviceField(const Column& column, std::string_view text) {
    // Quoted, a text grows by its quotes and two more bytes at most.
    return text.size() * 2 + 2 < column.deviceSize ||
           engine::CsvFiles::fitsDeviceField(text, column.deviceSize);
}

// What one pass over a field's bytes finds: whether they are all ASCII (then the text is UTF-8
// and each byte a character), and whether one is a byte below a space (of which a device record
// cannot carry NUL, CR, LF, FF and ESC).
struct FieldScan {
    bool ascii = true;
    bool control = false;
};
FieldScan scanField(std::string_view text) {
    // Eight bytes at a time: a byte below a space sets its top bit in (word - 0x20 in each byte)
    // & ~word, and no word without one sets any (the borrow runs only from such a byte on).
    constexpr uint64_t kEach = 0x0101'0101'0101'0101u;
    constexpr uint64_t kTops = 0x8080'8080'8080'8080u;
    uint64_t any = 0;
    uint64_t below = 0;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        any |= word;
        below |= (word - 0x20 * kEach) & ~word & kTops;
    }
    if (at < text.size()) {
        // The last bytes in one word, filled up with spaces (ASCII, not below a space).
        char last[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        for (size_t k = 0; at + k < text.size(); ++k) {
            last[k] = text[at + k];
        }
        uint64_t word;
        std::memcpy(&word, last, 8);
        any |= word;
        below |= (word - 0x20 * kEach) & ~word & kTops;
    }
    return {(any & kTops) == 0, below != 0};
}

bool japanese(const Framework& fw) {
    return fw.settings().countryCode() == "JPN";
}

constexpr const char* kScramblerLibrary = "Encryption.dll";

// The Encryption library with its two calls looked up (null when the library or a call is
// missing), and the file it was loaded from.
struct Scrambler {
    using CryptFn = int (*)(const BYTE*, int, BYTE*, int*, int);
    explicit Scrambler(std::filesystem::path from)
        : file(std::move(from)), library(kScramblerLibrary) {
        if (library) {
            encrypt = library.symbol<CryptFn>("Encryption");
            decrypt = library.symbol<CryptFn>("Decryption");
        }
    }
    std::filesystem::path file;
    platform::os::Module library;
    CryptFn encrypt = nullptr;
    CryptFn decrypt = nullptr;
};

// The scrambler of the suite folder: loaded at its first use and kept for the files and lists
// read or written after, where a load and unload for each file would cost more than the rest of
// an import together. It is let go once its file has left the suite folder, as a fresh load
// would fail then; a library that did not load is tried again at the next use. Null when the
// library's file is not there. Shared: a device list is read on a worker thread.
std::shared_ptr<const Scrambler> suiteScrambler() {
    static std::mutex mutex;
    static std::shared_ptr<const Scrambler> kept;
    const std::optional<std::filesystem::path> file =
        platform::os::resolveModuleName(kScramblerLibrary);
    std::error_code error;
    const bool present = file && std::filesystem::is_regular_file(*file, error);
    const std::lock_guard<std::mutex> lock(mutex);
    if (!present) {
        kept.reset();
        return nullptr;
    }
    if (kept && kept->file == *file) {
        return kept;
    }
    auto loaded = std::make_shared<const Scrambler>(*file);
    kept = loaded->library ? loaded : nullptr;
    return loaded;
}

// The scrambler while a whole file or list is read or written: found once for all its
// passwords, at the first one that needs it.
struct ScramblerScope {
    bool found = false;
    std::shared_ptr<const Scrambler> scrambler;
};
thread_local ScramblerScope* t_scrambler = nullptr;

class ScramblerForAll {
public:
    ScramblerForAll() : m_outer(t_scrambler) {
        if (!m_outer) {
            t_scrambler = &m_own;
        }
    }
    ~ScramblerForAll() {
        if (!m_outer) {
            t_scrambler = nullptr;
        }
    }
    ScramblerForAll(const ScramblerForAll&) = delete;
    ScramblerForAll& operator=(const ScramblerForAll&) = delete;

private:
    ScramblerScope* m_outer;
    ScramblerScope m_own;
};

// A scrambled password field holds the TAB and two bytes for each byte of the password.
constexpr size_t kScrambledMax = 2047;

// The Encryption library's call in mode 1 (Encryption, else Decryption) into at most outSize
// bytes.
std::optional<std::string> scramble(bool encrypt, std::string_view in, size_t outSize) {
    if (in.empty()) {
        return std::nullopt;
    }
    std::shared_ptr<const Scrambler> own;
    if (t_scrambler && !t_scrambler->found) {
        t_scrambler->scrambler = suiteScrambler();
        t_scrambler->found = true;
    } else if (!t_scrambler) {
        own = suiteScrambler();
    }
    const Scrambler* scrambler = t_scrambler ? t_scrambler->scrambler.get() : own.get();
    const Scrambler::CryptFn call = !scrambler ? nullptr
                                    : encrypt  ? scrambler->encrypt
                                               : scrambler->decrypt;
    if (!call) {
        return std::nullopt;
    }
    std::array<char, kScrambledMax> out;
    outSize = std::min(outSize, out.size());
    int size = static_cast<int>(outSize);
    const int written = call(reinterpret_cast<const BYTE*>(in.data()), static_cast<int>(in.size()),
                             reinterpret_cast<BYTE*>(out.data()), &size, 1);
    if (written <= 0 || static_cast<size_t>(written) > outSize) {
        return std::nullopt;
    }
    return std::string(out.data(), static_cast<size_t>(written));
}

// A password the device can take: text without control characters (a password unscrambled
// from a field that a spreadsheet re-encoded is not).
bool devicePassword(const std::string& password) {
    return platform::os::isValidUtf8(password) &&
           std::none_of(password.begin(), password.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

using Fault = engine::CsvFiles::ListFault;

// One profile line's record, or why it cannot be taken (its line put in by the caller). file: a
// CSV file's line (the text fields checked to be text of the file's code page, the Japanese
// ones converted for the country code "JPN").
std::optional<Fault> parseLine(Framework& fw, const ProfileChecks& checks,
                               const csvreader::Record& line, bool file, PROFILE_ITEM* out) {
    const auto& fields = line.fields;
    PROFILE_ITEM& item = *out;
    std::memset(&item, 0, sizeof item);
    const std::string_view number = fields[0];
    const char first = number.empty() ? '\0' : number[0];
    const bool group = first == 'G' || first == 'g';
    item.header.kind = group ? engine::kItemKindGroup : engine::kItemKindEntry;
    auto label = [&](size_t f) { return fw.languageModules().string(kColumns[f].labelId); };
    auto tooLong = [&](size_t f) {
        return Fault{
            0, engine::kFaultRecordField, {label(f), std::to_string(kColumns[f].size - 1)}};
    };
    // The bytes of each field's text as it went into the record (the record's other fields are
    // empty), and whether every one fits its device record field as a write sends it: then the
    // whole record is not measured again.
    std::array<size_t, kColumns.size()> sizes{};
    bool fitsDevice = !group;
    if (group) {
        // A group line's fourth field is its member list (profile lists hold no groups).
        if (fields.size() < 4) {
            return Fault{0, engine::kFaultFewFields, {}};
        }
        const std::pair<size_t, size_t> parts[] = {{0, 0}, {1, 1}, {3, kProtocolColumn}};
        for (const auto& [from, to] : parts) {
            if (!setField(item, kColumns[to], fields[from])) {
                return tooLong(to);
            }
            sizes[to] = fields[from].size();
        }
    } else {
        if (fields.size() < kColumns.size()) {
            return Fault{0, engine::kFaultFewFields, {}};
        }
        const bool japaneseFile = file && japanese(fw);
        std::string changed; // a field's text where it differs from the file's
        for (size_t f = 0; f < kColumns.size(); ++f) {
            const std::string_view value = fields[f];
            std::string_view text = value;
            auto take = [&](std::string v) {
                changed = std::move(v);
                text = changed;
            };
            // The password is checked as it is unscrambled, not as the file holds it.
            const FieldScan scan = f == kPasswordColumn ? FieldScan{} : scanField(value);
            if (f == kPasswordColumn) {
                std::optional<std::string> password =
                    value.size() <= kScrambledMax ? plainPassword(value) : std::nullopt;
                // A program that read the file as text and saved it again put the replacement
                // character where the scrambled bytes were no text of its own.
                const bool reencoded = file && value.starts_with('\t') &&
                                       value.find("\xEF\xBF\xBD") != std::string_view::npos;
                if (!password || reencoded || (file && !devicePassword(*password))) {
                    return Fault{0, kFaultPassword, {}};
                }
                take(std::move(*password));
            } else if (japaneseFile && kColumns[f].japanese) {
                auto converted = platform::os::convertCodePage(
                    value, platform::os::kCodePageJapanese, platform::os::kCodePageUtf8);
                if (!converted) {
                    return Fault{0, engine::kFaultEncoding, {label(f)}};
                }
                take(std::move(*converted));
            } else if (file && !scan.ascii && !platform::os::isValidUtf8(value)) {
                return Fault{0, engine::kFaultEncoding, {label(f)}};
            }
            // A byte the device record cannot carry is refused, never cut at (a NUL from the
            // device too). The file's own text was scanned above.
            const bool unchanged = text.data() == value.data();
            if (!unchanged || scan.control) {
                if (file ? !engine::CsvFiles::recordCarries(text)
                         : text.find('\0') != std::string_view::npos) {
                    return Fault{0, engine::kFaultCharacter, {label(f)}};
                }
            }
            if (kColumns[f].wording == Wording::Setting) {
                if (std::optional<std::string_view> definition =
                        deviceValueToDefinitionText(text)) {
                    text = *definition;
                }
            }
            // A text longer than its record field is not cut: the profile is not taken. The text
            // holds no NUL (refused above).
            if (!putField(item, kColumns[f], text)) {
                return tooLong(f);
            }
            sizes[f] = text.size();
            fitsDevice = fitsDevice && fitsDeviceField(kColumns[f], text);
        }
        if (item.hostKanjiCode[0] == '\0') {
            const std::string& list = fw.itemStores()
                                          .store(engine::kStoreWorking)
                                          .defLists[static_cast<size_t>(kListHostKanjiCode)];
            const size_t comma = list.find(',');
            if (comma != std::string::npos) {
                const std::string_view fallback = std::string_view(list).substr(comma + 1);
                if (!setField(item, kColumns[kHostKanjiColumn], fallback)) {
                    return tooLong(kHostKanjiColumn);
                }
                sizes[kHostKanjiColumn] = fallback.size();
                fitsDevice = fitsDevice && fitsDeviceField(kColumns[kHostKanjiColumn], fallback);
            }
        }
    }
    // The entry page's length limits (in characters), which a file must keep as well. A text
    // has at most as many characters as bytes: only a longer one is counted.
    const std::pair<size_t, LengthLimit> limited[] = {
        {1, kLimitName},      {3, kLimitUrl},
        {6, kLimitUserName},  {kPasswordColumn, kLimitPassword},
        {11, kLimitFileName},
    };
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    for (const auto& [column, limitIndex] : limited) {
        const int limit = working.limits[static_cast<size_t>(limitIndex)];
        if (file && limit > 0 && sizes[column] > static_cast<size_t>(limit) &&
            engine::CsvFiles::characterCount(fieldView(item, kColumns[column])) > limit) {
            return Fault{0, engine::kFaultTooLong, {label(column), std::to_string(limit)}};
        }
    }
    int invalidLabel = 0;
    if (!checks.valid(item, &invalidLabel)) {
        return Fault{0, engine::kFaultInvalid, {fw.languageModules().string(invalidLabel)}};
    }
    // What the device's record holds: a write sends each field CSV-quoted.
    if (file && !fitsDevice && !fitsDeviceRecord(item, &invalidLabel)) {
        for (size_t f = 0; f < kColumns.size(); ++f) {
            if (kColumns[f].labelId == invalidLabel) {
                return tooLong(f);
            }
        }
    }
    return std::nullopt;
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
        line += (f == 0 ? "" : ",");
        if (f == kPasswordColumn) {
            // The scrambled bytes may hold a line feed: quoted, the field stays one field.
            line += csvreader::quoted(value);
            continue;
        }
        std::vector<char> quoted(value.size() * 2 + 3);
        if (!MakeCSVOneItem(value.c_str(), quoted.data(), static_cast<DWORD>(quoted.size()))) {
            return std::nullopt;
        }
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
    std::optional<std::string> scrambled = scramble(true, password, kScrambledMax);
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
    return scramble(false, field.substr(1), sizeof(PROFILE_ITEM::password) - 1);
}

// An older export's line is too short where the reader ended it at a lone line feed of a
// scrambled password (its field begins with TAB): the lines that continue it, each begun right
// after that line feed, are joined to it.
std::vector<csvreader::Record> profileFileRecords(std::vector<csvreader::Record> records) {
    const auto cut = [](const csvreader::Record& line) {
        return line.fields.size() < kColumns.size() && line.fields.size() > kPasswordColumn &&
               line.fields[kPasswordColumn].starts_with('\t');
    };
    if (std::none_of(records.begin(), records.end(), cut)) {
        return records;
    }
    std::vector<csvreader::Record> joined;
    joined.reserve(records.size());
    for (size_t n = 0; n < records.size(); ++n) {
        csvreader::Record line = std::move(records[n]);
        while (cut(line) && n + 1 < records.size()) {
            const csvreader::Record& next = records[n + 1];
            const char* end = line.text.data() + line.text.size();
            if (next.text.data() != end + 1 || *end != '\n') {
                break;
            }
            line.text = std::string_view(line.text.data(), line.text.size() + 1 + next.text.size());
            line.fields = csvreader::fieldsOf(line.text);
            ++n;
        }
        joined.push_back(std::move(line));
    }
    return joined;
}

// ---- Parsing --------------------------------------------------------------------------------

bool parseProfileText(Framework& fw, std::string_view text, int store) {
    const csvreader::Table table = csvreader::read(text, {.lineByLine = true});
    Fault fault;
    return parseProfileRecords(fw, table.records, store, false, &fault) && table.ok();
}

bool parseProfileRecords(Framework& fw, const std::vector<csvreader::Record>& records, int store,
                         bool file, engine::CsvFiles::ListFault* fault) {
    *fault = {};
    const ScramblerForAll scrambler;
    const ProfileChecks checks(fw);
    for (size_t n = 0; n < records.size(); ++n) {
        const csvreader::Record& line = records[n];
        const char first = line.fields[0].empty() ? '\0' : line.fields[0][0];
        if (first != '#' && first != 'G' && first != 'g') {
            if (file && n > 0) {
                *fault = {line.line, engine::kFaultNotItem, {}};
                return false;
            }
            continue; // a header line
        }
        PROFILE_ITEM item; // parseLine empties it
        std::optional<Fault> why = parseLine(fw, checks, line, file, &item);
        const std::string number = faldor::fieldText(item.header.id);
        if (!why && file && fw.itemStores().findItemById(store, number) >= 0) {
            why = Fault{0, engine::kFaultTwice, {number}};
        }
        if (!why && !fw.itemStores().addItem(item.header, store)) {
            why = Fault{
                0, engine::kFaultTooMany, {std::to_string(fw.itemStores().store(store).capacity)}};
        }
        // A device's list counts the rows it did not take, by their reason.
        if (why && !file) {
            fw.itemStores().noteUnreadRow(store, why->reasonId != engine::kFaultFewFields &&
                                                         why->reasonId != engine::kFaultTooMany &&
                                                         !checks.numberValid(number)
                                                     ? engine::kUnreadNumberForm
                                                     : engine::unreadReasonOf(why->reasonId));
        }
        if (why && fault->reasonId == 0) {
            *fault = std::move(*why);
            fault->line = line.line;
        }
        // A line with too few fields ends a device list's parse; a file is refused whole anyway.
        if (why && (file || fault->reasonId == engine::kFaultFewFields)) {
            return false;
        }
    }
    return fault->reasonId == 0;
}

// ---- Export and import ----------------------------------------------------------------------

void exportProfilesToCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return;
    }
    // The file lists the profiles by number; the store keeps its own order.
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const engine::ItemStore image = working;
    working.sortFlag[3] = false;
    fw.itemStores().sortListByColumn(3);
    std::string text = std::string(kCsvHeader) + "\r\n";
    const ScramblerForAll scrambler;
    bool scrambleFailed = false;
    std::string unwritable; // the profile whose line cannot be written
    for (int i = 0; i < working.count && unwritable.empty(); ++i) {
        const auto* item = reinterpret_cast<const PROFILE_ITEM*>(working.item(i));
        if (item->header.deleted) {
            continue;
        }
        std::optional<std::string> line = csvLine(fw, *item, &scrambleFailed);
        if (line) {
            text += *line;
        } else {
            unwritable = faldor::fieldText(item->header.id) + " " + faldor::fieldText(item->name);
        }
    }
    working = image;
    // A file without the passwords, or without some profiles, would lose them unseen.
    if (scrambleFailed) {
        fw.showWarning(lang::kStringWarning, lang::kStringProfilePasswordsNotScrambled);
    } else if (!unwritable.empty()) {
        fw.messageBoxText(
            lang::kStringWarning,
            engine::Settings::formatText(
                fw.languageModules().string(lang::kStringProfileTextNotInCharacterSet), unwritable),
            platform::ui::kMbOk | platform::ui::kMbIconWarning);
    } else if (!fw.csv().writeExportFile(path, text)) {
        fw.showWarning(lang::kStringWarning, lang::kStringProfileFileCannotBeWritten);
    }
}

bool importProfilesFromCsv(Framework& fw, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    fw.itemStores().initImportItemStore();
    Fault fault;
    auto import = [&] {
        std::optional<engine::CsvFiles::ListFile> file =
            fw.csv().readListFile(path, lang::kStringFileCannotBeImported, &fault);
        if (!file) {
            return false;
        }
        const std::vector<csvreader::Record> records =
            profileFileRecords(std::move(file->table.records));
        if (records.empty() ||
            csvreader::joined(records[0].fields).find("User Name") == std::string::npos) {
            fault = {records.empty() ? 0 : records[0].line,
                     records.empty() ? lang::kStringFileCannotBeImported : engine::kFaultHeader,
                     {}};
            return false;
        }
        const int maximum = fw.itemStores().store(engine::kStoreWorking).itemCapacity;
        if (static_cast<int>(records.size()) - 1 > maximum) {
            fault = {records[static_cast<size_t>(std::max(maximum, 0)) + 1].line,
                     engine::kFaultTooMany,
                     {std::to_string(std::max(maximum, 0))}};
            return false;
        }
        // The import store is filled in one merge: each row's number looked up in its index.
        const engine::StoreMerge merge(fw, engine::kStoreImport);
        return parseProfileRecords(fw, records, engine::kStoreImport, true, &fault);
    };
    if (!import()) {
        // Nothing is half imported: the import store keeps no profile of a refused file.
        fw.itemStores().initImportItemStore();
        fw.commands().showListFault(fault);
        return false;
    }
    return true;
}

} // namespace faldor
