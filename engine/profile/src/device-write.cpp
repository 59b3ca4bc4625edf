// The device records of a profile write: every live profile of a store in one write through
// Devora_SetProfileItemVer2. The framework checks the write by reading the list back.
#include <vector>

#include "platform/ui/services.h"
#include "profile.h"
#include "tools/csv.h"

namespace faldor {
namespace {

// Quotes a value into a record field; false when it does not fit.
template <size_t N> bool put(char (&field)[N], const std::string& value) {
    return MakeCSVOneItem(value.c_str(), field, static_cast<DWORD>(N)) != 0;
}

} // namespace

std::optional<SERVER_PROFILE_RECORD_VER2> deviceRecord(const PROFILE_ITEM& item) {
    SERVER_PROFILE_RECORD_VER2 r{};
    const std::string protocol = fieldText(item.protocol);
    const auto setting = [](const char(&field)[16]) { return deviceValueOf(fieldText(field)); };
    const bool filled =
        put(r.EntryNumber, fieldText(item.header.id)) && put(r.Name, fieldText(item.name)) &&
        put(r.Protocol, protocol) && put(r.TargetURL, fieldText(item.targetURL)) &&
        put(r.PortNumber, fieldText(item.portNumber)) && put(r.UserID, fieldText(item.userName)) &&
        put(r.Password, fieldText(item.password)) && put(r.FileName, fieldText(item.fileName)) &&
        put(r.Subfolder, setting(item.subFolder)) && put(r.Density, fieldText(item.density)) &&
        put(r.DocumentSize, setting(item.documentSize)) &&
        put(r.ColorFileFormat, fieldText(item.colorFileFormat)) &&
        put(r.ColorCompressionRate, setting(item.colorCompressionRate)) &&
        put(r.ColorResolution, fieldText(item.colorResolution)) &&
        put(r.BwFileFormat, fieldText(item.bwFileFormat)) &&
        put(r.BwCompressionRate, setting(item.bwCompressionRate)) &&
        put(r.BwResolution, fieldText(item.bwResolution)) &&
        put(r.GrayFileFormat, fieldText(item.grayFileFormat)) &&
        put(r.GrayCompressionRate, setting(item.grayCompressionRate)) &&
        put(r.GrayResolution, fieldText(item.grayResolution)) &&
        put(r.Grayscale, setting(item.grayscale)) &&
        put(r.FTPPassiveMode, setting(item.ftpPassiveMode)) &&
        put(r.FTPCodeType, setting(item.hostKanjiCode)) &&
        put(r.CIFSCodeType, setting(item.cifsCharacterSet)) &&
        put(r.EncipherMode,
            encodeCommunicationValue(fieldText(item.encodeCommunication), protocol));
    if (!filled) {
        return std::nullopt;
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
