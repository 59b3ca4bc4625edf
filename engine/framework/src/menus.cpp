// Menus, toolbar and context menu: the menu tables built through the menu part
// (engine/menu-tables.h) from the engine's description, their enable and context rules, the
// menu-bar and popup messages, and the dispatch of a command to its action.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "blocks.h"
#include "engine/framework.h"
#include "lang/ids.h"
#include "tools/ini.h"

namespace engine {

using detail::allocBlock;
using detail::freeBlock;

// ---- Building -----------------------------------------------------------------------------------

bool Framework::buildMenuTables() {
    freeMenuTables();
    MenuBuilder builder;
    return m_hooks.buildMenus(*this, builder) &&
           m_menuTables.build(builder, [this](int id) { return loadString(id); });
}

int Framework::addDeviceMenu(MenuBuilder& menus, int list, int textId, int firstCommandId) {
    const int devices = countDiscoveredPrinters();
    int sub = menus.addSubMenu(list, textId, devices > 0);
    for (int n = 1; n <= devices; ++n) {
        MenuBuilder::Item item;
        item.commandId = firstCommandId + n - 1;
        item.text = discoveredPrinterText(n);
        MenuCommand& command = menus.addItem(sub, item);
        command.action = kMenuSelectDevice;
        command.text = item.text;
    }
    return devices;
}

// ---- Rules --------------------------------------------------------------------------------------

bool Framework::standardMenuCommandEnabled(const MenuCommand& command) {
    return failingEnableRule(command) == 0;
}

std::string Framework::standardWhyMenuCommandDisabled(const MenuCommand& command) {
    switch (failingEnableRule(command)) {
    case kEnableSelected:
    case kEnableSelected2:
        return loadString(lang::kStringWhySelectItem);
    case kEnableEntriesLeft:
        return loadString(lang::kStringWhyEntriesFull);
    case kEnableGroupsLeft:
        return loadString(lang::kStringWhyGroupsFull);
    case kEnableHasEntries:
        return loadString(lang::kStringWhyListEmpty);
    case kEnableChanged:
        return loadString(lang::kStringWhyNothingChanged);
    case kEnableAtRoot:
        return loadString(lang::kStringWhyOnlyAtTop);
    case kEnableLocalPrinter:
        return loadString(lang::kStringWhyNotLocalPrinter);
    default:
        return {};
    }
}

int Framework::failingEnableRule(const MenuCommand& command) {
    ItemStore& working = store(kStoreWorking);
    const bool selected = working.selected >= 0 && working.selected < working.count;
    const int entries = countLiveItems(kStoreWorking, kItemKindEntry);
    const int groups = countLiveItems(kStoreWorking, kItemKindGroup);
    auto programFileExists = [&] {
        std::error_code ec;
        char path[1024] = {};
        GetFilePath(command.text.c_str(), path, sizeof path);
        return !command.text.empty() && path[0] && std::filesystem::is_regular_file(path, ec) &&
               std::filesystem::file_size(path, ec) > 0;
    };
    auto holds = [&](int flag) {
        switch (flag) {
        case kEnableSelected:
        case kEnableSelected2:
            return selected;
        case kEnableProgramExists:
            return command.action == kMenuLaunchTool && programFileExists();
        case kEnableProgramMissing:
            return command.action == kMenuLaunchTool && !programFileExists();
        case kEnableEntriesFull:
            return entries >= working.itemCapacity;
        case kEnableEntriesLeft:
            return entries < working.itemCapacity;
        case kEnableGroupsFull:
            return groups >= working.groupCapacity;
        case kEnableGroupsLeft:
            return groups < working.groupCapacity;
        case kEnableHasEntries:
            return entries > 0;
        case kEnableNoEntries:
            return entries == 0;
        case kEnableChanged:
            return countChangedItems(kStoreWorking) > 0;
        case kEnableAtRoot:
            return working.atRoot();
        case kEnableLocalPrinter:
            return localPrinterExists(splitCommandLine().address);
        default:
            return true;
        }
    };
    // The rules in the order they are checked; the first that fails ends the check.
    static constexpr int kChecks[] = {
        kEnableSelected,     kEnableSelected2,   kEnableProgramExists, kEnableProgramMissing,
        kEnableEntriesFull,  kEnableEntriesLeft, kEnableGroupsFull,    kEnableGroupsLeft,
        kEnableHasEntries,   kEnableNoEntries,   kEnableChanged,       kEnableAtRoot,
        kEnableLocalPrinter,
    };
    for (int flag : kChecks) {
        if ((command.enableRules & flag) && !holds(flag)) {
            if ((command.enableRules & kEnableInGroupWithoutSelection) && !working.atRoot() &&
                !selected) {
                return 0;
            }
            return flag;
        }
    }
    return 0;
}

bool Framework::isPopupCommandShown(const MenuCommand& command) {
    if (!command.popupShown) {
        return false;
    }
    ItemStore& working = store(kStoreWorking);
    const ItemHeader* selection = working.selected >= 0 && working.selected < working.count
                                      ? working.item(working.selected)
                                      : nullptr;
    const bool nothing = !selection || selection->kind < 0;
    return ((command.popupRules & kPopupEntrySelected) && selection &&
            selection->kind == kItemKindEntry) ||
           ((command.popupRules & kPopupGroupSelected) && selection &&
            selection->kind == kItemKindGroup) ||
           ((command.popupRules & kPopupNothingAtRoot) && nothing && working.atRoot()) ||
           ((command.popupRules & kPopupNothingInGroup) && nothing && !working.atRoot());
}

// ---- Messages -----------------------------------------------------------------------------------

void Framework::computeMenuStates(bool* changed, bool* hiddenChanged, bool full) {
    MenuTables::Rules rules;
    rules.hidden = [this](const MenuCommand& c) { return m_hooks.isMenuCommandHidden(*this, c); };
    rules.enabled = [this](const MenuCommand& c) { return m_hooks.isMenuCommandEnabled(*this, c); };
    rules.checked = [this](const MenuCommand& c) { return m_hooks.isMenuCommandChecked(*this, c); };
    rules.why = [this](const MenuCommand& c) { return m_hooks.whyMenuCommandDisabled(*this, c); };
    m_menuTables.computeStates(rules, changed, hiddenChanged, full);
}

bool Framework::buildMenuBarBlock(Replies* replies, bool statesOnly) {
    ENGINE_MENU_BAR* bar = nullptr;
    if (!m_menuTables.makeMenuBar(statesOnly, &bar)) {
        return false;
    }
    if (bar && !appendMessage(replies, ENGINE_MSG_MENU_BAR, bar)) {
        freeBlock(bar);
        return false;
    }
    return true; // no bar: every command is hidden, there is no menu bar to show
}

bool Framework::postMenuBar(Replies* replies) {
    if (!replies || !menus()) {
        return false;
    }
    bool changed = false;
    bool hiddenChanged = false;
    computeMenuStates(&changed, &hiddenChanged, true);
    return buildMenuBarBlock(replies, false);
}

bool Framework::postMenuState(Replies* replies) {
    if (!replies || !menus()) {
        return false;
    }
    bool changed = false;
    bool hiddenChanged = false;
    computeMenuStates(&changed, &hiddenChanged, false);
    if (!changed && !hiddenChanged) {
        return true;
    }
    // Commands that hide or show change the menus themselves: the shell builds them anew.
    return buildMenuBarBlock(replies, !hiddenChanged && !m_build.menuStatesAsFullBar);
}

bool Framework::postPopupMenu(Replies* replies) {
    if (!replies || !menus()) {
        return false;
    }
    struct Entry {
        const ENGINE_MENU_ITEM* item;
        const MenuCommand* command;
        bool hidden; // only its separator goes in
    };
    std::vector<Entry> qualifying;
    for (int m = 0; m < menuCount(); ++m) {
        for (int i = 0; i < menus()[m].itemCount; ++i) {
            const ENGINE_MENU_ITEM& item = menus()[m].items[i];
            const MenuCommand& command = m_menuTables.command(m, i);
            if (!item.separator && !item.hasSubMenu &&
                m_hooks.isPopupCommandShown(*this, command)) {
                qualifying.push_back(
                    {&item, &command, m_hooks.isMenuCommandHidden(*this, command)});
            }
        }
    }
    size_t count = 0;
    for (const Entry& e : qualifying) {
        count += (e.hidden ? 0 : 1) + (e.command->popupSeparatorAfter ? 1 : 0);
    }
    auto* popup = allocBlock<ENGINE_POPUP_MENU>();
    if (!popup) {
        return false;
    }
    if (count > 0) {
        popup->items = allocBlock<ENGINE_MENU_ITEM>(count);
        if (!popup->items) {
            freeBlock(popup);
            return false;
        }
    }
    size_t used = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Entry& e : qualifying) {
            if (e.command->popupFirst != (pass == 0) || used >= count) {
                continue;
            }
            if (!e.hidden) {
                ENGINE_MENU_ITEM& out = popup->items[used++];
                MenuTables::initItem(out);
                out.commandId = e.item->commandId;
                out.text = e.item->text;
                out.textFont = e.item->textFont;
                out.enabled = m_hooks.isMenuCommandEnabled(*this, *e.command) ? 1 : 0;
            }
            // A hidden command keeps the separator that follows it.
            if (e.command->popupSeparatorAfter && used < count) {
                MenuTables::initItem(popup->items[used]);
                popup->items[used++].separator = 1;
            }
        }
    }
    popup->itemCount = static_cast<int>(used);
    if (!appendMessage(replies, ENGINE_MSG_POPUP_MENU, popup)) {
        freeBlock(popup->items);
        freeBlock(popup);
        return false;
    }
    return true;
}

