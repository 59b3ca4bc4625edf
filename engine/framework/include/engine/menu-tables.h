// The engine's menu part: the persistent menu tables (ENGINE_MENU arrays with their items and the
// command definition beside each item) built once from the engine's description, the states the
// shell was last sent, and the menu arrays of each set of hidden commands. A Framework owns one
// (Framework::menuTables()); the enable, check and context rules and the actions stay the
// engine's and the framework's (EngineHooks).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/protocol.h"
#include "engine/records.h"

namespace engine {

// ---- Menu building ------------------------------------------------------------------------------

// Builds the persistent menu tables (ENGINE_MENU arrays with their items, parallel command
// definitions). Menus and sub-menus are item lists named by the handle their add call returns.
// Texts are string ids of the string module, or texts given directly.
class MenuBuilder {
public:
    struct Item {
        int commandId = 0;
        int textId = -1;    // string id, or -1 with text
        std::string text;   // used when textId is -1
        int tooltipId = -1; // -1 none
        int toolbarImage = ENGINE_NO_TOOLBAR_IMAGE;
        bool toolbarSeparatorAfter = false;
        bool systemClose = false; // the exit command
        bool enabled = true;
    };

    // Adds a menu of the menu bar, titled by a string id or a text (neither: a menu shown only
    // in the context menu). The titled menus go first in the array, in the order added.
    // Returns its list handle.
    int addMenu(int titleId, const std::string& title = {});
    // Adds an item to a menu or sub-menu; returns its command definition.
    MenuCommand& addItem(int list, const Item& item);
    void addSeparator(int list);
    // Adds an item that opens a sub-menu; returns the sub-menu's list handle.
    int addSubMenu(int list, int textId, bool enabled = true);

private:
    friend class MenuTables;
    struct Node {
        bool separator = false;
        Item item;
        MenuCommand command;
        int subList = -1;
    };
    struct List {
        int titleId = -1;
        std::string title;
        std::vector<Node> nodes;
        bool titled() const { return titleId >= 0 || !title.empty(); }
    };
    std::vector<List> m_lists;
    std::vector<int> m_menus; // the handles of the menus, in menu-bar order
};

// ---- The menu tables ----------------------------------------------------------------------------

class MenuTables {
public:
    MenuTables() = default;
    ~MenuTables() { free(); }
    MenuTables(const MenuTables&) = delete;
    MenuTables& operator=(const MenuTables&) = delete;

    // Builds the tables from a description (texts of string ids through text); false, with
    // nothing built, when the description has no menu or memory runs out.
    bool build(MenuBuilder& built, const std::function<std::string(int)>& text);
    // Frees the tables and every menu array sent while commands were hidden.
    void free();
    // Lets go of the tables without freeing them (a state that starts afresh).
    void forget();

    // The tables: every menu with every item, hidden ones too (the array the shell gets while no
    // command is hidden); null before they are built.
    ENGINE_MENU* menus() const { return m_menus; }
    int menuCount() const { return m_menuCount; }
    // The command definition of an item of a menu.
    MenuCommand& command(int menu, int item) {
        return m_commands[static_cast<size_t>(menu)][static_cast<size_t>(item)];
    }
    MenuCommand* findCommand(int commandId);
    // The first top-level command with that action (MenuAction), or null.
    MenuCommand* findCommandByAction(int action);

    // The rules the states are computed with.
    struct Rules {
        std::function<bool(const MenuCommand&)> hidden;
        std::function<bool(const MenuCommand&)> enabled;
        std::function<bool(const MenuCommand&)> checked;
        // Why a disabled command cannot run now (empty: nothing to say); null: never said.
        std::function<std::string(const MenuCommand&)> why;
    };
    // Computes the enabled, checked and hidden states of the top-level items, and their
    // tooltips (a disabled command's reason, else its own tooltip); *changed: a state or a
    // tooltip differs from the one last sent, *hiddenChanged: the set of hidden commands differs.
    void computeStates(const Rules& rules, bool* changed, bool* hiddenChanged, bool full);
    // The menu bar block of the current states (the menus with a visible command while commands
    // are hidden). False when out of memory; true with *bar null when every command is hidden.
    bool makeMenuBar(bool statesOnly, ENGINE_MENU_BAR** bar);

    // An item as the tables start it: enabled, default fonts, no toolbar image.
    static void initItem(ENGINE_MENU_ITEM& item);

private:
    // The menu arrays sent while commands are hidden: the menus with a visible command and their
    // visible items (copies of the tables' items, sharing their texts and sub-menus), one per set
    // of hidden commands. They stay until the tables are freed: a reply not yet delivered may
    // point at any of them.
    struct ShownMenus {
        ENGINE_MENU* menus = nullptr;
        int menuCount = 0;
        int titledMenus = 0;
        int commandCount = 0;
        // Per shown menu and item: the menu and item of the tables it shows.
        std::vector<std::vector<std::pair<int, int>>> sources;
    };
    // The menu array of the current set of hidden commands, its states taken from the tables
    // (built on first use); nullptr when out of memory.
    ShownMenus* shownMenus();
    void freeShownMenus();

    ENGINE_MENU* m_menus = nullptr;
    int m_menuCount = 0;                              // menus in the array
    int m_titledMenus = 0;                            // menus with a title
    int m_commandCount = 0;                           // entries the shell reserves
    std::vector<std::vector<MenuCommand>> m_commands; // parallel to each menu's items
    // Whether each top-level item (menu by menu) was hidden when the states were last computed.
    std::vector<bool> m_hiddenItems;
    std::map<std::vector<bool>, ShownMenus> m_shownMenus;
};

} // namespace engine
