// The CSV payloads of the address-book and scan-profile writes: a header line and one row per
// record, each line ending with CR LF, fields joined by "," exactly as the engine stored them.
// A field that would end or split its row, or the job around it, is refused with its record.
#include <initializer_list>

#include "protocol/protocol.h"

namespace devora {

namespace {

// Turns arrays of fixed records into the text that a resource write carries. A payload function
// opens with startPayload, then hands each record's fields to appendRow, which asks
// isDeviceCsvField about a field before adding it. One refused field makes the whole result
// nullopt, so a list is built complete or not at all. The functions share nothing but the header
// constants, and the order of fields in an appendRow call has to match the header used with it.
constexpr const char* kProfileHeader21 =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,UserID,Password,FileName,Subfolder,"
    "ColorFileFormat,ColorCompresstionRate,ColorResolution,GrayFileFormat,GrayCompresstionRate,"
    "GrayResolution,BwFileFormat,BwCompresstionRate,BwResolution,Density,DocumentSize,Grayscale";

// These 25 columns add FTPPassiveMode, FTPCodeType, CIFSCodeType and EncipherMode to the 21 above
// and spell the compression columns differently, with a space before Rate. profilePayload25 fills
// them by position, so a change of order here needs the same change there.
constexpr const char* kProfileHeader25 =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"
    "CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,ColorCompression Rate,"
    "ColorResolution,GrayFileFormat,GrayCompression Rate,GrayResolution,BwFileFormat,"
    "BwCompression Rate,BwResolution,Density,DocumentSize,Grayscale";

// Appends one row; false (the row is not appended whole) when a field cannot stand in it.
bool appendRow(std::string& out, std::initializer_list<std::string_view> fields) {
    // Commas go between fields and none before the first: 1, A and 0123 become 1,A,0123 and CR LF.
    bool first = true;
    for (std::string_view field : fields) {
        // On a refusal the fields before this one are already in out, so the caller has to drop
        // the string.
        if (!isDeviceCsvField(field)) {
            return false;
        }
        if (!first) {
            out.push_back(',');
        }
        out.append(field);
        first = false;
    }
    out.append("\r\n");
    return true;
}

std::string startPayload(std::string_view header, size_t count, size_t recordSize) {
    std::string out;
    // Room for the header line, then each record's full size and its CR LF. This only saves
    // reallocation; the string still grows if it needs more.
    out.reserve(header.size() + 2 + count * (recordSize + 2));
    out.append(header);
    out.append("\r\n");
    return out;
}

} // namespace

bool isDeviceCsvField(std::string_view field) {
    // Line ends end the row, a form feed ends the device's answer, ESC may start an exit
    // sequence.
    if (field.find_first_of("\r\n\f\x1b") != std::string_view::npos) {
        return false;
    }
    // An empty field passes, as it holds no comma, and testing for it first keeps front() off an
    // empty view. An unquoted Doe, J is refused because its comma would make two columns.
    if (field.empty() || field.front() != '"') {
        return field.find(',') == std::string_view::npos; // a quote inside is taken as it is
    }
    // A quoted field: it ends with its closing quote, and every quote inside is doubled.
    if (field.size() < 2 || field.back() != '"') {
        // The size test refuses a lone quote, which would otherwise count as both the opening and
        // the closing one.
        return false;
    }
    std::string_view inner = field.substr(1, field.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"') {
            // For "a""b" the inner text is a""b, where the quote at 1 has its partner at 2. In
            // "a"b" the quote at 1 is followed by b, so the field is refused.
            if (i + 1 >= inner.size() || inner[i + 1] != '"') {
                return false;
            }
            // Steps over the partner, which would otherwise be judged as a new quote needing one
            // of its own.
            ++i;
        }
    }
    return true;
}