// ---- Dispatch -----------------------------------------------------------------------------------

int Framework::executeMenuCommand(Replies* replies, int commandId) {
    if (commandId == -1 || !replies || !menus()) {
        return 0;
    }
    MenuCommand* command = findMenuCommand(commandId);
    if (!command) {
        return 0;
    }
    m_hooks.runMenuAction(*this, replies, *command);
    return 1;
}

int Framework::standardMenuAction(Replies* replies, MenuCommand& command) {
    switch (command.action) {
    case kMenuExit:
        if (m_hooks.onQueryClose(*this, replies)) {
            appendMessage(replies, ENGINE_MSG_CLOSE, nullptr);
        }
        return 1;
    case kMenuViewIcon:
    case kMenuViewSmallIcon:
    case kMenuViewList:
        postListRefresh(replies);
        postMenuState(replies);
        return 1;
    case kMenuHelp:
        m_hooks.showHelp(*this);
        return 1;
    case kMenuOpenPage:
        postPageMessage(command.pageId, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt, replies);
        return 1;
    case kMenuDelete:
        deleteSelectedItem(replies);
        return 1;
    case kMenuEdit:
        m_hooks.openItemEditPage(*this, replies);
        return 1;
    case kMenuWriteDevice:
        writeAllToDevice(replies);
        return 1;
    case kMenuPrint:
        m_hooks.printItemList(*this, replies);
        return 1;
    case kMenuExportCsv:
        exportCsvFile(replies);
        return 1;
    case kMenuImportCsv:
        importCsvFile(replies);
        return 1;
    case kMenuSelectDevice:
        selectDeviceAndRead(command.text, replies);
        return 1;
    case kMenuGoRoot:
        changeCurrentGroup(kStoreWorking, 0, replies);
        return 1;
    case kMenuOpenGroup:
        changeCurrentGroup(kStoreWorking, -1, replies);
        return 1;
    case kMenuDeleteAll:
        deleteAllItems(replies);
        return 1;
    default:
        return 1; // view report, search, launch: the setup engine's
    }
}

} // namespace engine
