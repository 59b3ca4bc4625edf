// The main list built from the working store: each cell's text as the engine gives it (made by
// itemFieldText or viewed by itemFieldView, in the record or in the buffer it is lent), shown by
// its display name where it has one, cut to its 512-byte block on a character's boundary, and
// the rest of the block zero for a reader past the text's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/framework.h"
#include "platform/ui/services.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

namespace {

struct Item {
    engine::ItemHeader header;
    char name[700];  // longer than a cell's block can show
    char other[700]; // viewed in the buffer the list lends
};

// Field 0 the name, 1 the other text, 2 both joined (always made). With views, fields 0 and 1
// are viewed, field 2 is not.
class ListHooks final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override {
        engine::EngineBuild b;
        b.itemRecordSize = sizeof(Item);
        return b;
    }
    int initEngine(engine::Framework& fw, void* param, engine::Replies* replies) override {
        return fw.initWithoutDevice(param, replies);
    }
    bool buildMenus(engine::Framework&, engine::MenuBuilder& menus) override {
        engine::MenuBuilder::Item item;
        item.commandId = 30001;
        item.text = "Search";
        menus.addItem(menus.addMenu(-1, "&Device"), item);
        return true;
    }
    std::string itemFieldText(engine::Framework& fw, int store, int index, int field,
                              int* image) override {
        const Item* it = item(fw, store, index);
        if (!it) {
            return {};
        }
        if (field == 0 && image) {
            *image = ENGINE_IMAGE_ENTRY;
        }
        const std::string name(it->name, ::strnlen(it->name, sizeof it->name));
        const std::string other(it->other, ::strnlen(it->other, sizeof it->other));
        return field == 0 ? name : field == 1 ? other : field == 2 ? name + "|" + other : "";
    }
    std::optional<std::string_view> itemFieldView(engine::Framework& fw, int store, int index,
                                                  int field, int* image,
                                                  std::string& text) override {
        const Item* it = item(fw, store, index);
        if (!views || field == 2 || !it) {
            return std::nullopt;
        }
        ++viewsGiven;
        if (field == 0) {
            if (image) {
                *image = ENGINE_IMAGE_ENTRY;
            }
            return std::string_view(it->name, ::strnlen(it->name, sizeof it->name));
        }
        text.assign(it->other, ::strnlen(it->other, sizeof it->other));
        return std::string_view(text);
    }
    bool views = false;
    int viewsGiven = 0;

private:
    static const Item* item(engine::Framework& fw, int store, int index) {
        return reinterpret_cast<const Item*>(fw.itemStores().store(store).item(index));
    }
};

// The texts of a definition's cells, each whole block as it is, row by row.
std::vector<std::string> blocks(const ENGINE_LIST_DEFINITION& d) {
    std::vector<std::string> out;
    for (int r = 0; r < d.rowCount; ++r) {
        for (int c = 0; c < d.columnCount; ++c) {
            out.emplace_back(d.rows[r]->cells[c].text, ENGINE_TEXT_SIZE);
        }
    }
    return out;
}

} // namespace

