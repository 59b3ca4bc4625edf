// The setup engine's menus: hidden commands are left out of the menu bar and the context menu,
// and a menu state that changed nothing sends nothing.
#include <gtest/gtest.h>

#include <set>

#include "setup-menus.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

namespace {

using setup::SetupCommand;
using setup::SetupMenus;

// Builds the menus once per test and asks for menu bars and context menus under rules the test
// controls. The rules read the fixture's sets and list style at each call, so a test changes the
// menus by changing those members. Each returned bar or popup belongs to the test, which frees it.
// The menus remember what they last sent, so the order of calls within a test matters.
class SetupMenusTest : public testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ASSERT_TRUE(menus.build([](int id) { return "text " + std::to_string(id); }));
        // A command is enabled and shown unless its id is in the matching set, so a test names
        // only the exceptions.
        rules.enabled = [this](SetupCommand& c) { return !disabled.count(c.commandId); };
        rules.hidden = [this](SetupCommand& c) { return hidden.count(c.commandId) != 0; };
        rules.listStyle = [this] { return style; };
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the menus go while semaphore control is still active.
        menus.free();
        SemaphoreControlEnd();
    }
    // The command ids of a menu bar, menu by menu (0 for a separator).
    static std::vector<std::vector<int>> ids(const ENGINE_MENU_BAR* bar) {
        std::vector<std::vector<int>> out;
        for (int m = 0; m < bar->menuCount; ++m) {
            std::vector<int> items;
            for (int i = 0; i < bar->menus[m].itemCount; ++i) {
                items.push_back(bar->menus[m].items[i].commandId);
            }
            out.push_back(items);
        }
        return out;
    }
    // The pointer leads into the bar itself and must not be used once the bar is freed; null means
    // that the command was left out.
    const ENGINE_MENU_ITEM* find(const ENGINE_MENU_BAR* bar, int commandId) {
        for (int m = 0; m < bar->menuCount; ++m) {
            for (int i = 0; i < bar->menus[m].itemCount; ++i) {
                if (bar->menus[m].items[i].commandId == commandId) {
                    return &bar->menus[m].items[i];
                }
            }
        }
        return nullptr;
    }

    SetupMenus menus;
    SetupMenus::Rules rules;
    std::set<int> hidden, disabled;
    int style = ENGINE_LVS_REPORT;
};

TEST_F(SetupMenusTest, HiddenCommandsAreLeftOutAndOnlyChangesSendABar) {
    hidden = {30006};
    ENGINE_MENU_BAR* bar = menus.menuBar(true, rules);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->statesOnly, 0);
    // Separators are not counted: the menus hold 2, 2, 6, 1 and 2 commands, which makes 13 of the
    // 14 with 30006 hidden.
    EXPECT_EQ(bar->commandCount, 13);
    EXPECT_EQ(ids(bar),
              (std::vector<std::vector<int>>{{30001, 0, 30002},
                                             {30003, 30004},
                                             {30005, 0, 30007, 30008, 30009, 30010, 0, 30011},
                                             {30012},
                                             {30013, 0, 30014}}));
    // The fixture starts with the report style, which goes with 30004; the icon style further down
    // goes with 30003.
    EXPECT_EQ(find(bar, 30004)->checked, 1) << "the report view is checked";
    EXPECT_EQ(find(bar, 30003)->checked, 0);
    EXPECT_EQ(find(bar, 30002)->systemClose, 1);
    EXPECT_EQ(find(bar, 30001)->toolbarImage, 0);
    GlobalFreeExEx(bar);

    // With false a bar comes back only if something differs from the last one sent. Nothing has
    // changed since the first bar, so the result is null.
    EXPECT_EQ(menus.menuBar(false, rules), nullptr) << "nothing changed";

    disabled = {30009};
    bar = menus.menuBar(false, rules);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(find(bar, 30009)->enabled, 0);
    GlobalFreeExEx(bar);

    // 30009 is still disabled from the step before, so the returning 30006 is the only change.
    hidden.clear();
    bar = menus.menuBar(false, rules);
    ASSERT_NE(bar, nullptr) << "a command that shows again is a change";
    EXPECT_EQ(bar->commandCount, 14);
    ASSERT_NE(find(bar, 30006), nullptr);
    GlobalFreeExEx(bar);

    // One change of style must move the check mark, clearing 30004 as well as setting 30003.
    style = ENGINE_LVS_ICON;
    bar = menus.menuBar(false, rules);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(find(bar, 30003)->checked, 1);
    EXPECT_EQ(find(bar, 30004)->checked, 0);
    GlobalFreeExEx(bar);
}

TEST_F(SetupMenusTest, TheContextMenuKeepsTheSeparatorOfAHiddenCommand) {
    hidden = {30006};
    disabled = {30007};
    ENGINE_POPUP_MENU* popup = menus.popupMenu(rules);
    ASSERT_NE(popup, nullptr);
    std::vector<int> ids;
    for (int i = 0; i < popup->itemCount; ++i) {
        // Separators are written as 0, so the list can be compared in the same form as the menu
        // bar's.
        ids.push_back(popup->items[i].separator ? 0 : popup->items[i].commandId);
        if (popup->items[i].commandId == 30007) {
            EXPECT_EQ(popup->items[i].enabled, 0);
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{30005, 0, 30007, 30008, 30009, 30010, 0, 30011}));
    // The items are a block of their own, unlike those of a menu bar, and must be freed first,
    // while popup still holds the pointer to them.
    GlobalFreeExEx(popup->items);
    GlobalFreeExEx(popup);
}

} // namespace
