// The device records of a profile write: every live profile of a store in one write through
// Devora_SetProfileItemVer2. The framework checks the write by reading the list back.
#include <vector>

#include "lang/ids.h"
#include "platform/ui/services.h"
#include "profile.h"
#include "tools/csv.h"

namespace faldor {

namespace {

// The device record of a profile; with quote false its fields are only measured (what an import
// checks of every line), not written.
bool fillDeviceRecord(const PROFILE_ITEM& item, bool quote, SERVER_PROFILE_RECORD_VER2& r,
                      int* unfitLabel) {
    // Views of the profile's fields and of the value maps: a measure copies nothing.
    const std::string_view protocol = fieldView(item.protocol);
    // A measure takes a setting's text for its device value: a text no map holds is its own, and
    // a text a map holds fits as its device value does (a map text holds no comma or quote).
    const auto setting = [quote](const char(&field)[kSettingSize]) {
        const std::string_view text = fieldView(field);
        return quote ? deviceValueView(text) : text;
    };
    struct Field {
        char* field;
        size_t size;
        std::string_view value;
        int labelId;
    };
#define DEVICE_FIELD(member, value, label)                                                         \
    Field {                                                                                        \
        r.member, sizeof r.member, value, label                                                    \
    }
    const Field fields[] = {
        DEVICE_FIELD(EntryNumber, fieldView(item.header.id), lang::kStringFieldEntryNumber),
        DEVICE_FIELD(Name, fieldView(item.name), lang::kStringFieldName),
        DEVICE_FIELD(Protocol, protocol, lang::kStringFieldProtocol),
        DEVICE_FIELD(TargetURL, fieldView(item.targetURL), lang::kStringFieldTargetUrl),
        DEVICE_FIELD(PortNumber, fieldView(item.portNumber), lang::kStringFieldPortNumber),
        DEVICE_FIELD(UserID, fieldView(item.userName), lang::kStringFieldUserName),
        DEVICE_FIELD(Password, fieldView(item.password), lang::kStringFieldPassword),
        DEVICE_FIELD(FileName, fieldView(item.fileName), lang::kStringFieldFileName),
        DEVICE_FIELD(Subfolder, setting(item.subFolder), lang::kStringFieldSubFolder),
        DEVICE_FIELD(Density, fieldView(item.density), lang::kStringFieldDensity),
        DEVICE_FIELD(DocumentSize, setting(item.documentSize), lang::kStringFieldDocumentSize),
        DEVICE_FIELD(ColorFileFormat, fieldView(item.colorFileFormat),
                     lang::kStringFieldColourFileFormat),
        DEVICE_FIELD(ColorCompressionRate, setting(item.colorCompressionRate),
                     lang::kStringFieldColourCompression),
        DEVICE_FIELD(ColorResolution, fieldView(item.colorResolution),
                     lang::kStringFieldColourResolution),
        DEVICE_FIELD(BwFileFormat, fieldView(item.bwFileFormat),
                     lang::kStringFieldBlackWhiteFileFormat),
        DEVICE_FIELD(BwCompressionRate, setting(item.bwCompressionRate),
                     lang::kStringFieldBlackWhiteCompression),
        DEVICE_FIELD(BwResolution, fieldView(item.bwResolution),
                     lang::kStringFieldBlackWhiteResolution),
        DEVICE_FIELD(GrayFileFormat, fieldView(item.grayFileFormat),
                     lang::kStringFieldGreyFileFormat),
        DEVICE_FIELD(GrayCompressionRate, setting(item.grayCompressionRate),
                     lang::kStringFieldGreyCompression),
        DEVICE_FIELD(GrayResolution, fieldView(item.grayResolution),
                     lang::kStringFieldGreyResolution),
        DEVICE_FIELD(Grayscale, setting(item.grayscale), lang::kStringFieldGreyscale),
        DEVICE_FIELD(FTPPassiveMode, setting(item.ftpPassiveMode),
                     lang::kStringFieldFtpPassiveMode),
        DEVICE_FIELD(FTPCodeType, setting(item.hostKanjiCode), lang::kStringFieldHostCharacterCode),
        DEVICE_FIELD(CIFSCodeType, setting(item.cifsCharacterSet),
                     lang::kStringFieldCifsCharacterSet),
        DEVICE_FIELD(EncipherMode,
                     encodeCommunicationView(fieldView(item.encodeCommunication), protocol),
                     lang::kStringFieldEncryption),
    };
#undef DEVICE_FIELD
    for (const Field& f : fields) {
        // The rule of every engine: a value that does not fit whole is not sent. The values are
        // views of record fields and maps, which hold no NUL: quoted, a value grows by its quotes
        // and two more bytes at most, so that one short enough fits without a measure.
        const bool fitsQuoted = f.value.size() * 2 + 2 < f.size;
        if (!(quote ? engine::CsvFiles::quoteDeviceField(std::string(f.value), f.field, f.size)
                    : fitsQuoted || engine::CsvFiles::fitsDeviceField(f.value, f.size))) {
            if (unfitLabel) {
                *unfitLabel = f.labelId;
            }
            return false;
        }
    }
    return true;
}

// The record fields of the settings, which a measure takes the setting's text for.
static_assert(sizeof SERVER_PROFILE_RECORD_VER2::Subfolder == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::DocumentSize == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::ColorCompressionRate == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::BwCompressionRate == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::GrayCompressionRate == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::Grayscale == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::FTPPassiveMode == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::FTPCodeType == kSettingSize &&
              sizeof SERVER_PROFILE_RECORD_VER2::CIFSCodeType == kSettingSize);

} // namespace

std::optional<SERVER_PROFILE_RECORD_VER2> deviceRecord(const PROFILE_ITEM& item, int* unfitLabel) {
    SERVER_PROFILE_RECORD_VER2 r{};
    if (!fillDeviceRecord(item, true, r, unfitLabel)) {
        return std::nullopt;
    }
    return r;
}

bool fitsDeviceRecord(const PROFILE_ITEM& item, int* unfitLabel) {
    SERVER_PROFILE_RECORD_VER2 r;
    return fillDeviceRecord(item, false, r, unfitLabel);
}

bool writeProfilesToDevice(Framework& fw, int store, const std::string& address) {
    if (address.empty()) {
        return false;
    }
    const engine::ItemStore& st = fw.itemStores().store(store);
    std::vector<SERVER_PROFILE_RECORD_VER2> records;
    // The working store goes in the device's order, new profiles after.
    std::vector<int> order;
    if (store == engine::kStoreWorking) {
        order = fw.deviceOps().writeOrder();
    } else {
        for (int i = 0; i < st.count; ++i) {
            order.push_back(i);
        }
    }
    for (int i : order) {
        const auto* item = reinterpret_cast<const PROFILE_ITEM*>(st.item(i));
        if (item->header.deleted || item->header.kind != engine::kItemKindEntry) {
            continue;
        }
        std::optional<SERVER_PROFILE_RECORD_VER2> record = deviceRecord(*item);
        if (!record) {
            // A field sent empty would take the profile's value off the device: nothing goes.
            fw.messageBoxText(
                lang::kStringWarning,
                engine::Settings::formatText(
                    fw.languageModules().string(lang::kStringProfileHoldsValueTooLong),
                    fieldText(item->header.id) + " " + fieldText(item->name)),
                platform::ui::kMbOk | platform::ui::kMbIconWarning);
            return false;
        }
        records.push_back(*record);
    }
    return fw.deviceOps().writeProfileItems(address, records.empty() ? nullptr : records.data(),
                                            static_cast<int>(records.size()));
}

} // namespace faldor