TEST(MainListBuild, CellsAreCutToTheirBlockWithZerosPastTheTextWhetherMadeOrViewed) {
    SemaphoreControlBegin();
    testsupport::TempSuite suite;
    std::ifstream host(testsupport::TempSuite::builtSuiteDir() / "Corvane.ini", std::ios::binary);
    suite.writeFile("Corvane.ini", std::string(std::istreambuf_iterator<char>(host), {}));
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scoped(ui);
    const int blocksAtStart = static_cast<int>(GlobalAreaCount());
    ListHooks hooks;
    engine::Framework fw(hooks);
    char param[ENGINE_COMMAND_LINE_SIZE] = {};
    void* replies = nullptr;
    ASSERT_EQ(fw.entry(nullptr, ENGINE_REQ_INIT, param, &replies, nullptr), 1);
    fw.entry(nullptr, ENGINE_REQ_RELEASE, nullptr, &replies, nullptr);

    // Texts of no, one and many bytes, at, past and far past the 511 a block shows, a
    // two-byte character across the cut, and a device value shown by its display name.
    const std::string twoByte = "\xC3\xA9";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a", std::string(1, 'b')},
        {std::string(511, 'x'), ""},
        {std::string(512, 'y'), std::string(511, 'q')},
        {std::string(510, 'z') + twoByte, std::string(509, 'r') + twoByte + "s"},
        {std::string(699, 'w'), std::string(699, 'v')},
        {"ON", "OFF"},
    };
    fw.itemStores().initItemStores();
    for (size_t i = 0; i < cases.size(); ++i) {
        Item it{};
        it.header.kind = engine::kItemKindEntry;
        std::snprintf(it.header.id, sizeof it.header.id, "#%02d", static_cast<int>(i % 90) + 1);
        std::memcpy(it.name, cases[i].first.data(), cases[i].first.size());
        std::memcpy(it.other, cases[i].second.data(), cases[i].second.size());
        ASSERT_TRUE(fw.itemStores().addItem(it.header, engine::kStoreWorking));
    }

    // What each row's cells show: the item's texts by their display names, cut.
    auto shown = [&](const std::string& value) {
        const std::string display = fw.pages().valueToDisplayText(value).value_or(value);
        std::string block(engine::cutText(display));
        block.resize(ENGINE_TEXT_SIZE, '\0');
        return block;
    };
    std::vector<std::string> expected;
    for (int index : fw.itemStores().currentGroupRows(engine::kStoreWorking)) {
        const auto& it = *reinterpret_cast<const Item*>(
            fw.itemStores().store(engine::kStoreWorking).item(index));
        const std::string name(it.name, ::strnlen(it.name, sizeof it.name));
        const std::string other(it.other, ::strnlen(it.other, sizeof it.other));
        for (const std::string& text : {name, other, name + "|" + other}) {
            expected.push_back(shown(text));
        }
    }
    ASSERT_EQ(expected.size(), cases.size() * 3);
    std::string raw("ON");
    raw.resize(ENGINE_TEXT_SIZE, '\0');
    ASSERT_NE(shown("ON"), raw) << "a device value has its display name";

    for (bool views : {false, true}) {
        SCOPED_TRACE(views ? "viewed" : "made");
        hooks.views = views;
        hooks.viewsGiven = 0;
        auto* definition = static_cast<ENGINE_LIST_DEFINITION*>(
            GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_LIST_DEFINITION)));
        ASSERT_NE(definition, nullptr);
        ASSERT_TRUE(fw.mainWindow().standardBuildListDefinition(definition));
        EXPECT_EQ(definition->columnCount, 3);
        ASSERT_EQ(definition->rowCount, static_cast<int>(cases.size()));
        EXPECT_EQ(blocks(*definition), expected);
        for (int r = 0; r < definition->rowCount; ++r) {
            EXPECT_EQ(definition->rows[r]->image, ENGINE_IMAGE_ENTRY);
        }
        // Two fields viewed for every row; the third asked once, then made.
        EXPECT_EQ(hooks.viewsGiven, views ? 2 * definition->rowCount : 0);
        fw.mainWindow().freeListDefinition(definition);
    }

    // A released list's block is kept for the next list of its size: the next list, with every
    // text shorter (a longer one left behind would show past its end) and no row selected, is
    // built exactly as into a fresh block; so is one with a row more (a block of another size).
    hooks.views = true;
    auto build = [&] {
        auto* definition = static_cast<ENGINE_LIST_DEFINITION*>(
            GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_LIST_DEFINITION)));
        EXPECT_TRUE(definition && fw.mainWindow().standardBuildListDefinition(definition));
        return definition;
    };
    auto expectShort = [&](ENGINE_LIST_DEFINITION* d, size_t rows) {
        ASSERT_EQ(d->rowCount, static_cast<int>(rows));
        for (int r = 0; r < d->rowCount; ++r) {
            EXPECT_EQ(d->rows[r]->selected, 0);
            EXPECT_EQ(d->rows[r]->image, ENGINE_IMAGE_ENTRY);
            for (int c = 0; c < d->columnCount; ++c) {
                std::string block = c == 2 ? "n|o" : c == 0 ? "n" : "o";
                block.resize(ENGINE_TEXT_SIZE, '\0');
                EXPECT_EQ(std::string(d->rows[r]->cells[c].text, ENGINE_TEXT_SIZE), block)
                    << "row " << r << " column " << c;
            }
        }
    };
    fw.itemStores().setSelectedRow(engine::kStoreWorking, 0);
    fw.mainWindow().freeListDefinition(build());
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    for (int i = 0; i < working.count; ++i) {
        Item it{};
        std::memcpy(&it, working.item(i), sizeof it);
        std::memset(it.name, 0, sizeof it.name);
        std::memset(it.other, 0, sizeof it.other);
        it.name[0] = 'n';
        it.other[0] = 'o';
        std::memcpy(static_cast<void*>(working.item(i)), &it, sizeof it);
    }
    fw.itemStores().setSelectedRow(engine::kStoreWorking, -1);
    ENGINE_LIST_DEFINITION* again = build();
    expectShort(again, cases.size());
    fw.mainWindow().freeListDefinition(again);
    Item more{};
    more.header.kind = engine::kItemKindEntry;
    std::snprintf(more.header.id, sizeof more.header.id, "#%02d", 99);
    more.name[0] = 'n';
    more.other[0] = 'o';
    ASSERT_TRUE(fw.itemStores().addItem(more.header, engine::kStoreWorking));
    ENGINE_LIST_DEFINITION* longer = build();
    expectShort(longer, cases.size() + 1);
    fw.mainWindow().freeListDefinition(longer);
    // The kept blocks come back when the engine ends, with every other.
    fw.entry(nullptr, ENGINE_REQ_TERMINATE, nullptr, &replies, nullptr);
    EXPECT_EQ(static_cast<int>(GlobalAreaCount()), blocksAtStart);
}
