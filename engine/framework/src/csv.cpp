// CSV files of the engines, read and written with Tools' CSV routines: UTF-8 (a byte-order mark
// is skipped), or the Japanese code page when the country code is "JPN"; CR LF line ends on
// write, CR LF, LF or CR on read. A file is read whole and judged whole: one malformed line
// fails the read and names the line.
#include <cstring>

#include "engine/framework.h"
#include "platform/os/codepage.h"
#include "tools/csv.h"
#include "tools/ini.h"

namespace engine {
namespace {

// A line whose quoting the field reader can follow: a quoted field ends with a quote that is
// followed by a comma or the end of the line, and "" stands for a quote inside it.
bool wellQuoted(const std::string& line) {
    size_t i = 0;
    for (;;) {
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    return false; // the quote is never closed
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            if (i == line.size()) {
                return true;
            }
            if (line[i] != ',') {
                return false;
            }
            ++i;
            continue;
        }
        size_t comma = line.find(',', i);
        if (comma == std::string::npos) {
            return true;
        }
        i = comma + 1;
    }
}

bool japanese(const std::string& country) {
    return country == "JPN";
}

} // namespace

std::optional<std::vector<Framework::CsvRow>> Framework::readCsvFile(const std::string& path,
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
    if (japanese(m_countryCode)) {
        auto converted = platform::os::convertCodePage(text, platform::os::kCodePageJapanese,
                                                       platform::os::kCodePageUtf8);
        if (!converted) {
            if (badLine) {
                *badLine = 1;
            }
            return std::nullopt;
        }
        text = *converted;
    } else if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return parseCsvText(text, badLine);
}

std::optional<std::vector<Framework::CsvRow>> Framework::parseCsvText(const std::string& text,
                                                                      int* badLine) {
    if (badLine) {
        *badLine = 0;
    }
    std::vector<CsvRow> rows;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos =
            end == std::string::npos
                ? text.size()
                : end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2
                                                                                               : 1);
        ++lineNumber;
        if (line.empty() && pos >= text.size()) {
            break; // the end of the last line
        }
        if (!platform::os::isValidUtf8(line) || !wellQuoted(line)) {
            if (badLine) {
                *badLine = lineNumber;
            }
            return std::nullopt;
        }
        CsvRow row;
        std::vector<char> field(line.size() + 1);
        const char* cursor = line.c_str();
        while (cursor) {
            cursor = GetCSVOneItem(cursor, field.data(), static_cast<DWORD>(field.size()));
            row.emplace_back(field.data());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool Framework::writeCsvFile(const std::string& path, const std::vector<CsvRow>& rows) const {
    if (path.empty() || rows.empty()) {
        return false;
    }
    CSV_ITEM_LIST* list = nullptr;
    auto add = [&](std::string piece) {
        if (japanese(m_countryCode)) {
            auto converted = platform::os::convertCodePage(piece, platform::os::kCodePageUtf8,
                                                           platform::os::kCodePageJapanese);
            if (!converted) {
                return false;
            }
            piece = *converted;
        }
        return AllocHeapAreaAndSetData(&list, piece.data(), static_cast<DWORD>(piece.size())) != 0;
    };
    bool ok = true;
    for (size_t r = 0; r < rows.size() && ok; ++r) {
        for (size_t f = 0; f < rows[r].size() && ok; ++f) {
            const std::string& value = rows[r][f];
            if (value.find_first_of("\r\n") != std::string::npos) {
                ok = false; // a line break would split the row
                break;
            }
            std::vector<char> quoted(value.size() * 2 + 3);
            if (!MakeCSVOneItem(value.c_str(), quoted.data(), static_cast<DWORD>(quoted.size()))) {
                ok = false;
                break;
            }
            std::string piece = quoted.data();
            if (f == 0) {
                if (piece.empty()) {
                    piece = "\"\"";
                }
                if (r > 0) {
                    piece = "\r\n" + piece;
                }
            } else {
                piece = "," + piece;
            }
            ok = add(piece);
        }
    }
    ok = ok && MakeCSVFile(path.c_str(), list, 1) != 0;
    FreeHeapArea(&list);
    return ok;
}

} // namespace engine
