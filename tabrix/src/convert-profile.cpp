// Scan-profile conversions between the 21/25-column lists and the RecordID lists of 35, 36 and
// 46 columns. Rebuilt rows write every field in CSV form (quoted when it holds "," or a double
// quote), so a value never spreads over two columns; a row with fewer fields than its header
// gets empty fields in their place.
#include <array>
#include <string>
#include <vector>

#include "catalogue.h"
#include "conversions.h"
#include "csv-text.h"
#include "platform/os/profile.h"

namespace tabrix {
namespace {

// The model INI whose document-size choices replace the legal sizes a 21-column model lacks.
constexpr const char* kModelIni = "MFPType_1Def.ini";

// ---- 25 to 21 columns ---------------------------------------------------------------------------

struct Column {
    std::size_t position; // input field, from 1
    bool legalRule;       // the document size, with the legal sizes replaced
};

// Output columns of the 21-column list and the 25-column field each is taken from; FTP PASV
// Mode, Host KANJI Code, CIFS Character Set and Encode Communication (6, 9, 10, 11) are dropped.
constexpr std::array<Column, 21> k25To21 = {{
    {1},  {2},  {3},  {4},  {5},  {7},  {8},  {12}, {13},       {14}, {15},
    {16}, {17}, {18}, {19}, {20}, {21}, {22}, {23}, {24, true}, {25},
}};

// A document size "LEGAL..." other than "LEGAL" itself becomes the default of the model's
// document-size choices (the text after the first "," of [Profile_Def] DocumentSize); without
// that key or a "," in it the value stays.
class LegalRule {
public:
    LegalRule() {
        const std::string choices =
            platform::os::profileString(kModelIni, "Profile_Def", "DocumentSize");
        const std::size_t comma = choices.find(',');
        if (comma != std::string::npos) {
            m_replacement = choices.substr(comma + 1);
        }
    }

    std::string apply(std::string value) const {
        if (m_replacement && value.starts_with("LEGAL") && value != "LEGAL") {
            return *m_replacement;
        }
        return value;
    }

private:
    std::optional<std::string> m_replacement;
};

// ---- 36 to 46 columns ---------------------------------------------------------------------------

// Values of the ten columns a 46-column list adds (PDF Encryption, Use Default User Password,
// PDF User Password, Use Default Owner Password, PDF Owner Password, PDF Encryption Level,
// PDF Authority Print, PDF Authority Extract, PDF Authority Modify, Back Image Removal Mode).
constexpr std::array<std::string_view, 10> kPdfColumns = {
    "OFF", "OFF", "", "OFF", "", "RC4-40", "NONE", "NONE", "NONE", "OFF",
};

// The new columns' values, each followed by ",".
std::string pdfColumns() {
    std::string values;
    for (std::string_view value : kPdfColumns) {
        values += value;
        values += ',';
    }
    return values;
}

} // namespace

Converted convertProfile25To21(std::string_view text) {
    const std::string line1 = firstLine(text);
    if (!isExactly(line1, Layout::ProfileUser25) && !isExactly(line1, Layout::ProfileDevice25)) {
        return std::nullopt;
    }
    const LegalRule legal;
    std::string out(header(Layout::ProfileUser21));
    out += kCrLf;
    forEachRow(text, [&](std::string_view line) {
        Fields fields(line, kFieldLimit);
        const std::vector<std::string> input = readFields(fields, 25);
        std::vector<std::string> row;
        for (const Column& column : k25To21) {
            const std::string& value = input[column.position - 1];
            row.push_back(column.legalRule ? legal.apply(value) : value);
        }
        appendFields(out, row);
        out += ',';
        out += kCrLf;
    });
    return out;
}

Converted convertProfile21To25(std::string_view text) {
    const std::string line1 = firstLine(text);
    if (!isExactly(line1, Layout::ProfileUser21) && !isExactly(line1, Layout::ProfileDevice21)) {
        return std::nullopt;
    }
    std::string out(header(Layout::ProfileUser25));
    out += kCrLf;
    forEachRow(text, [&](std::string_view line) {
        Fields fields(line, kFieldLimit);
        const std::vector<std::string> in = readFields(fields, 7);
        const std::string_view encode = in[2] == "FTP" ? "FTPNONE" : "CIFSNONE";
        // ID, Name, Protocol, URL, Port Number, FTP PASV Mode, User Name, Password, Host KANJI
        // Code, CIFS Character Set, Encode Communication, then File Name to Grayscale unchanged.
        appendFields(out, {in[0], in[1], in[2], in[3], in[4], "OFF", in[5], in[6], "SJIS", "UTF16",
                           std::string(encode)});
        out += ',';
        out += fields.rest();
        out += kCrLf;
    });
    return out;
}

Converted convertProfile35To36(std::string_view text) {
    const std::string line1 = firstLine(text);
    if (beginsWith(line1, kProfile36)) {
        return std::string(text);
    }
    const std::optional<Layout> target = sameWording(line1, kProfile35, kProfile36);
    if (!target) {
        return std::nullopt;
    }
    std::string out(header(*target));
    out += kCrLf;
    forEachRowOrFormFeed(text, out, [&](std::string_view line) {
        Fields fields(line, kFieldLimit);
        appendFields(out, readFields(fields, 35));
        // The CIFS Character Set column.
        out += ",UTF16,";
        out += kCrLf;
    });
    return out;
}

Converted convertProfile36To46(std::string_view text) {
    const std::string line1 = firstLine(text);
    const std::optional<Layout> target = sameWording(line1, kProfile36, kProfile46);
    if (beginsWith(line1, kProfile46) || !target) {
        return std::nullopt;
    }
    const std::string added = pdfColumns();
    std::string out(header(*target));
    out += kCrLf;
    forEachRowOrFormFeed(text, out,
                         [&](std::string_view line) { appendExtendedLine(out, line, added); });
    return out;
}

} // namespace tabrix
