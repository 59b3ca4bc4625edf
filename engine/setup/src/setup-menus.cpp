// The setup engine's menus: the command table, the persistent menu arrays of each set of hidden
// commands, and the menu-bar and context-menu blocks.
#include "setup-menus.h"

#include <cstring>
#include <optional>

#include "engine/framework.h"
#include "ids.h"
#include "tools/memory.h"

namespace setup {

namespace {

// The block comes back zero-filled, so the builders below set only the fields that differ from
// zero. A null result means the allocation failed, and each caller tests for it.
template <typename T> T* allocBlock(size_t count = 1) {
    return static_cast<T*>(GlobalAllocEx(GMEM_ZEROINIT, static_cast<DWORD>(sizeof(T) * count)));
}

// Accepts null, which lets cleanup run over half-built menus and over commands that have no
// tooltip.
void freeBlock(void* block) {
    if (block != nullptr) {
        GlobalFreeExEx(block);
    }
}

// The view style each check rule stands for (0 REPORT, 1 ICON, 2 SMALLICON, 3 LIST).
constexpr int kCheckStyles[] = {ENGINE_LVS_REPORT, ENGINE_LVS_ICON, ENGINE_LVS_SMALLICON,
                                ENGINE_LVS_LIST};

SetupCommand command(int id, int text, int tooltip, int image, uint32_t rules, int action,
                     int parameter = -1) {
    SetupCommand c;
    c.commandId = id;
    c.textId = text;
    c.tooltipId = tooltip;
    c.toolbarImage = image;
    c.rules = rules;
    c.action = action;
    c.parameter = parameter;
    return c;
}

// Builds a command that starts a tool. The function number travels in the command's parameter
// field, and every launch command is offered in the context menu as well as in the menu bar.
SetupCommand launch(int id, int text, int tooltip, int image, uint32_t rules, int function,
                    int argumentKind, bool needsPassword) {
    SetupCommand c = command(id, text, tooltip, image, rules, engine::kMenuLaunchTool, function);
    c.argumentKind = argumentKind;
    c.needsPassword = needsPassword;
    c.popupShown = true;
    // This compares by numeric order, so renumbering the kFunction constants or inserting one
    // changes which commands get a fixed program name here.
    if (function >= kFunctionEMail) {
        c.program = "Corvane.exe";
    }
    return c;
}

} // namespace

SetupMenus::~SetupMenus() {
    free();
}

// Rebuilds the command table and its texts from scratch, with text turning a string id into the
// words to show. On failure everything is released again and the result is false, so the object is
// either fully built or empty.
bool SetupMenus::build(const std::function<std::string(int)>& text) {
    free();
    constexpr int none = ENGINE_NO_TOOLBAR_IMAGE;
    // Menu 1: search and exit.
    SetupCommand search = command(30001, 12, 47, 0, kRuleToolIdle, engine::kMenuSearchDevices);
    SetupCommand exit = command(30002, 13, -1, none, kRuleToolIdle, engine::kMenuExit);
    exit.systemClose = true;
    // Menu 2: the view.
    SetupCommand icons = command(30003, 17, -1, none, 0, engine::kMenuViewIcon);
    // An index into kCheckStyles, not a style value: 1 selects the icon view here, and 0 selects
    // the report view for the next command.
    icons.checkRule = 1;
    SetupCommand details = command(30004, 18, -1, none, 0, engine::kMenuViewReport);
    details.checkRule = 0;
    // Menu 3: the tools.
    constexpr uint32_t kLaunchRules =
        kRuleSelected | kRuleProgramExists | kRuleToolIdle | kRulePrinterReady;
    SetupCommand menuSetting =
        launch(30005, 20, 48, 1, kLaunchRules, kFunctionMenuSetting, 2, false);
    // Unlike its neighbours, this command carries the two hide flags instead of kRuleSelected and
    // kRuleProgramExists, so a missing selection or program takes it out of the menu rather than
    // greying it.
    SetupCommand colour = launch(
        30006, 21, -1, none, kHideNoSelection | kHideNoProgram | kRuleToolIdle | kRulePrinterReady,
        kFunctionColour, 1, true);
    // popupMenu skips the separators of the layout below, so the context menu gets its dividing
    // lines from this flag. It is set on the same two commands that a separator follows in the
    // third menu.
    colour.popupSeparatorAfter = true;
    SetupCommand email = launch(30007, 22, 49, 2, kLaunchRules, kFunctionEMail, 1, true);
    SetupCommand fax =
        launch(30008, 23, 50, 3, kLaunchRules | kRuleFaxModel, kFunctionFax, 1, true);
    SetupCommand profiles = launch(30009, 24, 51, 4, kLaunchRules, kFunctionProfile, 1, true);
    SetupCommand pins = launch(30010, 25, -1, none, kLaunchRules, kFunctionPin, 1, true);
    pins.popupSeparatorAfter = true;
    SetupCommand password =
        command(30011, 71, -1, none, kRuleSelected | kRuleToolIdle | kRulePrinterReady,
                engine::kMenuOpenPage, kPagePasswordChange);
    password.popupShown = true;
    // Menus 4 and 5: settings, help and about.
    SetupCommand settings =
        command(30012, 27, -1, none, kRuleToolIdle, engine::kMenuOpenPage, kPageSettings);
    SetupCommand help = command(30013, 28, 120, 8, 0, engine::kMenuHelp);
    SetupCommand about = command(30014, 29, -1, none, 0, engine::kMenuOpenPage, kPageAbout);

    // The order here fixes each command's index: search is 0, exit 1, and so on to about at 13.
    // That index also selects the command's texts, its stored states and its bit in the hidden
    // mask. An empty optional is a separator and takes no index.
    const std::vector<std::pair<int, std::vector<std::optional<SetupCommand>>>> layout = {
        {kStringMenuFile, {search, std::nullopt, exit}},
        {16, {icons, details}},
        {19,
         {menuSetting, colour, std::nullopt, email, fax, profiles, pins, std::nullopt, password}},
        {26, {settings}},
        {28, {help, std::nullopt, about}},
    };
    bool ok = true;
    for (const auto& [titleId, rows] : layout) {
        Menu menu;
        menu.titleId = titleId;
        menu.title = engine::Framework::allocText(text(titleId));
        // A failure is only remembered and the loop runs on. Each block is still recorded in
        // m_menus or m_texts, where free() can find it.
        ok = ok && menu.title != nullptr;
        for (const auto& row : rows) {
            Entry entry;
            if (!row) {
                entry.separator = true;
            } else {
                entry.command = m_commands.size();
                m_commands.push_back(*row);
                Texts texts;
                texts.text = engine::Framework::allocText(text(row->textId));
                texts.tooltip = row->tooltipId >= 0
                                    ? engine::Framework::allocText(text(row->tooltipId))
                                    : nullptr;
                // A command without a tooltip id has a null tooltip by design, so that null does
                // not count as a failure.
                ok = ok && texts.text != nullptr && (row->tooltipId < 0 || texts.tooltip);
                m_texts.push_back(texts);
            }
            menu.entries.push_back(entry);
        }
        m_menus.push_back(std::move(menu));
    }
    // The starting assumption is that every command is enabled and unchecked. The first unforced
    // menuBar call returns a bar only if some command differs from that.
    m_storedState.assign(m_commands.size(), 1);
    m_storedCheck.assign(m_commands.size(), 0);
    if (!ok) {
        free();
    }
    return ok;
}

// Releases the cached variants, the texts and the titles, and empties the table. Bars and context
// menus handed out earlier point into these blocks, so they must not be read afterwards.
void SetupMenus::free() {
    for (auto& [mask, variant] : m_variants) {
        freeVariant(variant);
    }
    m_variants.clear();
    for (Texts& texts : m_texts) {
        freeBlock(texts.text);
        freeBlock(texts.tooltip);
    }
    m_texts.clear();
    for (Menu& menu : m_menus) {
        freeBlock(menu.title);
    }
    m_menus.clear();
    m_commands.clear();
    m_storedState.clear();
    m_storedCheck.clear();
}

// The pointer leads into m_commands and is valid until the next build() or free(). An unknown id
// gives null.
SetupCommand* SetupMenus::find(int commandId) {
    for (SetupCommand& c : m_commands) {
        if (c.commandId == commandId) {
            return &c;
        }
    }
    return nullptr;
}

// Frees only the arrays the variant owns. The titles and texts its items point to belong to
// m_menus and m_texts and are shared by all variants.
void SetupMenus::freeVariant(Variant& variant) {
    for (ENGINE_MENU_ITEM* items : variant.items) {
        freeBlock(items);
    }
    variant.items.clear();
    freeBlock(variant.menus);
    variant.menus = nullptr;
}

// Returns the menu arrays for one set of hidden commands, building them on first use and keeping
// them for later calls with the same mask. Bit i stands for command i, so 0x20 hides only command
// 5 and leaves the third menu with 8 of its 9 rows. Null means that no command is visible or that
// an allocation failed.
SetupMenus::Variant* SetupMenus::variantFor(uint64_t hidden) {
    auto found = m_variants.find(hidden);
    if (found != m_variants.end()) {
        return &found->second;
    }
    // The bound keeps the shift below the width of the mask; a command at index 64 or higher would
    // count as visible.
    auto isHidden = [&](size_t command) { return command < 64 && ((hidden >> command) & 1) != 0; };
    Variant variant;
    std::vector<const Menu*> kept;
    // A menu stays only if at least one of its commands is visible; separators alone do not keep
    // it.
    for (const Menu& menu : m_menus) {
        for (const Entry& e : menu.entries) {
            if (!e.separator && !isHidden(e.command)) {
                kept.push_back(&menu);
                break;
            }
        }
    }
    if (kept.empty()) {
        return nullptr;
    }
    variant.menus = allocBlock<ENGINE_MENU>(kept.size());
    bool ok = variant.menus != nullptr;
    for (size_t m = 0; ok && m < kept.size(); ++m) {
        const Menu& menu = *kept[m];
        std::vector<const Entry*> shown;
        for (const Entry& e : menu.entries) {
            // Separators are kept whatever is hidden around them.
            if (e.separator || !isHidden(e.command)) {
                shown.push_back(&e);
            }
        }
        auto* items = allocBlock<ENGINE_MENU_ITEM>(shown.size());
        if (items == nullptr) {
            ok = false;
            break;
        }
        // Recorded before anything else can fail, so that freeVariant also releases this array if
        // a later menu cannot be allocated.
        variant.items.push_back(items);
        ENGINE_MENU& out = variant.menus[m];
        out.index = static_cast<int32_t>(m);
        out.header.commandId = -1;
        out.header.text = menu.title;
        out.header.textFont = engine::kDefaultFont;
        out.header.tooltipFont = engine::kDefaultFont;
        out.header.enabled = 1;
        out.header.toolbarImage = ENGINE_NO_TOOLBAR_IMAGE;
        out.itemCount = static_cast<int32_t>(shown.size());
        out.items = items;
        for (size_t i = 0; i < shown.size(); ++i) {
            ENGINE_MENU_ITEM& item = items[i];
            item.textFont = engine::kDefaultFont;
            item.tooltipFont = engine::kDefaultFont;
            item.toolbarImage = ENGINE_NO_TOOLBAR_IMAGE;
            item.enabled = 1;
            if (shown[i]->separator) {
                item.separator = 1;
                continue;
            }
            const SetupCommand& c = m_commands[shown[i]->command];
            item.commandId = c.commandId;
            item.systemClose = c.systemClose ? 1 : 0;
            item.text = m_texts[shown[i]->command].text;
            item.tooltip = m_texts[shown[i]->command].tooltip;
            item.toolbarImage = c.toolbarImage;
            // Counts commands only. With nothing hidden the five menus hold 18 rows, 4 of them
            // separators, which gives 14.
            ++variant.commandCount;
        }
    }
    variant.menuCount = static_cast<int>(kept.size());
    // A partly built variant is not cached, so the next request for this mask tries again.
    if (!ok) {
        freeVariant(variant);
        return nullptr;
    }
    return &m_variants.emplace(hidden, std::move(variant)).first->second;
}

// Evaluates the rules for every command and returns a new menu-bar block, or null when there is
// nothing to send: no commands, no change without force, no visible command, or a failed
// allocation.
ENGINE_MENU_BAR* SetupMenus::menuBar(bool force, const Rules& rules) {
    if (m_commands.empty()) {
        return nullptr;
    }
    bool changed = false;
    uint64_t hidden = 0;
    std::vector<int> enabled(m_commands.size(), 0);
    std::vector<int> checked(m_commands.size(), 0);
    const int style = rules.listStyle();
    for (size_t i = 0; i < m_commands.size(); ++i) {
        SetupCommand& c = m_commands[i];
        if (rules.hidden(c)) {
            hidden |= uint64_t{1} << i;
            // State 3 marks a hidden command, next to 0 for disabled and 1 for enabled. When the
            // command reappears, its new state differs from 3 and so counts as a change.
            changed = changed || m_storedState[i] != 3;
            m_storedState[i] = 3;
            continue;
        }
        enabled[i] = rules.enabled(c) ? 1 : 0;
        checked[i] = c.checkRule >= 0 && c.checkRule <= 3 && style == kCheckStyles[c.checkRule];
        // The comparison must come before the two stores below, which overwrite the values it
        // reads.
        changed = changed || m_storedState[i] != enabled[i] || m_storedCheck[i] != checked[i];
        m_storedState[i] = enabled[i];
        m_storedCheck[i] = checked[i];
    }
    if (!force && !changed) {
        return nullptr;
    }
    Variant* variant = variantFor(hidden);
    if (variant == nullptr) {
        return nullptr;
    }
    for (int m = 0; m < variant->menuCount; ++m) {
        ENGINE_MENU& menu = variant->menus[m];
        for (int i = 0; i < menu.itemCount; ++i) {
            ENGINE_MENU_ITEM& item = menu.items[i];
            if (item.separator) {
                continue;
            }
            // Variant rows skip hidden commands, so a row's position is not a command index and
            // the match goes by id. Every row is rewritten because a cached variant still holds
            // the states of its last use.
            for (size_t c = 0; c < m_commands.size(); ++c) {
                if (m_commands[c].commandId == item.commandId) {
                    item.enabled = enabled[c];
                    item.checked = checked[c];
                }
            }
        }
    }
    // Only this outer block is new. The menus it points to stay owned by the cached variant, and a
    // later call with the same mask rewrites them in place.
    auto* bar = allocBlock<ENGINE_MENU_BAR>();
    if (bar == nullptr) {
        return nullptr;
    }
    bar->menuCount = variant->menuCount;
    bar->menus = variant->menus;
    bar->statesOnly = 0;
    bar->commandCount = variant->commandCount;
    return bar;
}

// Builds the context menu from the commands marked popupShown, in menu order. It leaves the stored
// states alone, so opening it does not affect what menuBar sees as a change.
ENGINE_POPUP_MENU* SetupMenus::popupMenu(const Rules& rules) {
    struct Row {
        bool separator;
        size_t command;
        bool enabled;
    };
    std::vector<Row> rows;
    for (const Menu& menu : m_menus) {
        for (const Entry& e : menu.entries) {
            if (e.separator) {
                continue;
            }
            SetupCommand& c = m_commands[e.command];
            if (!c.popupShown) {
                continue;
            }
            if (!rules.hidden(c)) {
                rows.push_back({false, e.command, rules.enabled(c)});
            }
            // Added even when the command itself is hidden. With the colour command hidden the
            // menu has 8 rows instead of 9, and the line before the e-mail command remains.
            if (c.popupSeparatorAfter) {
                rows.push_back({true, 0, false});
            }
        }
    }
    auto* popup = allocBlock<ENGINE_POPUP_MENU>();
    if (popup == nullptr) {
        return nullptr;
    }
    // With no rows the result is still a valid block, with a null item pointer and a count of 0.
    if (!rows.empty()) {
        popup->items = allocBlock<ENGINE_MENU_ITEM>(rows.size());
        if (popup->items == nullptr) {
            freeBlock(popup);
            return nullptr;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        ENGINE_MENU_ITEM& item = popup->items[i];
        item.textFont = engine::kDefaultFont;
        item.tooltipFont = engine::kDefaultFont;
        item.toolbarImage = ENGINE_NO_TOOLBAR_IMAGE;
        if (rows[i].separator) {
            item.separator = 1;
            continue;
        }
        item.commandId = m_commands[rows[i].command].commandId;
        // The item array is new for each call, but the text is the shared string from m_texts and
        // must not be freed with the menu.
        item.text = m_texts[rows[i].command].text;
        item.enabled = rows[i].enabled ? 1 : 0;
    }
    popup->itemCount = static_cast<int32_t>(rows.size());
    return popup;
}

} // namespace setup
