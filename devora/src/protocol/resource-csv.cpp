// The CSV payloads of the address-book and scan-profile writes: a header line and one row per
// record, each line ending with CR LF, fields joined by "," exactly as the engine stored them.
#include <initializer_list>

#include "protocol/protocol.h"

namespace devora {

namespace {

constexpr const char* kProfileHeader21 =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,UserID,Password,FileName,Subfolder,"
    "ColorFileFormat,ColorCompresstionRate,ColorResolution,GrayFileFormat,GrayCompresstionRate,"
    "GrayResolution,BwFileFormat,BwCompresstionRate,BwResolution,Density,DocumentSize,Grayscale";

constexpr const char* kProfileHeader25 =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"
    "CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,ColorCompression Rate,"
    "ColorResolution,GrayFileFormat,GrayCompression Rate,GrayResolution,BwFileFormat,"
    "BwCompression Rate,BwResolution,Density,DocumentSize,Grayscale";

void appendRow(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) {
            out.push_back(',');
        }
        out.append(field);
        first = false;
    }
    out.append("\r\n");
}

std::string startPayload(std::string_view header, size_t count, size_t recordSize) {
    std::string out;
    out.reserve(header.size() + 2 + count * (recordSize + 2));
    out.append(header);
    out.append("\r\n");
    return out;
}

} // namespace

std::string groupPayload(const RESOURCE_GROUP_RECORD* records, size_t count) {
    std::string out = startPayload(kGroupHeader, count, sizeof(RESOURCE_GROUP_RECORD));
    for (size_t i = 0; i < count; ++i) {
        const RESOURCE_GROUP_RECORD& r = records[i];
        appendRow(out, {fieldText(r.EntryNumber), fieldText(r.Name), fieldText(r.Members)});
    }
    return out;
}

std::string itemPayload(std::string_view header, const RESOURCE_ITEM_RECORD* records,
                        size_t count) {
    std::string out = startPayload(header, count, sizeof(RESOURCE_ITEM_RECORD));
    for (size_t i = 0; i < count; ++i) {
        const RESOURCE_ITEM_RECORD& r = records[i];
        appendRow(out, {fieldText(r.EntryNumber), fieldText(r.Name), fieldText(r.Value)});
    }
    return out;
}

std::string profilePayload21(const SERVER_PROFILE_RECORD* records, size_t count) {
    std::string out = startPayload(kProfileHeader21, count, sizeof(SERVER_PROFILE_RECORD));
    for (size_t i = 0; i < count; ++i) {
        const SERVER_PROFILE_RECORD& r = records[i];
        appendRow(out, {fieldText(r.EntryNumber),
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
                        fieldText(r.Grayscale)});
    }
    return out;
}

std::string profilePayload25(const SERVER_PROFILE_RECORD_VER2* records, size_t count) {
    std::string out = startPayload(kProfileHeader25, count, sizeof(SERVER_PROFILE_RECORD_VER2));
    for (size_t i = 0; i < count; ++i) {
        const SERVER_PROFILE_RECORD_VER2& r = records[i];
        appendRow(out, {fieldText(r.EntryNumber),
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
                        fieldText(r.Grayscale)});
    }
    return out;
}

} // namespace devora
