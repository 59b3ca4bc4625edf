// The menu part (engine/menu-tables.h): the menu description, the tables built from it, their
// states and the menu arrays of each set of hidden commands.
#include "engine/menu-tables.h"

#include <algorithm>
#include <cstring>

#include "blocks.h"
#include "engine/framework.h"

namespace engine {

using detail::allocBlock;
using detail::freeBlock;

// ---- Building -----------------------------------------------------------------------------------

int MenuBuilder::addMenu(int titleId, const std::string& title) {
    // A list's number is its position in m_lists, and sub-menus draw from the same numbering,
    // while m_menus holds just the top-level ones. Adding a menu, a sub-menu and another menu
    // gives the numbers 0, 1 and 2 and leaves m_menus as {0, 2}.
    m_lists.push_back(List{titleId, title, {}});
    m_menus.push_back(static_cast<int>(m_lists.size()) - 1);
    return m_menus.back();
}

// The caller fills in the returned command's rules and action afterwards. The reference points
// into the list's node vector, so it has to be used before anything else is added to the same
// list, as growth may move the nodes. An unknown list number makes at() throw.
MenuCommand& MenuBuilder::addItem(int list, const Item& item) {
    Node node;
    node.item = item;
    auto& nodes = m_lists.at(static_cast<size_t>(list)).nodes;
    nodes.push_back(std::move(node));
    return nodes.back().command;
}

void MenuBuilder::addSeparator(int list) {
    Node node;
    node.separator = true;
    m_lists.at(static_cast<size_t>(list)).nodes.push_back(std::move(node));
}

// The new list is appended before the parent list is looked up, because the push may move the
// elements of m_lists and would leave an earlier reference dangling. The returned number is used
// like a menu's to add items, so sub-menus can nest.
int MenuBuilder::addSubMenu(int list, int textId, bool enabled) {
    m_lists.push_back(List{});
    const int sub = static_cast<int>(m_lists.size()) - 1;
    Node node;
    node.item.textId = textId;
    node.item.enabled = enabled;
    node.subList = sub;
    m_lists.at(static_cast<size_t>(list)).nodes.push_back(std::move(node));
    return sub;
}

namespace {

// Releases an item array with its texts, tooltips and, by recursion, its sub-menus. It walks the
// full count even when building stopped halfway, so entries that were not filled yet must hold
// null pointers.
void freeItems(ENGINE_MENU_ITEM* items, int count) {
    if (!items) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        ENGINE_MENU_ITEM& item = items[i];
        freeBlock(item.text);
        freeBlock(item.tooltip);
        if (item.subMenu) {
            freeItems(item.subMenu->items, item.subMenu->itemCount);
            freeBlock(item.subMenu);
        }
    }
    freeBlock(items);
}

} // namespace

// Overwrites the whole item, pointers included, without freeing anything. Use it on fresh items
// only, since blocks already attached to one would be lost.
void MenuTables::initItem(ENGINE_MENU_ITEM& item) {
    std::memset(&item, 0, sizeof item);
    item.textFont = kDefaultFont;
    item.tooltipFont = kDefaultFont;
    item.enabled = 1;
    item.toolbarImage = ENGINE_NO_TOOLBAR_IMAGE;
}

