// The scan-profile engine's hooks on the engine framework.
#pragma once

#include "profile.h"

namespace faldor {

// The benchmarks derive a build with larger stores from it (bench/engine/wide-engine.cpp).
class ProfileEngine : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override;

    // The class declares no fields of its own, so what a hook needs of the stores, the pages or
    // the settings reaches it through fw and the other arguments.
    bool buildPages(Framework& fw) override;
    bool buildPageControls(Framework& fw) override;
    bool buildMenus(Framework& fw, engine::MenuBuilder& menus) override;
    void clearItemStores(Framework& fw) override;

    void loadItemLimits(Framework& fw, int store) override;
    bool parseDeviceItems(Framework& fw, const char* data, int length, int store) override;
    // Gets the first line and no Framework, so the caller hands it no store or page to judge by.
    bool isOwnListLayout(std::string_view firstLine) const override;
    bool otherDeviceListFits(Framework& fw, int groups, int entries, int others) override;
    bool writeItems(Framework& fw, const std::string& address) override;
    int deviceReplySize(Framework& fw) override;
    // Both records come as bare headers. Reading a profile's own fields takes a cast to
    // PROFILE_ITEM, as the page and the list sort do with store items, and that holds only for a
    // header that begins a whole profile record.
    bool itemsMatch(Framework& fw, const engine::ItemHeader& written,
                    const engine::ItemHeader& reread) override;

    void preparePageControl(Framework& fw, int pageId, int controlId) override;
    std::optional<ItemField> entryPageField(Framework& fw, int pageId, int controlId) override;
    std::string itemFieldText(Framework& fw, int store, int index, int field, int* image) override;
    std::optional<std::string_view> itemFieldView(Framework& fw, int store, int index, int field,
                                                  int* image, std::string& text) override;
    void sortItemsByField(Framework& fw, int field, bool again) override;

    void exportCsv(Framework& fw, const std::string& path) override;
    bool importCsv(Framework& fw, const std::string& path) override;
};

} // namespace faldor
