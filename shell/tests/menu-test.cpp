// Menus, toolbar and commands built from the engine's menu bar.
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "shell-fixture.h"

namespace shelltest {

namespace {

// The tests recognise a command by these numbers wherever it surfaces: in the command table, in a
// toolbar button's data and in the dialogId of a reported event.
enum Command {
    kOpen = 30001,
    kRecentFirst = 30002,
    kRecentSecond = 30003,
    kExit = 30004,
    kHelp = 30005,
    kContext = 30006,
};

// Builds the menus that the tests in this file send. The two flags drive the states that the tests
// vary: exitEnabled greys E&xit and with it the window's Close command, helpEnabled greys
// &Contents in both the menu and the toolbar. Changing images, separators or the order of items
// here also changes the slot numbers and command lists expected below.
std::vector<Menu> testMenus(bool exitEnabled = true, bool helpEnabled = false) {
    MenuItem open{"&Open...", kOpen};
    open.image = 4;
    open.tooltip = "Open a profile";
    // This flag, not the separator item below, accounts for the toolbar separator that the tests
    // expect in slot 1.
    open.separatorAfter = true;
    MenuItem separator;
    separator.separator = true;
    separator.image = 3; // a separator never takes a toolbar slot
    MenuItem recent{"&Recent"};
    recent.hasSubMenu = true;
    MenuItem first{"&First", kRecentFirst};
    first.image = 7;
    first.checked = true;
    recent.subItems = {first, MenuItem{"&Second", kRecentSecond}};
    MenuItem exit{"E&xit", kExit};
    // Ties the window's own Close command to this item, so disabling E&xit also makes
    // systemCloseEnabled() false.
    exit.systemClose = true;
    exit.enabled = exitEnabled;
    MenuItem help{"&Contents", kHelp};
    help.image = 8;
    help.enabled = helpEnabled;
    return {Menu{"&File", {open, separator, recent, exit}}, Menu{"&Help", {help}},
            Menu{"", {MenuItem{"Open &group", kContext}}}};
}

// Walks the menus one path part at a time, matching the full action text with its ampersand:
// "&File/&Recent/&First" finds &File in the bar, &Recent in its menu, then &First in the submenu.
// A part that matches nothing gives nullptr, so a caller that uses the result directly relies on
// the path being there.
QAction* menuAction(QMenuBar* bar, const QString& path) {
    QStringList parts = path.split(u'/');
    QList<QAction*> actions = bar->actions();
    QAction* found = nullptr;
    for (const QString& part : parts) {
        // Reset on each level, or a missing part would return the action of the level above.
        found = nullptr;
        for (QAction* action : actions) {
            if (action->text() == part) {
                found = action;
                break;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        // An action without a menu leaves an empty list, so a path that goes on past a leaf ends
        // in nullptr.
        actions = found->menu() ? found->menu()->actions() : QList<QAction*>{};
    }
    return found;
}

} // namespace

class MenuTest : public ShellFixture {
protected:
    // Starts the shell with the menus sent in answer to the first request. The handler has to be
    // in place before start(), because that request is made during start-up and start() keeps a
    // script that already exists.
    bool startWithMenus() {
        script = std::make_unique<EngineScript>();
        script->onRequest = [this](const Request& r) {
            if (r.code == ENGINE_REQ_INIT) {
                script->reply(ENGINE_MSG_MENU_BAR, script->menuBar(testMenus(), false, 7));
            }
            return 1;
        };
        if (!start()) {
            return false;
        }
        // From here the test is on its own: no menu bar is sent again, and the log holds just the
        // requests that the test itself causes.
        script->onRequest = nullptr;
        script->clearLog();
        return true;
    }
};

TEST_F(MenuTest, TheMenuBarIsBuiltFromTheEnginesTables) {
    ASSERT_TRUE(startWithMenus());
    QMenuBar* bar = frame()->menuBar();
    ASSERT_EQ(bar->actions().size(), 2); // the untitled menu is not shown
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&File"));
    QAction* open = menuAction(bar, "&File/&Open...");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEnabled());
    QAction* first = menuAction(bar, "&File/&Recent/&First");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(menuAction(bar, "&Help/&Contents")->isEnabled());

    // The command table: one entry per item that is not a separator, sub-menu items after
    // their holder.
    std::vector<int> ids;
    for (const auto& entry : frame()->commandTable()) {
        ids.push_back(entry.commandId);
    }
    // The -1 after kOpen is the &Recent holder, which has no command of its own. kContext is
    // absent, as its menu has no title and is not shown.
    EXPECT_EQ(ids, (std::vector<int>{kOpen, -1, kRecentFirst, kRecentSecond, kExit, kHelp, -1}));
}

TEST_F(MenuTest, TheToolbarHasASlotPerImageItemAndNoneForSeparators) {
    ASSERT_TRUE(startWithMenus());
    QList<QAction*> buttons = frame()->toolbar()->actions();
    // The slots are &Open, the separator after it, &First and &Contents. &Second and E&xit have no
    // image and get no slot, while &First gets one although it sits in a submenu.
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0]->data().toInt(), kOpen);
    EXPECT_TRUE(buttons[1]->isSeparator());
    EXPECT_EQ(buttons[2]->data().toInt(), kRecentFirst);
    EXPECT_EQ(buttons[3]->data().toInt(), kHelp);
    EXPECT_FALSE(buttons[3]->isEnabled());
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Open a profile"));
    EXPECT_FALSE(buttons[0]->icon().isNull());
}