// Turns the description into the shell's item blocks and, in parallel, the MenuCommand vectors
// that hold what the shell does not get. The old tables go first, so a failed build leaves the
// tables empty instead of bringing back the previous ones.
bool MenuTables::build(MenuBuilder& builder, const std::function<std::string(int)>& text) {
    free();
    if (builder.m_menus.empty()) {
        return false;
    }
    int commandCount = 0;
    // Fills items from nodes; sub-menus recursively. Returns false on an allocation failure.
    std::function<bool(const std::vector<MenuBuilder::Node>&, ENGINE_MENU_ITEM*,
                       std::vector<MenuCommand>&)>
        fill = [&](const std::vector<MenuBuilder::Node>& nodes, ENGINE_MENU_ITEM* items,
                   std::vector<MenuCommand>& commands) {
            for (size_t i = 0; i < nodes.size(); ++i) {
                const MenuBuilder::Node& node = nodes[i];
                ENGINE_MENU_ITEM& item = items[i];
                initItem(item);
                // Separators and sub-menu heads get a command entry too, so that item i and
                // commands[i] belong together. The look-ups and computeStates index both with the
                // same number.
                commands.push_back(node.command);
                if (node.separator) {
                    item.separator = 1;
                    continue;
                }
                ++commandCount;
                const MenuBuilder::Item& spec = node.item;
                // The head of a sub-menu runs nothing itself, so any id given in its description
                // is dropped for 0. findCommand skips heads, so a search for 0 cannot end on one.
                item.commandId = node.subList >= 0 ? 0 : spec.commandId;
                item.systemClose = spec.systemClose ? 1 : 0;
                item.enabled = spec.enabled ? 1 : 0;
                item.toolbarImage = spec.toolbarImage;
                item.toolbarSeparatorAfter = spec.toolbarSeparatorAfter ? 1 : 0;
                // An id of 0 or more takes the text from the language strings; a negative id falls
                // back to the literal text, as the device entries need.
                item.text = Framework::allocText(spec.textId >= 0 ? text(spec.textId) : spec.text);
                if (!item.text) {
                    return false;
                }
                // Every command has a tooltip block: a disabled one may name its reason there.
                if (spec.tooltipId >= 0 || node.subList < 0) {
                    // The command keeps its own copy of the tooltip because the item's block may
                    // later be overwritten with the reason for being disabled. computeStates
                    // restores the text from this copy.
                    commands.back().tooltip = spec.tooltipId >= 0 ? text(spec.tooltipId) : "";
                    item.tooltip = Framework::allocText(commands.back().tooltip);
                    if (!item.tooltip) {
                        return false;
                    }
                }
                if (node.subList >= 0) {
                    // The flag is set for an empty sub-menu as well, whose subMenu pointer then
                    // stays null. Code that follows the pointer therefore has to test it and not
                    // just the flag.
                    item.hasSubMenu = 1;
                    const auto& sub = builder.m_lists[static_cast<size_t>(node.subList)].nodes;
                    if (!sub.empty()) {
                        item.subMenu = allocBlock<ENGINE_SUBMENU>();
                        if (!item.subMenu) {
                            return false;
                        }
                        item.subMenu->items = allocBlock<ENGINE_MENU_ITEM>(sub.size());
                        if (!item.subMenu->items) {
                            return false;
                        }
                        item.subMenu->itemCount = static_cast<int>(sub.size());
                        // The recursive call appends to the subCommands of the last command, not
                        // to this level's vector, so the reference passed in stays valid while it
                        // runs.
                        if (!fill(sub, item.subMenu->items, commands.back().subCommands)) {
                            return false;
                        }
                    }
                }
            }
            return true;
        };
    // The shell shows the titled menus from the start of the array.
    std::stable_partition(builder.m_menus.begin(), builder.m_menus.end(), [&](int list) {
        return builder.m_lists[static_cast<size_t>(list)].titled();
    });
    const size_t menuCount = builder.m_menus.size();
    m_menus = allocBlock<ENGINE_MENU>(menuCount);
    if (!m_menus) {
        return false;
    }
    // The count is set before any menu is filled, so that free() reaches every menu if a later
    // step fails. This relies on allocBlock handing out zeroed memory, as menus not reached yet
    // are walked too.
    m_menuCount = static_cast<int>(menuCount);
    m_commands.assign(menuCount, {});
    m_titledMenus = 0;
    for (size_t m = 0; m < menuCount; ++m) {
        const MenuBuilder::List& spec = builder.m_lists[static_cast<size_t>(builder.m_menus[m])];
        ENGINE_MENU& menu = m_menus[m];
        menu.index = static_cast<int>(m);
        initItem(menu.header);
        // Marks the header as no command; executeMenuCommand turns the id -1 away.
        menu.header.commandId = -1;
        if (spec.titled()) {
            ++m_titledMenus;
            menu.header.text =
                Framework::allocText(spec.titleId >= 0 ? text(spec.titleId) : spec.title);
            if (!menu.header.text) {
                free();
                return false;
            }
        }
        if (!spec.nodes.empty()) {
            menu.items = allocBlock<ENGINE_MENU_ITEM>(spec.nodes.size());
            if (!menu.items) {
                free();
                return false;
            }
            menu.itemCount = static_cast<int>(spec.nodes.size());
            if (!fill(spec.nodes, menu.items, m_commands[m])) {
                free();
                return false;
            }
        }
    }
    // Counts the entries of sub-menus and the heads themselves, but no separators. A menu with two
    // commands, a separator and a sub-menu of three entries gives 2 + 1 + 3 = 6.
    m_commandCount = commandCount;
    size_t topLevelItems = 0;
    for (size_t m = 0; m < menuCount; ++m) {
        topLevelItems += static_cast<size_t>(m_menus[m].itemCount);
    }
    // One flag for each top-level item, separators included, numbered through all menus in order.
    // With menus of 3 and 2 items, the first item of the second menu has flag 3. Items inside
    // sub-menus have no flag, so they hide only along with their head.
    m_hiddenItems.assign(topLevelItems, false);
    return true;
}

