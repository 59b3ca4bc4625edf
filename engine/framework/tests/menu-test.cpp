// Menus with commands an engine hides, checks and enables by hooks of its own: hidden commands
// are left out of the menu bar, its command count and the context menu, a menu with nothing
// left to show is left out, and a change of what is hidden sends a full menu bar. The rule of a
// command that needs a local queue serving the device, against a print server of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine-fixture.h"
#include "engine-host.h"
#include "engine/framework.h"
#include "platform/os/clock.h"
#include "testsupport/cupsd-fixture.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

using engine::Framework;
using engine::MenuCommand;
using enginetest::Message;

namespace {

// Two titled menus and one for the context menu only; a command's engineData is its id.
class HidingMenus final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override {
        engine::EngineBuild b;
        b.menuStatesAsFullBar = fullBars;
        return b;
    }
    bool buildMenus(Framework&, engine::MenuBuilder& menus) override {
        auto add = [&](int list, int id, bool popup, bool separatorAfter) {
            engine::MenuBuilder::Item item;
            item.commandId = id;
            item.text = "command " + std::to_string(id);
            MenuCommand& command = menus.addItem(list, item);
            command.engineData = static_cast<uintptr_t>(id);
            command.popupShown = popup;
            command.popupSeparatorAfter = separatorAfter;
        };
        const int one = menus.addMenu(-1, "&One");
        add(one, 30001, true, true);
        add(one, 30002, true, false);
        menus.addSeparator(one);
        add(one, 30003, false, false);
        const int two = menus.addMenu(-1, "&Two");
        add(two, 30004, false, false);
        menus.addSeparator(two);
        const int context = menus.addMenu(-1);
        add(context, 30005, true, false);
        return true;
    }
    bool isMenuCommandEnabled(Framework&, const MenuCommand& c) override {
        return disabled.count(static_cast<int>(c.engineData)) == 0;
    }
    bool isMenuCommandHidden(Framework&, const MenuCommand& c) override {
        return hidden.count(static_cast<int>(c.engineData)) != 0;
    }
    bool isMenuCommandChecked(Framework&, const MenuCommand& c) override {
        return checked.count(static_cast<int>(c.engineData)) != 0;
    }
    bool isPopupCommandShown(Framework&, const MenuCommand& c) override { return c.popupShown; }

    std::set<int> hidden, disabled, checked;
    bool fullBars = false;
};

class MenuTest : public testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        blocksBefore = GlobalAreaCount();
    }
    void TearDown() override {
        if (fw) {
            fw->reset();
        }
        EXPECT_EQ(GlobalAreaCount(), blocksBefore) << "every menu array and block is freed";
    }
    void makeFramework() {
        fw = std::make_unique<Framework>(hooks);
        ASSERT_TRUE(fw->buildTables());
    }
    // The messages one writer appends (released at once).
    template <typename Writer> std::vector<Message> post(Writer write, bool expected = true) {
        engine::Replies replies = nullptr;
        EXPECT_EQ(write(&replies), expected);
        std::vector<Message> messages = enginetest::copyReplies(replies);
        fw->releaseReplies(&replies);
        return messages;
    }
    std::vector<Message> menuBar() {
        return post([&](engine::Replies* r) { return fw->menuBar().postMenuBar(r); });
    }
    std::vector<Message> menuState() {
        return post([&](engine::Replies* r) { return fw->menuBar().postMenuState(r); });
    }
    // The command ids of a menu copy, menu by menu (0 for a separator).
    static std::vector<std::vector<int>> ids(const enginetest::MenuCopy& menu) {
        std::vector<std::vector<int>> out;
        for (const auto& items : menu.menus) {
            std::vector<int> row;
            for (const auto& item : items) {
                row.push_back(item.separator ? 0 : item.commandId);
            }
            out.push_back(row);
        }
        return out;
    }

    HidingMenus hooks;
    std::unique_ptr<Framework> fw;
    DWORD blocksBefore = 0;
};

} // namespace