TEST_F(MenuTest, MenuAndToolbarCommandsReachTheEngine) {
    ASSERT_TRUE(startWithMenus());
    menuAction(frame()->menuBar(), "&File/&Open...")->trigger();
    // Slot 2 is &First, so the two commands take different ways in: one from a menu action, the
    // other from a real click on a button.
    auto* button = qobject_cast<QToolButton*>(
        frame()->toolbar()->widgetForAction(frame()->toolbar()->actions()[2]));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<ENGINE_UI_EVENT> events = script->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ENGINE_EVENT_COMMAND);
    EXPECT_EQ(events[0].dialogId, kOpen);
    EXPECT_EQ(events[1].dialogId, kRecentFirst);
    // The log also holds the releases that follow answered requests, so the owner is checked for
    // the event requests alone.
    for (const Request& r : script->requests()) {
        if (r.code == ENGINE_REQ_UI_EVENT) {
            EXPECT_EQ(r.owner, shell::handleOf(frame()));
        }
    }
    // The check mark stays what the engine said.
    EXPECT_TRUE(menuAction(frame()->menuBar(), "&File/&Recent/&First")->isChecked());
}

// A command chosen by its key in an open menu, for which the engine builds the menus anew at once
// (as a started tool greys the commands). The menu's key handling goes on using the menu after the
// command returns, so the menu stays until control is back in the event loop and goes then; the
// new menus take the next command the same way.
TEST_F(MenuTest, ACommandThatRebuildsTheMenusFromTheMenuItWasChosenIn) {
    ASSERT_TRUE(startWithMenus());
    // Installed after the start so that only commands set it off. The new menu bar arrives while
    // the event request is still running, which means the key handling of the old menu is still on
    // the call stack.
    script->onRequest = [this](const Request& r) {
        if (r.code == ENGINE_REQ_UI_EVENT) {
            EngineScript::Immediate batch(*script);
            batch.deliver(ENGINE_MSG_MENU_BAR, script->menuBar(testMenus(), false, 7));
        }
        return 1;
    };
    // The second round works on the menus built during the first. The log is not cleared between
    // them, so the number of command events equals the round.
    for (size_t round = 1; round <= 2; ++round) {
        // A QPointer becomes null when its object is deleted, which lets the test see the moment
        // the old menu goes without touching freed memory.
        QPointer<QMenu> file = menuAction(frame()->menuBar(), "&File")->menu();
        ASSERT_FALSE(file.isNull());
        file->popup(frame()->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        // O is the mnemonic of "&Open...", so the key chooses that command in the open menu.
        QTest::keyClick(file, Qt::Key_O);
        std::vector<ENGINE_UI_EVENT> events = script->events({ENGINE_EVENT_COMMAND});
        ASSERT_EQ(events.size(), round);
        EXPECT_EQ(events.back().dialogId, kOpen);
        EXPECT_FALSE(file.isNull());
        // Deferred deletions are not carried out until the event loop runs them. Sending them by
        // hand stands for the return to the loop and makes the moment exact: the menu is alive
        // before this line and gone after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(file.isNull());
        EXPECT_EQ(frame()->menuBar()->actions().size(), 2);
    }
}

TEST_F(MenuTest, AStatesOnlyUpdateChangesStatesAndTheCloseCommand) {
    ASSERT_TRUE(startWithMenus());
    // The flags are the reverse of those at the start: E&xit is now disabled and &Contents
    // enabled. The second argument of menuBar is what makes this an update of states alone.
    deliverNow(ENGINE_MSG_MENU_BAR,
               [this] { return script->menuBar(testMenus(false, true), true, 7); });
    EXPECT_TRUE(menuAction(frame()->menuBar(), "&Help/&Contents")->isEnabled());
    EXPECT_TRUE(frame()->toolbar()->actions()[3]->isEnabled());
    EXPECT_FALSE(menuAction(frame()->menuBar(), "&File/E&xit")->isEnabled());
    EXPECT_FALSE(frame()->systemCloseEnabled());
    // With its Close command greyed the window does not close, and the engine is not asked.
    script->clearLog();
    EXPECT_FALSE(closeWindow());
    EXPECT_TRUE(script->codes().empty());

    deliverNow(ENGINE_MSG_MENU_BAR, [this] { return script->menuBar(testMenus(), true, 7); });
    EXPECT_TRUE(frame()->systemCloseEnabled());
    EXPECT_TRUE(closeWindow());
}

// Runs on the plain fixture, so no menu bar has come from the engine. testMenus(false) would
// disable the Close command if the update were applied, which is why systemCloseEnabled() is
// checked.
TEST_F(ShellFixture, AStatesOnlyUpdateBeforeAnyMenuBarChangesNothing) {
    ASSERT_TRUE(start());
    deliverNow(ENGINE_MSG_MENU_BAR, [this] { return script->menuBar(testMenus(false), true, 7); });
    EXPECT_FALSE(frame()->hasCommandTable());
    EXPECT_TRUE(frame()->systemCloseEnabled());
    // Still the one menu that the frame has without an engine's menu bar; the tables sent here
    // would have given two.
    EXPECT_EQ(frame()->menuBar()->actions().size(), 1);
}

TEST_F(MenuTest, AToolbarStateRebuildsTheButtons) {
    ASSERT_TRUE(startWithMenus());
    // The two entries replace all four slots built from the menus, and their order becomes the
    // order of the buttons.
    deliverNow(ENGINE_MSG_TOOLBAR_STATE, [this] {
        auto* state = script->make<ENGINE_TOOLBAR_STATE>();
        state->count = 2;
        state->entries = static_cast<TOOLBAR_ENTRY*>(script->block(2 * sizeof(TOOLBAR_ENTRY)));
        state->entries[0].separator = 1;
        state->entries[1].commandId = kOpen;
        state->entries[1].enabled = 0;
        state->entries[1].image = 4;
        return state;
    });
    QList<QAction*> buttons = frame()->toolbar()->actions();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0]->isSeparator());
    EXPECT_FALSE(buttons[1]->isEnabled());
    // The state reaches the menu action of the same command too, though the message only describes
    // the toolbar.
    EXPECT_FALSE(menuAction(frame()->menuBar(), "&File/&Open...")->isEnabled());
}

} // namespace shelltest