std::optional<std::string> groupPayload(const RESOURCE_GROUP_RECORD* records, size_t count) {
    // With a count of 0 the loop never touches records, so a null array gives the header line
    // alone.
    std::string out = startPayload(kGroupHeader, count, sizeof(RESOURCE_GROUP_RECORD));
    for (size_t i = 0; i < count; ++i) {
        const RESOURCE_GROUP_RECORD& r = records[i];
        if (!appendRow(out, {fieldText(r.EntryNumber), fieldText(r.Name), fieldText(r.Members)})) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> itemPayload(std::string_view header, const RESOURCE_ITEM_RECORD* records,
                                       size_t count) {
    // The header comes from the caller because the third column's name depends on the list,
    // FaxNumber for fax entries, while the record type stays the same.
    std::string out = startPayload(header, count, sizeof(RESOURCE_ITEM_RECORD));
    for (size_t i = 0; i < count; ++i) {
        const RESOURCE_ITEM_RECORD& r = records[i];
        if (!appendRow(out, {fieldText(r.EntryNumber), fieldText(r.Name), fieldText(r.Value)})) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> profilePayload21(const SERVER_PROFILE_RECORD* records, size_t count) {
    std::string out = startPayload(kProfileHeader21, count, sizeof(SERVER_PROFILE_RECORD));
    for (size_t i = 0; i < count; ++i) {
        const SERVER_PROFILE_RECORD& r = records[i];
        // Fields are named in header order, whatever their order in the record: Subfolder is at
        // index 8 and DocumentSize at 19.
        if (!appendRow(out, {fieldText(r.EntryNumber),
                             fieldText(r.Name),
                             fieldText(r.Protocol),
                             fieldText(r.TargetURL),
                             fieldText(r.PortNumber),
                             fieldText(r.UserID),
                             fieldText(r.Password),
                             fieldText(r.FileName),
                             fieldText(r.Subfolder),
                             fieldText(r.ColorFileFormat),
                             fieldText(r.ColorCompressionRate),
                             fieldText(r.ColorResolution),
                             fieldText(r.GrayFileFormat),
                             fieldText(r.GrayCompressionRate),
                             fieldText(r.GrayResolution),
                             fieldText(r.BwFileFormat),
                             fieldText(r.BwCompressionRate),
                             fieldText(r.BwResolution),
                             fieldText(r.Density),
                             fieldText(r.DocumentSize),
                             fieldText(r.Grayscale)})) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> profilePayload25(const SERVER_PROFILE_RECORD_VER2* records,
                                            size_t count) {
    std::string out = startPayload(kProfileHeader25, count, sizeof(SERVER_PROFILE_RECORD_VER2));
    for (size_t i = 0; i < count; ++i) {
        const SERVER_PROFILE_RECORD_VER2& r = records[i];
        // Follows kProfileHeader25: FTPPassiveMode sits at index 5, and the two code types and
        // EncipherMode at 8 to 10, which moves FileName to 11.
        if (!appendRow(out, {fieldText(r.EntryNumber),
                             fieldText(r.Name),
                             fieldText(r.Protocol),
                             fieldText(r.TargetURL),
                             fieldText(r.PortNumber),
                             fieldText(r.FTPPassiveMode),
                             fieldText(r.UserID),
                             fieldText(r.Password),
                             fieldText(r.FTPCodeType),
                             fieldText(r.CIFSCodeType),
                             fieldText(r.EncipherMode),
                             fieldText(r.FileName),
                             fieldText(r.Subfolder),
                             fieldText(r.ColorFileFormat),
                             fieldText(r.ColorCompressionRate),
                             fieldText(r.ColorResolution),
                             fieldText(r.GrayFileFormat),
                             fieldText(r.GrayCompressionRate),
                             fieldText(r.GrayResolution),
                             fieldText(r.BwFileFormat),
                             fieldText(r.BwCompressionRate),
                             fieldText(r.BwResolution),
                             fieldText(r.Density),
                             fieldText(r.DocumentSize),
                             fieldText(r.Grayscale)})) {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace devora