void MenuTables::free() {
    // The shown menus borrow texts and sub-menus from the tables, so they must not outlive them.
    freeShownMenus();
    if (m_menus) {
        for (int m = 0; m < m_menuCount; ++m) {
            freeBlock(m_menus[m].header.text);
            freeItems(m_menus[m].items, m_menus[m].itemCount);
        }
        freeBlock(m_menus);
    }
    m_menus = nullptr;
    m_menuCount = m_titledMenus = m_commandCount = 0;
    m_commands.clear();
    m_hiddenItems.clear();
}

// Drops the pointers without releasing a block, unlike free(). Called while the tables still own
// their blocks, it would leak them, those of the shown menus included.
void MenuTables::forget() {
    m_menus = nullptr;
    m_menuCount = m_titledMenus = m_commandCount = 0;
    m_commands.clear();
    m_hiddenItems.clear();
    m_shownMenus.clear();
}

// ---- States -------------------------------------------------------------------------------------

void MenuTables::computeStates(const Rules& rules, bool* changed, bool* hiddenChanged, bool full) {
    // The running number has to advance for separators and hidden items too, to stay in step with
    // m_hiddenItems; that is why it is increased in the loop header. The two result flags are only
    // ever set to true here, so the caller must start them at false.
    size_t flat = 0;
    for (int m = 0; m < m_menuCount; ++m) {
        ENGINE_MENU& menu = m_menus[m];
        for (int i = 0; i < menu.itemCount; ++i, ++flat) {
            ENGINE_MENU_ITEM& item = menu.items[i];
            if (item.separator) {
                continue;
            }
            const MenuCommand& command = m_commands[static_cast<size_t>(m)][static_cast<size_t>(i)];
            // The hidden state is settled before anything else and also for sub-menu heads. A
            // change is reported in its own flag, because it alters which items exist and not just
            // how they look.
            const bool hidden = rules.hidden(command);
            if (flat < m_hiddenItems.size() && m_hiddenItems[flat] != hidden) {
                m_hiddenItems[flat] = hidden;
                *hiddenChanged = true;
            }
            if (hidden) {
                continue; // its states are computed again once it shows
            }
            if (item.hasSubMenu) {
                // A head follows its content: it is enabled when its sub-menu has items, whatever
                // the description said. That cannot change between builds, so a full pass is
                // enough. The items inside are not visited and keep the states given at build
                // time.
                if (full) {
                    item.enabled = (item.subMenu && item.subMenu->itemCount > 0) ? 1 : 0;
                }
                continue;
            }
            BOOL enabled = rules.enabled(command) ? 1 : 0;
            BOOL checked = rules.checked(command) ? 1 : 0;
            if (item.tooltip) {
                // The reason is asked for only when the command is disabled and a why rule is set.
                // An empty reason falls back to the command's own tooltip, which also brings that
                // text back once the command is enabled again.
                std::string tooltip = enabled || !rules.why ? std::string() : rules.why(command);
                if (tooltip.empty()) {
                    tooltip = command.tooltip;
                }
                // The text is cut before the comparison. Otherwise a text over the limit would
                // differ from its stored, shortened form on each pass and report a change each
                // time.
                tooltip.resize(std::min(tooltip.size(), kTextMax));
                if (tooltip != item.tooltip) {
                    // The block is rewritten in place and not replaced, since the shown menus hold
                    // the same pointer and so see the new text. Clearing it first removes the tail
                    // of a longer previous text.
                    std::memset(item.tooltip, 0, ENGINE_TEXT_SIZE);
                    std::memcpy(item.tooltip, tooltip.data(), tooltip.size());
                    *changed = *changed || !full;
                }
            }
            // A full pass stores the states without reporting them, as its caller sends the
            // complete menu bar anyway.
            if (full) {
                item.enabled = enabled;
                item.checked = checked;
                continue;
            }
            if (enabled != item.enabled) {
                item.enabled = enabled;
                *changed = true;
            }
            if (checked != item.checked) {
                item.checked = checked;
                // A command without a check rule loses a check silently.
                if (checked || (command.checkRule >= 0 && command.checkRule <= 3)) {
                    *changed = true;
                }
            }
        }
    }
}

