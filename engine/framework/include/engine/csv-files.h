// The engine's CSV part: list files and exports. Every list text is read by the CSV reader
// (csvreader): UTF-8, or the Japanese code page when the country code is "JPN"; a byte-order mark
// skipped; CR LF, LF or CR line ends; blank lines left out. A file is read whole and judged whole:
// one line that cannot be taken refuses the file and names the line. Exports are written whole
// through a temp file and a rename, private to the user. A Framework owns one
// (Framework::csv()).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csvreader/csvreader.h"

namespace engine {

class Settings;

class CsvFiles {
public:
    // A list text of another model in this model's layout (nothing: take it as it is).
    using Conversion = std::function<std::optional<std::string>(std::string_view)>;
    // settings: the country code; convert: the model conversion of list files.
    CsvFiles(const Settings& settings, Conversion convert)
        : m_settings(settings), m_convert(std::move(convert)) {}

    using CsvRow = std::vector<std::string>;
    // Reads a CSV file whole through the CSV reader (UTF-8, a byte-order mark skipped; the
    // Japanese code page for the country code "JPN"). Nothing when it cannot be read; badLine
    // (when given) then names the first line that is not well-formed CSV or not text of the file's
    // code page (0: the file itself could not be read).
    std::optional<std::vector<CsvRow>> readCsvFile(const std::string& path, int* badLine) const;
    // Splits a CSV text into rows with the CSV reader (CR LF, LF or CR line ends, blank lines
    // left out). Nothing, with badLine set, when a line is not valid UTF-8 or not well-formed CSV.
    static std::optional<std::vector<CsvRow>> parseCsvText(const std::string& text, int* badLine);
    // The rows of a CSV text, each field through fieldText (nothing: not text of the file).
    static std::optional<std::vector<CsvRow>>
    rowsOf(const std::string& text, int* badLine,
           const std::function<std::optional<std::string>(const std::string&)>& fieldText);
    // Writes rows as a CSV file (fields quoted as Tools quotes them, CR LF) through
    // writeExportFile.
    bool writeCsvFile(const std::string& path, const std::vector<CsvRow>& rows) const;

    // Why a list text cannot be taken whole: the line (from 1) that stops it and the reason, a
    // string of the string module with the values it names. Line 0: the file as a whole.
    struct ListFault {
        int line = 0;
        int reasonId = 0;
        std::vector<std::string> values;
    };
    // A list file read for an import: its text after the model conversion (else as read) and the
    // records the CSV reader found in it (they point into text).
    struct ListFile {
        std::unique_ptr<std::string> text;
        csvreader::Table table;
    };
    // Reads a list file whole (at most CSV_TEXT_MAX bytes), converts it for this model and reads
    // its records. Nothing, with the fault, when the file is missing, empty or unreadable (line 0,
    // fallback) or its quoting cannot be followed (the line that holds the quote).
    std::optional<ListFile> readListFile(const std::string& path, int fallback,
                                         ListFault* fault) const;
    // A field of a list file as UTF-8: converted from the Japanese code page for the country code
    // "JPN", else checked to be UTF-8. Nothing when it is not text of that code page.
    std::optional<std::string> listFieldText(const std::string& field) const;
    // Writes an export whole through a temp file and a rename, mode 0600 whatever the umask and
    // whatever mode an old file had (exports hold PINs and passwords). False when it could not
    // be written: the old file, if any, is then as it was.
    static bool writeExportFile(const std::string& path, std::string_view text);

    // The rule every engine applies before a value goes into a device record: quoted as the
    // device's rows quote it (MakeCSVOneItem), it must fit a field of fieldSize bytes with its
    // terminator. quoteDeviceField writes it there (zero-filled); both false when it does not fit.
    static bool fitsDeviceField(std::string_view value, size_t fieldSize);
    static bool quoteDeviceField(const std::string& value, char* field, size_t fieldSize);
    // Whether a device record can carry the text exactly: no NUL (it would end the record's
    // field there), no CR, LF or form feed (they would end the device's row) and no ESC (it
    // would end the PJL job).
    static bool recordCarries(std::string_view text);
    // The characters of a UTF-8 text as the entry pages count them (code points).
    static int characterCount(std::string_view text);

private:
    bool japanese() const;

    const Settings& m_settings;
    Conversion m_convert;
};

} // namespace engine
