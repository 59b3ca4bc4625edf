// The device records of a profile write: every live profile of a store in one write through
// Devora_SetProfileItemVer2. The framework checks the write by reading the list back.
#include <vector>

#include "platform/ui/services.h"
#include "profile.h"
#include "tools/csv.h"

namespace faldor {

std::optional<SERVER_PROFILE_RECORD_VER2> deviceRecord(const PROFILE_ITEM& item, int* unfitLabel) {
    SERVER_PROFILE_RECORD_VER2 r{};
    const std::string protocol = fieldText(item.protocol);
    const auto setting = [](const char(&field)[16]) { return deviceValueOf(fieldText(field)); };
    struct Field {
        char* field;
        size_t size;
        std::string value;
        int labelId;
    };
#define DEVICE_FIELD(member, value, label)                                                         \
    Field {                                                                                        \
        r.member, sizeof r.member, value, label                                                    \
    }
    const Field fields[] = {
        DEVICE_FIELD(EntryNumber, fieldText(item.header.id), 3060),
        DEVICE_FIELD(Name, fieldText(item.name), 3061),
        DEVICE_FIELD(Protocol, protocol, 3062),
        DEVICE_FIELD(TargetURL, fieldText(item.targetURL), 3063),
        DEVICE_FIELD(PortNumber, fieldText(item.portNumber), 3064),
        DEVICE_FIELD(UserID, fieldText(item.userName), 3065),
        DEVICE_FIELD(Password, fieldText(item.password), 3066),
        DEVICE_FIELD(FileName, fieldText(item.fileName), 3067),
        DEVICE_FIELD(Subfolder, setting(item.subFolder), 3068),
        DEVICE_FIELD(Density, fieldText(item.density), 3069),
        DEVICE_FIELD(DocumentSize, setting(item.documentSize), 3070),
        DEVICE_FIELD(ColorFileFormat, fieldText(item.colorFileFormat), 3071),
        DEVICE_FIELD(ColorCompressionRate, setting(item.colorCompressionRate), 3072),
        DEVICE_FIELD(ColorResolution, fieldText(item.colorResolution), 3073),
        DEVICE_FIELD(BwFileFormat, fieldText(item.bwFileFormat), 3074),
        DEVICE_FIELD(BwCompressionRate, setting(item.bwCompressionRate), 3075),
        DEVICE_FIELD(BwResolution, fieldText(item.bwResolution), 3076),
        DEVICE_FIELD(GrayFileFormat, fieldText(item.grayFileFormat), 3077),
        DEVICE_FIELD(GrayCompressionRate, setting(item.grayCompressionRate), 3078),
        DEVICE_FIELD(GrayResolution, fieldText(item.grayResolution), 3079),
        DEVICE_FIELD(Grayscale, setting(item.grayscale), 3080),
        DEVICE_FIELD(FTPPassiveMode, setting(item.ftpPassiveMode), 3081),
        DEVICE_FIELD(FTPCodeType, setting(item.hostKanjiCode), 3082),
        DEVICE_FIELD(CIFSCodeType, setting(item.cifsCharacterSet), 3083),
        DEVICE_FIELD(EncipherMode,
                     encodeCommunicationValue(fieldText(item.encodeCommunication), protocol), 3084),
    };
#undef DEVICE_FIELD
    for (const Field& f : fields) {
        // The rule of every engine: a value that does not fit whole is not sent.
        if (!Framework::quoteDeviceField(f.value, f.field, f.size)) {
            if (unfitLabel) {
                *unfitLabel = f.labelId;
            }
            return std::nullopt;
        }
    }
    return r;
}

bool writeProfilesToDevice(Framework& fw, int store, const std::string& address) {
    if (address.empty()) {
        return false;
    }
    const engine::ItemStore& st = fw.store(store);
    std::vector<SERVER_PROFILE_RECORD_VER2> records;
    // The working store goes in the device's order, new profiles after.
    std::vector<int> order;
    if (store == engine::kStoreWorking) {
        order = fw.writeOrder();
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
                3002,
                Framework::formatText(fw.loadString(3703),
                                      fieldText(item->header.id) + " " + fieldText(item->name)),
                platform::ui::kMbOk | platform::ui::kMbIconWarning);
            return false;
        }
        records.push_back(*record);
    }
    return fw.writeProfileItems(address, records.empty() ? nullptr : records.data(),
                                static_cast<int>(records.size()));
}

} // namespace faldor