namespace {

// Commands of an item list, the items of their sub-menus included (separators are none).
int countCommands(const ENGINE_MENU_ITEM* items, int count) {
    int commands = 0;
    for (int i = 0; i < count; ++i) {
        if (!items[i].separator) {
            ++commands;
            if (items[i].subMenu) {
                commands += countCommands(items[i].subMenu->items, items[i].subMenu->itemCount);
            }
        }
    }
    return commands;
}

} // namespace

// Only the arrays made by shownMenus() are released here. Passing their items to freeItems would
// free texts that the tables still use.
void MenuTables::freeShownMenus() {
    for (auto& [hidden, shown] : m_shownMenus) {
        for (int m = 0; m < shown.menuCount; ++m) {
            freeBlock(shown.menus[m].items); // the texts and sub-menus are the tables'
        }
        freeBlock(shown.menus);
    }
    m_shownMenus.clear();
}

// Gives the menus without their hidden commands, cached under the current pattern of hidden flags,
// so that going back to an earlier pattern reuses its arrays. Returns null when memory runs out;
// nothing is cached then and the next call tries again.
MenuTables::ShownMenus* MenuTables::shownMenus() {
    auto found = m_shownMenus.find(m_hiddenItems);
    if (found == m_shownMenus.end()) {
        ShownMenus shown;
        std::vector<int> kept;
        std::vector<std::vector<int>> keptItems;
        size_t flat = 0;
        for (int m = 0; m < m_menuCount; ++m) {
            std::vector<int> items;
            bool visibleCommand = false;
            for (int i = 0; i < m_menus[m].itemCount; ++i, ++flat) {
                const bool separator = m_menus[m].items[i].separator != 0;
                const bool hidden =
                    !separator && flat < m_hiddenItems.size() && m_hiddenItems[flat];
                if (!hidden) {
                    items.push_back(i);
                    visibleCommand = visibleCommand || !separator;
                }
            }
            // Separators are never marked hidden, so they alone must not keep a menu alive. With
            // command, separator, command and the flags {1, 0, 1}, items holds just index 1,
            // visibleCommand stays false and the menu is dropped.
            if (visibleCommand) {
                kept.push_back(m);
                keptItems.push_back(std::move(items));
            }
        }
        if (!kept.empty()) {
            shown.menus = allocBlock<ENGINE_MENU>(kept.size());
            if (!shown.menus) {
                return nullptr;
            }
        }
        for (size_t k = 0; k < kept.size(); ++k) {
            const ENGINE_MENU& source = m_menus[kept[k]];
            const std::vector<int>& items = keptItems[k];
            ENGINE_MENU& menu = shown.menus[k];
            menu.index = static_cast<int>(k);
            menu.header = source.header;
            menu.items = allocBlock<ENGINE_MENU_ITEM>(items.size());
            if (!menu.items) {
                // Menus before k already have their item arrays, and shown is not in the cache
                // yet, so nobody else would release them.
                for (size_t f = 0; f < k; ++f) {
                    freeBlock(shown.menus[f].items);
                }
                freeBlock(shown.menus);
                return nullptr;
            }
            menu.itemCount = static_cast<int>(items.size());
            shown.sources.emplace_back();
            for (size_t i = 0; i < items.size(); ++i) {
                // A shallow copy: the text, tooltip and sub-menu pointers still belong to the
                // tables. The source pair noted next leads back to the original item for the state
                // refresh below.
                menu.items[i] = source.items[items[i]];
                shown.sources.back().emplace_back(kept[k], items[i]);
            }
            shown.commandCount += countCommands(menu.items, menu.itemCount);
            if (kept[k] < m_titledMenus) {
                ++shown.titledMenus; // the titled menus lead the tables, and so here
            }
        }
        shown.menuCount = static_cast<int>(kept.size());
        found = m_shownMenus.emplace(m_hiddenItems, std::move(shown)).first;
    }
    ShownMenus& shown = found->second;
    // Runs for cached menus as well, because computeStates writes only to the tables and a reused
    // copy would show old states. Tooltips need no copying, as both sides share the block.
    for (size_t m = 0; m < shown.sources.size(); ++m) {
        for (size_t i = 0; i < shown.sources[m].size(); ++i) {
            const auto [menu, item] = shown.sources[m][i];
            shown.menus[m].items[i].enabled = m_menus[menu].items[item].enabled;
            shown.menus[m].items[i].checked = m_menus[menu].items[item].checked;
        }
    }
    return &shown;
}

