// The setup engine's menu tables: five menus whose commands start the feature tools, with enable
// and hide rules of their own. A hidden command is left out of the menu bar, the toolbar and the
// context menu, so the menu bar the shell gets is built from the visible commands only; each set
// of hidden commands has its own persistent menu array (the shell copies what it shows while the
// message is delivered, and a reply still waiting for delivery keeps pointing at live arrays).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/protocol.h"

namespace setup {

// Enable flags (low 16 bits: every flag set must hold) and hide flags.
enum SetupMenuRule : uint32_t {
    kRuleSelected = 0x0001,
    kRuleSelected2 = 0x0002,
    kRuleProgramExists = 0x0004,
    kRuleProgramMissing = 0x0008,
    kRuleToolRunning = 0x0010,
    kRuleToolIdle = 0x0020,
    kRulePrinterReady = 0x1000,
    kRuleFaxModel = 0x2000,
    kRulePinEnabled = 0x4000,
    kHideNoProgram = 0x40000000,
    kHideNoSelection = 0x80000000,
};

// SETUP_MENU_COMMAND: one command of the setup engine's menus.
struct SetupCommand {
    int commandId = 0;
    int textId = -1;
    int tooltipId = -1;
    int toolbarImage = ENGINE_NO_TOOLBAR_IMAGE;
    uint32_t rules = 0;
    int checkRule = -1; // 0..3: checked while the list style is REPORT, ICON, SMALLICON, LIST
    int action = -1;
    int parameter = -1;    // page id (action 9) or launch function 0..5 (action 11)
    std::string program;   // launch: the program of the last resolution
    int argumentKind = 0;  // 0 local printer name, 1 model and address, 2 with the printer name
    std::string arguments; // launch: what follows the printer part
    bool needsPassword = false;
    bool popupShown = false;
    bool popupSeparatorAfter = false;
    bool systemClose = false;
};

class SetupMenus {
public:
    // What the rules ask of the engine.
    struct Rules {
        std::function<bool(SetupCommand&)> enabled; // resolves launch commands as it goes
        std::function<bool(SetupCommand&)> hidden;
        std::function<int()> listStyle; // the view style the check rules compare with
    };

    SetupMenus() = default;
    ~SetupMenus();
    SetupMenus(const SetupMenus&) = delete;
    SetupMenus& operator=(const SetupMenus&) = delete;

    // Builds the five menus with their texts from the string loader; false when out of memory.
    bool build(const std::function<std::string(int)>& text);
    void free();
    bool built() const { return !m_commands.empty(); }

    SetupCommand* find(int commandId);
    std::vector<SetupCommand>& commands() { return m_commands; }

    // Computes the states; the menu bar to send (nullptr when nothing changed and force is
    // false). The bar block is a tracked block of the caller's; the menus it points to stay the
    // engine's.
    ENGINE_MENU_BAR* menuBar(bool force, const Rules& rules);
    // The context menu: every visible command shown there, with separators after those that ask
    // for one (also after a hidden command). A tracked block with its own items array.
    ENGINE_POPUP_MENU* popupMenu(const Rules& rules);

private:
    struct Entry {
        bool separator = false;
        size_t command = 0; // index into m_commands
    };
    struct Menu {
        int titleId = -1;
        char* title = nullptr;
        std::vector<Entry> entries;
    };
    struct Texts {
        char* text = nullptr;
        char* tooltip = nullptr;
    };
    // The menu array for one set of hidden commands (bit n: command n is hidden).
    struct Variant {
        ENGINE_MENU* menus = nullptr;
        int menuCount = 0;
        int commandCount = 0;
        std::vector<ENGINE_MENU_ITEM*> items; // per menu
    };

    Variant* variantFor(uint64_t hidden);
    void freeVariant(Variant& variant);

    std::vector<SetupCommand> m_commands;
    std::vector<Texts> m_texts;     // parallel to m_commands
    std::vector<int> m_storedState; // parallel: enabled 0/1, 3 for hidden
    std::vector<int> m_storedCheck;
    std::vector<Menu> m_menus;
    std::map<uint64_t, Variant> m_variants;
};

} // namespace setup