TEST_F(MenuTest, HiddenCommandsAndEmptiedMenusAreLeftOutAndTheirChangeSendsAFullBar) {
    makeFramework();
    std::vector<Message> all = menuBar();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].menu.menuCount, 2);
    EXPECT_EQ(all[0].menu.commandCount, 5);
    EXPECT_TRUE(menuState().empty()) << "nothing changed";

    hooks.hidden = {30002, 30004};
    std::vector<Message> hiding = menuState();
    ASSERT_EQ(hiding.size(), 1u);
    const enginetest::MenuCopy& bar = hiding[0].menu;
    EXPECT_FALSE(bar.statesOnly) << "the menus themselves changed";
    EXPECT_EQ(bar.menuCount, 1) << "the second menu has nothing left to show";
    EXPECT_EQ(bar.titles, std::vector<std::string>{"&One"});
    EXPECT_EQ(bar.commandCount, 3) << "the context menu's command counts too";
    EXPECT_EQ(ids(bar), (std::vector<std::vector<int>>{{30001, 0, 30003}}));
    EXPECT_EQ(fw->menuTables().menus()[1].itemCount, 2) << "the tables keep every item";

    // A bar not yet delivered stays readable while another set of commands hides.
    engine::Replies pending = nullptr;
    ASSERT_TRUE(fw->menuBar().postMenuBar(&pending));
    hooks.hidden = {30003};
    menuState();
    std::vector<Message> late = enginetest::copyReplies(pending);
    fw->releaseReplies(&pending);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(ids(late[0].menu), (std::vector<std::vector<int>>{{30001, 0, 30003}}));
    hooks.hidden = {30002, 30004};
    menuState();

    // A state change alone goes out as states, on the menus without the hidden commands.
    hooks.disabled = {30003};
    hooks.checked = {30001};
    std::vector<Message> states = menuState();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].menu.statesOnly);
    ASSERT_NE(states[0].menu.find(30003), nullptr);
    EXPECT_FALSE(states[0].menu.find(30003)->enabled);
    EXPECT_TRUE(states[0].menu.find(30001)->checked);
    EXPECT_EQ(states[0].menu.find(30002), nullptr);
    EXPECT_TRUE(menuState().empty());

    // The commands show again, with the states they have now.
    hooks.hidden.clear();
    hooks.disabled = {30004};
    std::vector<Message> showing = menuState();
    ASSERT_EQ(showing.size(), 1u);
    EXPECT_FALSE(showing[0].menu.statesOnly);
    EXPECT_EQ(showing[0].menu.commandCount, 5);
    ASSERT_NE(showing[0].menu.find(30004), nullptr);
    EXPECT_FALSE(showing[0].menu.find(30004)->enabled);

    // Every command hidden: no menu bar is sent, and that is no failure.
    hooks.hidden = {30001, 30002, 30003, 30004, 30005};
    EXPECT_TRUE(menuBar().empty());
}

TEST_F(MenuTest, AnEngineThatAsksForFullBarsGetsOneForEveryStateChange) {
    hooks.fullBars = true;
    makeFramework();
    menuBar();
    hooks.disabled = {30001};
    std::vector<Message> states = menuState();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].menu.statesOnly);
    EXPECT_FALSE(states[0].menu.find(30001)->enabled);
    EXPECT_TRUE(menuState().empty()) << "still only changes are sent";
}

TEST_F(MenuTest, TheContextMenuLeavesOutHiddenCommandsButKeepsTheirSeparators) {
    makeFramework();
    hooks.hidden = {30001};
    hooks.disabled = {30002};
    std::vector<Message> popup =
        post([&](engine::Replies* r) { return fw->menuBar().postPopupMenu(r); });
    ASSERT_EQ(popup.size(), 1u);
    std::vector<int> ids;
    for (const auto& item : popup[0].popup) {
        ids.push_back(item.separator ? 0 : item.commandId);
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 30002, 30005}));
    EXPECT_FALSE(popup[0].popup[1].enabled);
    EXPECT_TRUE(popup[0].popup[2].enabled);
}

// The menu state asks at every action whether a local queue serves the device; the answer is
// kept, so a queue the administrator adds or removes shows at the next read of the device, or at
// an action once the kept answer is old.
using enginetest::EngineTest;

TEST_F(EngineTest, AQueueAddedOrRemovedShowsAfterTheNextReadOrOnceTheAnswerIsOld) {
    constexpr int kLocalQueueCommand = 30015;
    testsupport::Cupsd cups;
    cups.useForThisProcess();
    m_devora->setRows(enginetest::profileRow("#01", "Archive"));
    // The command's state as the menu messages tell it; request 7 with a click on the one row.
    bool enabled = false;
    std::string why;
    auto note = [&](const std::vector<Message>& messages) {
        for (const Message* m : enginetest::ofCode(messages, ENGINE_MSG_MENU_BAR)) {
            if (const enginetest::MenuCopy::Item* item = m->menu.find(kLocalQueueCommand)) {
                enabled = item->enabled;
                why = item->tooltip;
            }
        }
    };
    auto click = [&] {
        EXPECT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, 0), 1);
        note(m_host->take());
    };
    note(start());
    note(readDevice());
    EXPECT_FALSE(enabled);
    EXPECT_EQ(why, "Only for a printer set up on this computer.");

    // Time stands still between the reads; the reads themselves run on the process's clock.
    struct StillTime {
        platform::os::ManualClock clock{platform::os::steadyMs()};
        platform::os::ScopedClock installed{clock};
    };
    auto still = std::make_unique<StillTime>();
    cups.addRawQueue("Office", std::string("socket://") + enginetest::kAddress);
    click();
    EXPECT_FALSE(enabled) << "an action asks the kept answer, not the print server";
    still.reset();
    note(readDevice());
    EXPECT_TRUE(enabled) << "the read asked again";

    still = std::make_unique<StillTime>();
    cups.removeQueue("Office");
    click();
    EXPECT_TRUE(enabled);
    still->clock.advance(60'000);
    click();
    EXPECT_FALSE(enabled) << "an old answer is asked again";
}
