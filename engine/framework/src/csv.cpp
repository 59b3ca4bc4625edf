// The CSV part (engine/csv-files.h), and the framework's boxes of a refused import and of a value
// too long for the device.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/csv-files.h"
#include "engine/framework.h"
#include "engine/settings.h"
#include "lang/ids.h"
#include "platform/os/atomic-file.h"
#include "platform/os/codepage.h"
#include "platform/ui/services.h"
#include "tools/csv.h"
#include "tools/ini.h"

namespace engine {
namespace {

// The reasons of the reader's faults.
int faultReason(csvreader::Fault fault) {
    return fault == csvreader::Fault::UnclosedQuote ? kFaultUnclosedQuote : kFaultTextAfterQuote;
}

// Whether a text holds any of the bytes, eight bytes at a time: most texts hold none, and a
// plain scan compares every byte with each of them.
template <char... Bytes> bool holdsAnyOf(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // Non-zero when a byte of the word is zero (exactly when: the first zero byte always shows).
    auto zeroByte = [](uint64_t word) { return (word - kOnes) & ~word & kHigh; };
    // When every byte sought is a control character (below 0x20), a word without any such byte,
    // nearly every word of a text, is passed with one test: non-zero exactly when a byte of the
    // word is below 0x20.
    constexpr bool controls = ((static_cast<unsigned char>(Bytes) < 0x20) && ...);
    auto controlByte = [](uint64_t word) { return (word - kOnes * 0x20) & ~word & kHigh; };
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (controls && controlByte(word) == 0) {
            continue;
        }
        if ((zeroByte(word ^ (kOnes * static_cast<unsigned char>(Bytes))) | ...) != 0) {
            return true;
        }
    }
    for (; i < text.size(); ++i) {
        if (((text[i] == Bytes) || ...)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CsvFiles::japanese() const {
    return m_settings.countryCode() == "JPN";
}

std::optional<CsvFiles::ListFile> CsvFiles::readListFile(const std::string& path, int fallback,
                                                         ListFault* fault) const {
    *fault = ListFault{0, fallback, {}};
    const DWORD size = path.empty() ? 0 : FileSizeGet(path.c_str());
    if (size == 0 || size > CSV_TEXT_MAX) {
        return std::nullopt;
    }
    std::string file(size, '\0');
    if (FileRead(path.c_str(), file.data(), size) != size) {
        return std::nullopt;
    }
    ListFile list;
    std::optional<std::string> converted = m_convert(file);
    list.text = std::make_unique<std::string>(converted ? std::move(*converted) : std::move(file));
    list.table = csvreader::read(*list.text);
    if (!list.table.ok()) {
        *fault = ListFault{list.table.faultLine, faultReason(list.table.fault), {}};
        return std::nullopt;
    }
    *fault = ListFault{};
    return list;
}

std::optional<std::string> CsvFiles::listFieldText(const std::string& field) const {
    if (japanese()) {
        return platform::os::convertCodePage(field, platform::os::kCodePageJapanese,
                                             platform::os::kCodePageUtf8);
    }
    // ASCII, most fields, is UTF-8 without a closer look.
    const bool ascii = std::all_of(field.begin(), field.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && !platform::os::isValidUtf8(field)) {
        return std::nullopt;
    }
    return field;
}

void Commands::showListFault(const CsvFiles::ListFault& fault) {
    const std::string reason =
        Settings::formatText(m_fw.m_languageModules.string(fault.reasonId), fault.values);
    const std::string text = fault.line > 0
                                 ? Settings::formatText(m_fw.m_languageModules.string(kFaultLine),
                                                        {std::to_string(fault.line), reason})
                                 : reason;
    m_fw.messageBoxText(lang::kStringWarning, text,
                        platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

bool CsvFiles::writeExportFile(const std::string& path, std::string_view text) {
    return !path.empty() && platform::os::writePrivateFileAtomically(path, text);
}

bool CsvFiles::fitsDeviceField(std::string_view value, size_t fieldSize) {
    // The quoting only adds bytes: a value that fills the field alone does not fit.
    if (value.size() >= fieldSize) {
        return false;
    }
    // Most values hold no NUL, comma or quote, and then fit as they are.
    if (!holdsAnyOf<'\0', ',', '"'>(value)) {
        return true;
    }
    // One pass: a NUL never fits; a comma or quote adds the enclosing quotes, each quote its twin.
    bool quoted = false;
    size_t quotes = 0;
    for (char c : value) {
        if (c == '\0') {
            return false;
        }
        quoted = quoted || c == ',' || c == '"';
        quotes += c == '"' ? 1 : 0;
    }
    return value.size() + (quoted ? 2 + quotes : 0) < fieldSize;
}

bool CsvFiles::quoteDeviceField(const std::string& value, char* field, size_t fieldSize) {
    if (!field || !fitsDeviceField(value, fieldSize)) {
        return false;
    }
    return MakeCSVOneItem(value.c_str(), field, static_cast<DWORD>(fieldSize)) != 0;
}

void Commands::showValueTooLong(int labelId, size_t fieldSize) {
    m_fw.messageBoxText(lang::kStringWarning,
                        Settings::formatText(m_fw.m_languageModules.string(kValueTooLongId),
                                             {m_fw.m_languageModules.string(labelId),
                                              std::to_string(fieldSize - 1)}),
                        platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

bool CsvFiles::recordCarries(std::string_view text) {
    return !holdsAnyOf<'\0', '\r', '\n', '\f', '\x1b'>(text);
}

int CsvFiles::characterCount(std::string_view text) {
    int n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::optional<std::vector<CsvFiles::CsvRow>> CsvFiles::readCsvFile(const std::string& path,
                                                                   int* badLine) const {
    if (badLine) {
        *badLine = 0;
    }
    const DWORD size = FileSizeGet(path.c_str());
    if (size == 0 || size > CSV_TEXT_MAX) {
        return std::nullopt;
    }
    std::string text(size, '\0');
    if (FileRead(path.c_str(), text.data(), size) != size) {
        return std::nullopt;
    }
    return rowsOf(text, badLine, [this](const std::string& field) { return listFieldText(field); });
}

std::optional<std::vector<CsvFiles::CsvRow>> CsvFiles::parseCsvText(const std::string& text,
                                                                    int* badLine) {
    return rowsOf(text, badLine, [](const std::string& field) {
        return platform::os::isValidUtf8(field) ? std::optional<std::string>(field) : std::nullopt;
    });
}

std::optional<std::vector<CsvFiles::CsvRow>>
CsvFiles::rowsOf(const std::string& text, int* badLine,
                 const std::function<std::optional<std::string>(const std::string&)>& fieldText) {
    if (badLine) {
        *badLine = 0;
    }
    const csvreader::Table table = csvreader::read(text);
    if (!table.ok()) {
        if (badLine) {
            *badLine = table.faultLine;
        }
        return std::nullopt;
    }
    std::vector<CsvRow> rows;
    for (const csvreader::Record& record : table.records) {
        CsvRow row;
        for (const std::string& field : record.fields) {
            std::optional<std::string> value = fieldText(field);
            if (!value) {
                if (badLine) {
                    *badLine = record.line;
                }
                return std::nullopt;
            }
            row.push_back(std::move(*value));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool CsvFiles::writeCsvFile(const std::string& path, const std::vector<CsvRow>& rows) const {
    if (path.empty() || rows.empty()) {
        return false;
    }
    std::string text;
    for (const CsvRow& row : rows) {
        std::string line;
        for (size_t f = 0; f < row.size(); ++f) {
            const std::string& value = row[f];
            // A line break would split the row, and a NUL would end the field there: a field
            // that cannot be written exactly fails the whole file, which is then not written.
            if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
                return false;
            }
            std::vector<char> quoted(value.size() * 2 + 3);
            if (!MakeCSVOneItem(value.c_str(), quoted.data(), static_cast<DWORD>(quoted.size()))) {
                return false;
            }
            std::string piece = quoted.data();
            if (f == 0 && piece.empty()) {
                piece = "\"\"";
            }
            line += (f == 0 ? "" : ",") + piece;
        }
        if (japanese()) {
            auto converted = platform::os::convertCodePage(line, platform::os::kCodePageUtf8,
                                                           platform::os::kCodePageJapanese);
            if (!converted) {
                return false;
            }
            line = *converted;
        }
        text += line + "\r\n";
    }
    return writeExportFile(path, text);
}

} // namespace engine
