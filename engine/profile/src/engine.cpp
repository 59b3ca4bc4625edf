// MainProc_Faldor: the scan-profile engine. The framework answers the shell; these hooks give it
// the profile pages and menus, the model's profile definitions, the profile parser, the device
// write and the CSV files.
#include <cstring>

#include "engine.h"
#include "lang/ids.h"

namespace faldor {

engine::EngineBuild ProfileEngine::build() const {
    engine::EngineBuild b;
    b.titleStringId = lang::kStringScanProfiles;
    b.helpContext = engine::kHelpScanProfiles;
    b.closeQuestionTextId = lang::kStringScanProfilesChangedQuestion;
    b.columnSection = "Display_Item_Info_Profile";
    b.columnKeys = {"Name", "Protocol", "TargetURL"};
    b.columnFields = {0, 1, 2};
    b.itemRecordSize = sizeof(PROFILE_ITEM);
    return b;
}

bool ProfileEngine::buildPages(Framework& fw) {
    return engine::buildProfilePages(fw);
}

bool ProfileEngine::buildPageControls(Framework& fw) {
    return engine::buildProfilePageControls(fw);
}

bool ProfileEngine::buildMenus(Framework& fw, engine::MenuBuilder& menus) {
    return engine::buildProfileMenus(fw, menus);
}

void ProfileEngine::clearItemStores(Framework& fw) {
    fw.itemStores().initItemStores();
    loadProfileDefinitions(fw, engine::kStoreWorking);
}

void ProfileEngine::loadItemLimits(Framework& fw, int store) {
    loadProfileDefinitions(fw, store);
}

bool ProfileEngine::parseDeviceItems(Framework& fw, const char* data, int length, int store) {
    return data && length > 0 &&
           parseProfileText(fw, std::string_view(data, static_cast<size_t>(length)), store);
}

bool ProfileEngine::isOwnListLayout(std::string_view firstLine) const {
    // The engine's 25-column layouts, which a model of a 21-column family would convert into
    // its own.
    return firstLine == kCsvHeader || firstLine == kDeviceHeader;
}

bool ProfileEngine::otherDeviceListFits(Framework& fw, int groups, int entries, int others) {
    // Every line of another device's profile list counts against the profile maximum.
    return groups + entries + others <= fw.itemStores().store(engine::kStoreWorking).itemCapacity;
}

bool ProfileEngine::writeItems(Framework& fw, const std::string& address) {
    return writeProfilesToDevice(fw, engine::kStoreWorking, address);
}

int ProfileEngine::deviceReplySize(Framework& fw) {
    return std::max(fw.itemStores().store(engine::kStoreWorking).itemCapacity, 0) *
               static_cast<int>(sizeof(SERVER_PROFILE_RECORD_VER2)) +
           512;
}

bool ProfileEngine::itemsMatch(Framework&, const engine::ItemHeader& written,
                               const engine::ItemHeader& reread) {
    // Compared as the device holds them: a setting may be kept in either wording.
    auto a = deviceRecord(reinterpret_cast<const PROFILE_ITEM&>(written));
    auto b = deviceRecord(reinterpret_cast<const PROFILE_ITEM&>(reread));
    return a && b && std::memcmp(&*a, &*b, sizeof *a) == 0;
}

void ProfileEngine::preparePageControl(Framework& fw, int pageId, int controlId) {
    prepareProfilePageControl(fw, pageId, controlId);
}

std::optional<ProfileEngine::ItemField> ProfileEngine::entryPageField(Framework&, int pageId,
                                                                      int controlId) {
    return engine::profileEntryPageField(pageId, controlId);
}

std::string ProfileEngine::itemFieldText(Framework& fw, int store, int index, int field,
                                         int* image) {
    const auto* item =
        reinterpret_cast<const PROFILE_ITEM*>(fw.itemStores().store(store).item(index));
    return item ? engine::profileFieldText(*item, field, image) : std::string();
}

// The list builds copy a profile's texts straight from its record.
std::optional<std::string_view> ProfileEngine::itemFieldView(Framework& fw, int store, int index,
                                                             int field, int* image, std::string&) {
    const auto* item =
        reinterpret_cast<const PROFILE_ITEM*>(fw.itemStores().store(store).item(index));
    return item ? engine::profileFieldView(*item, field, image) : std::string_view();
}

// The framework's sort, with the keys read from the records themselves.
void ProfileEngine::sortItemsByField(Framework& fw, int field, bool again) {
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    if (field < 0 || field >= engine::kSortFlagCount || working.count < 2) {
        return;
    }
    bool& ascending = working.sortFlag[static_cast<size_t>(field)];
    if (!again) {
        ascending = !ascending;
    }
    engine::reorderItems(working, profileSortOrder(working, field, ascending));
}

void ProfileEngine::exportCsv(Framework& fw, const std::string& path) {
    exportProfilesToCsv(fw, path);
}

bool ProfileEngine::importCsv(Framework& fw, const std::string& path) {
    return importProfilesFromCsv(fw, path);
}

} // namespace faldor