// False means that memory ran out, while true with a null bar means there is nothing to show. The
// bar itself is a new block for the caller, but its menus stay with the tables or the cache, so a
// caller that discards the bar frees just that one block.
bool MenuTables::makeMenuBar(bool statesOnly, ENGINE_MENU_BAR** out) {
    *out = nullptr;
    ENGINE_MENU* menus = m_menus;
    int menuCount = m_titledMenus;
    int commandCount = m_commandCount;
    if (std::find(m_hiddenItems.begin(), m_hiddenItems.end(), true) != m_hiddenItems.end()) {
        ShownMenus* shown = shownMenus();
        if (!shown) {
            return false;
        }
        if (shown->menuCount == 0) {
            return true; // every command is hidden: no menu bar to show
        }
        menus = shown->menus;
        // Only the titled menus go into the bar. They lead the array, so a smaller count is enough
        // to leave out the untitled ones. The command count still includes the commands of
        // untitled menus.
        menuCount = shown->titledMenus;
        commandCount = shown->commandCount;
    }
    auto* bar = allocBlock<ENGINE_MENU_BAR>();
    if (!bar) {
        return false;
    }
    bar->menuCount = menuCount;
    bar->menus = menus;
    bar->statesOnly = statesOnly ? 1 : 0;
    bar->commandCount = commandCount;
    *out = bar;
    return true;
}

// ---- Look-up ------------------------------------------------------------------------------------

MenuCommand* MenuTables::findCommand(int commandId) {
    std::function<MenuCommand*(const ENGINE_MENU_ITEM*, int, std::vector<MenuCommand>&)> search =
        [&](const ENGINE_MENU_ITEM* items, int count,
            std::vector<MenuCommand>& commands) -> MenuCommand* {
        // Items and commands are walked side by side, and a sub-menu is searched together with the
        // subCommands of its head. If an id occurs twice, the first in menu order wins. The
        // pointer returned is valid until the tables are built anew, freed or forgotten.
        for (int i = 0; i < count && static_cast<size_t>(i) < commands.size(); ++i) {
            const ENGINE_MENU_ITEM& item = items[i];
            if (item.separator) {
                continue;
            }
            if (item.hasSubMenu) {
                if (item.subMenu) {
                    if (MenuCommand* found = search(item.subMenu->items, item.subMenu->itemCount,
                                                    commands[static_cast<size_t>(i)].subCommands)) {
                        return found;
                    }
                }
                continue;
            }
            if (item.commandId == commandId) {
                return &commands[static_cast<size_t>(i)];
            }
        }
        return nullptr;
    };
    for (int m = 0; m < m_menuCount; ++m) {
        if (MenuCommand* found = search(m_menus[m].items, m_menus[m].itemCount,
                                        m_commands[static_cast<size_t>(m)])) {
            return found;
        }
    }
    return nullptr;
}

// Looks at top-level items only, so a command inside a sub-menu, such as a device entry, is not
// found this way. When several commands share the action, the first in menu order is returned.
MenuCommand* MenuTables::findCommandByAction(int action) {
    for (int m = 0; m < m_menuCount && static_cast<size_t>(m) < m_commands.size(); ++m) {
        const ENGINE_MENU& menu = m_menus[m];
        std::vector<MenuCommand>& commands = m_commands[static_cast<size_t>(m)];
        for (int i = 0; i < menu.itemCount && static_cast<size_t>(i) < commands.size(); ++i) {
            const ENGINE_MENU_ITEM& item = menu.items[i];
            if (!item.separator && !item.hasSubMenu &&
                commands[static_cast<size_t>(i)].action == action) {
                return &commands[static_cast<size_t>(i)];
            }
        }
    }
    return nullptr;
}

} // namespace engine
