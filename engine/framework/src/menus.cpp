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

bool MenuBar::buildMenuTables() {
    // Done here although build() frees too, because build() is not reached when the hook fails.
    // Without it the old tables would survive a failed rebuild.
    m_fw.m_menuTables.free();
    MenuBuilder builder;
    return m_fw.m_hooks.buildMenus(m_fw, builder) &&
           m_fw.m_menuTables.build(builder,
                                   [this](int id) { return m_fw.m_languageModules.string(id); });
}

// Devices are numbered from 1 and their command ids run on from firstCommandId: with 500 and three
// devices they are 500, 501 and 502. The caller needs the returned count to know which ids are
// taken. Without devices the sub-menu is still added, but empty and disabled.
int MenuBar::addDeviceMenu(MenuBuilder& menus, int list, int textId, int firstCommandId) {
    const int devices = m_fw.countDiscoveredPrinters();
    int sub = menus.addSubMenu(list, textId, devices > 0);
    for (int n = 1; n <= devices; ++n) {
        MenuBuilder::Item item;
        item.commandId = firstCommandId + n - 1;
        item.text = m_fw.discoveredPrinterText(n);
        MenuCommand& command = menus.addItem(sub, item);
        command.action = kMenuSelectDevice;
        // The text is kept in the command as well, since standardMenuAction hands it to
        // selectDeviceAndRead to name the chosen device.
        command.text = item.text;
    }
    return devices;
}

// ---- Rules --------------------------------------------------------------------------------------

bool MenuBar::standardMenuCommandEnabled(const MenuCommand& command) {
    return failingEnableRule(command) == 0;
}

std::string MenuBar::standardWhyMenuCommandDisabled(const MenuCommand& command) {
    // Uses the same check as the enable rule, so the reason given always belongs to the rule that
    // disabled the command. Rules without a text of their own yield an empty string, and the
    // tooltip then stays the command's normal one.
    switch (failingEnableRule(command)) {
    case kEnableSelected:
    case kEnableSelected2:
        return m_fw.m_languageModules.string(lang::kStringWhySelectItem);
    case kEnableEntriesLeft:
        return m_fw.m_languageModules.string(lang::kStringWhyEntriesFull);
    case kEnableGroupsLeft:
        return m_fw.m_languageModules.string(lang::kStringWhyGroupsFull);
    case kEnableHasEntries:
        return m_fw.m_languageModules.string(lang::kStringWhyListEmpty);
    case kEnableChanged:
        return m_fw.m_languageModules.string(lang::kStringWhyNothingChanged);
    case kEnableAtRoot:
        return m_fw.m_languageModules.string(lang::kStringWhyOnlyAtTop);
    case kEnableLocalPrinter:
        return m_fw.m_languageModules.string(lang::kStringWhyNotLocalPrinter);
    default:
        return {};
    }
}

// Returns the flag of the first rule that fails, or 0 when the command is enabled.
int MenuBar::failingEnableRule(const MenuCommand& command) {
    ItemStore& working = m_fw.m_stores.store(kStoreWorking);
    // The stored selection may be negative or lie beyond the end of the list, and both count as no
    // selection.
    const bool selected = working.selected >= 0 && working.selected < working.count;
    // The live entries and groups, counted only for a command whose rules need them (a count
    // walks the whole store, and the menu state asks for every command).
    auto entries = [&] { return m_fw.m_stores.countLiveItems(kStoreWorking, kItemKindEntry); };
    auto groups = [&] { return m_fw.m_stores.countLiveItems(kStoreWorking, kItemKindGroup); };
    auto programFileExists = [&] {
        std::error_code ec;
        char path[1024] = {};
        GetFilePath(command.text.c_str(), path, sizeof path);
        // The calls with an error code report a missing or unreadable path as a failure instead of
        // throwing. The file type is tested first because file_size returns a huge value on error,
        // which would pass the test for more than 0. An empty file counts as missing.
        return !command.text.empty() && path[0] && std::filesystem::is_regular_file(path, ec) &&
               std::filesystem::file_size(path, ec) > 0;
    };
    auto holds = [&](int flag) {
        switch (flag) {
        case kEnableSelected:
        case kEnableSelected2:
            return selected;
        case kEnableProgramExists:
            // Both program rules also demand the launch action, so they are not opposites: for a
            // command with another action each of them fails.
            return command.action == kMenuLaunchTool && programFileExists();
        case kEnableProgramMissing:
            return command.action == kMenuLaunchTool && !programFileExists();
        case kEnableEntriesFull:
            // Compares with >= so that a store holding more than its capacity still counts as
            // full.
            return entries() >= working.itemCapacity;
        case kEnableEntriesLeft:
            return entries() < working.itemCapacity;
        case kEnableGroupsFull:
            return groups() >= working.groupCapacity;
        case kEnableGroupsLeft:
            return groups() < working.groupCapacity;
        case kEnableHasEntries:
            return entries() > 0;
        case kEnableNoEntries:
            return entries() == 0;
        case kEnableChanged:
            return m_fw.m_stores.countChangedItems(kStoreWorking) > 0;
        case kEnableAtRoot:
            return working.atRoot();
        case kEnableLocalPrinter:
            return m_fw.deviceHasLocalPrinter();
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
    // The order decides which reason the user sees. If a command needs a selection and a changed
    // item and has neither, kEnableSelected is returned and the change rule is not evaluated.
    for (int flag : kChecks) {
        if ((command.enableRules & flag) && !holds(flag)) {
            // kEnableInGroupWithoutSelection is no rule of its own but an exception. Inside a
            // group with nothing selected it turns the first failure into a pass and ends the
            // check, so the remaining rules are not looked at either.
            if ((command.enableRules & kEnableInGroupWithoutSelection) && !working.atRoot() &&
                !selected) {
                return 0;
            }
            return flag;
        }
    }
    return 0;
}

bool MenuBar::isPopupCommandShown(const MenuCommand& command) {
    if (!command.popupShown) {
        return false;
    }
    ItemStore& working = m_fw.m_stores.store(kStoreWorking);
    const ItemHeader* selection = working.selected >= 0 && working.selected < working.count
                                      ? working.item(working.selected)
                                      : nullptr;
    // An item of negative kind is treated like no selection, so the rules for an empty spot apply
    // to it.
    const bool nothing = !selection || selection->kind < 0;
    // One matching rule is enough, and a command without popup rules never shows. With an entry
    // selected inside a group, only kPopupEntrySelected can match, because the two rules for
    // nothing selected need an empty spot.
    return ((command.popupRules & kPopupEntrySelected) && selection &&
            selection->kind == kItemKindEntry) ||
           ((command.popupRules & kPopupGroupSelected) && selection &&
            selection->kind == kItemKindGroup) ||
           ((command.popupRules & kPopupNothingAtRoot) && nothing && working.atRoot()) ||
           ((command.popupRules & kPopupNothingInGroup) && nothing && !working.atRoot());
}

// ---- Messages -----------------------------------------------------------------------------------

void MenuBar::computeMenuStates(bool* changed, bool* hiddenChanged, bool full) {
    // The rules call the hooks and not the standard methods directly, so the engine's own answers
    // decide the states.
    MenuTables::Rules rules;
    rules.hidden = [this](const MenuCommand& c) {
        return m_fw.m_hooks.isMenuCommandHidden(m_fw, c);
    };
    rules.enabled = [this](const MenuCommand& c) {
        return m_fw.m_hooks.isMenuCommandEnabled(m_fw, c);
    };
    rules.checked = [this](const MenuCommand& c) {
        return m_fw.m_hooks.isMenuCommandChecked(m_fw, c);
    };
    rules.why = [this](const MenuCommand& c) {
        return m_fw.m_hooks.whyMenuCommandDisabled(m_fw, c);
    };
    m_fw.m_menuTables.computeStates(rules, changed, hiddenChanged, full);
}

bool MenuBar::buildMenuBarBlock(Replies* replies, bool statesOnly) {
    ENGINE_MENU_BAR* bar = nullptr;
    if (!m_fw.m_menuTables.makeMenuBar(statesOnly, &bar)) {
        return false;
    }
    if (bar && !m_fw.appendMessage(replies, ENGINE_MSG_MENU_BAR, bar)) {
        // Only the bar block is released, as its menus belong to the tables. Once the message is
        // appended, the bar is no longer freed here.
        freeBlock(bar);
        return false;
    }
    return true; // no bar: every command is hidden, there is no menu bar to show
}

bool MenuBar::postMenuBar(Replies* replies) {
    if (!replies || !m_fw.m_menuTables.menus()) {
        return false;
    }
    bool changed = false;
    bool hiddenChanged = false;
    // The full pass sets the states without reporting changes of them, and both flags are ignored
    // here: the complete bar is sent in any case.
    computeMenuStates(&changed, &hiddenChanged, true);
    return buildMenuBarBlock(replies, false);
}

bool MenuBar::postMenuState(Replies* replies) {
    if (!replies || !m_fw.m_menuTables.menus()) {
        return false;
    }
    // Both flags must start at false, since computeStates sets them but never clears them.
    bool changed = false;
    bool hiddenChanged = false;
    computeMenuStates(&changed, &hiddenChanged, false);
    // Nothing to tell the shell is a success, not a failure, so true is returned without a
    // message.
    if (!changed && !hiddenChanged) {
        return true;
    }
    // Commands that hide or show change the menus themselves: the shell builds them anew.
    return buildMenuBarBlock(replies, !hiddenChanged && !m_fw.m_build.menuStatesAsFullBar);
}

bool MenuBar::postPopupMenu(Replies* replies) {
    if (!replies || !m_fw.m_menuTables.menus()) {
        return false;
    }
    // Points into the tables, so an entry is good only as long as they are not rebuilt; the list
    // lives just for this call.
    struct Entry {
        const ENGINE_MENU_ITEM* item;
        const MenuCommand* command;
        bool hidden; // only its separator goes in
    };
    std::vector<Entry> qualifying;
    // Walks all menus and not only the titled ones, so an untitled menu can supply commands that
    // appear in the popup alone. Sub-menus are not entered.
    for (int m = 0; m < m_fw.m_menuTables.menuCount(); ++m) {
        for (int i = 0; i < m_fw.m_menuTables.menus()[m].itemCount; ++i) {
            const ENGINE_MENU_ITEM& item = m_fw.m_menuTables.menus()[m].items[i];
            const MenuCommand& command = m_fw.m_menuTables.command(m, i);
            if (!item.separator && !item.hasSubMenu &&
                m_fw.m_hooks.isPopupCommandShown(m_fw, command)) {
                qualifying.push_back(
                    {&item, &command, m_fw.m_hooks.isMenuCommandHidden(m_fw, command)});
            }
        }
    }
    // Works out the exact array size beforehand. A visible command with a separator takes 2
    // places, a hidden one with a separator 1 and a plain visible one 1, which makes 4 together.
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
    // The first pass takes the commands marked popupFirst, the second all others; within each pass
    // the order of the menus is kept.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Entry& e : qualifying) {
            // The bound keeps writes inside the array, and with a count of 0 it also keeps the
            // loop away from the null items pointer.
            if (e.command->popupFirst != (pass == 0) || used >= count) {
                continue;
            }
            if (!e.hidden) {
                ENGINE_MENU_ITEM& out = popup->items[used++];
                MenuTables::initItem(out);
                out.commandId = e.item->commandId;
                // Shares the text block of the tables instead of copying it. For this reason the
                // failure path below frees the item array and the popup but no texts.
                out.text = e.item->text;
                out.textFont = e.item->textFont;
                // Asked anew, because the state stored in the table dates from the last
                // computeStates and the selection may have changed since.
                out.enabled = m_fw.m_hooks.isMenuCommandEnabled(m_fw, *e.command) ? 1 : 0;
            }
            // A hidden command keeps the separator that follows it.
            if (e.command->popupSeparatorAfter && used < count) {
                MenuTables::initItem(popup->items[used]);
                popup->items[used++].separator = 1;
            }
        }
    }
    // A popup without any item is still posted, with a count of 0.
    popup->itemCount = static_cast<int>(used);
    if (!m_fw.appendMessage(replies, ENGINE_MSG_POPUP_MENU, popup)) {
        freeBlock(popup->items);
        freeBlock(popup);
        return false;
    }
    return true;
}

// ---- Dispatch -----------------------------------------------------------------------------------

int MenuBar::executeMenuCommand(Replies* replies, int commandId) {
    // Returns 0 when no command was run and 1 once the action was called, whatever that action
    // gives back.
    if (commandId == -1 || !replies || !m_fw.m_menuTables.menus()) {
        return 0;
    }
    MenuCommand* command = m_fw.m_menuTables.findCommand(commandId);
    if (!command) {
        return 0;
    }
    m_fw.m_hooks.runMenuAction(m_fw, replies, *command);
    return 1;
}

int MenuBar::standardMenuAction(Replies* replies, MenuCommand& command) {
    switch (command.action) {
    case kMenuExit:
        // The hook can refuse, and then no close message goes out; the command still counts as
        // handled.
        if (m_fw.m_hooks.onQueryClose(m_fw, replies)) {
            m_fw.appendMessage(replies, ENGINE_MSG_CLOSE, nullptr);
        }
        return 1;
    case kMenuViewIcon:
    case kMenuViewSmallIcon:
    case kMenuViewList:
        // After the list refresh the menu states are computed anew; postMenuState adds a message
        // only if one of them changed.
        m_fw.m_mainWindow.postListRefresh(replies);
        postMenuState(replies);
        return 1;
    case kMenuHelp:
        m_fw.m_hooks.showHelp(m_fw);
        return 1;
    case kMenuOpenPage:
        m_fw.m_pages.postPageMessage(command.pageId, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt,
                                     replies);
        return 1;
    case kMenuDelete:
        m_fw.m_commands.deleteSelectedItem(replies);
        return 1;
    case kMenuEdit:
        m_fw.m_hooks.openItemEditPage(m_fw, replies);
        return 1;
    case kMenuWriteDevice:
        m_fw.m_deviceOps.writeAllToDevice(replies);
        return 1;
    case kMenuPrint:
        m_fw.m_hooks.printItemList(m_fw, replies);
        return 1;
    case kMenuExportCsv:
        m_fw.m_commands.exportCsvFile(replies);
        return 1;
    case kMenuImportCsv:
        m_fw.m_commands.importCsvFile(replies);
        return 1;
    case kMenuSelectDevice:
        // The text is the device's description that addDeviceMenu stored when the menu was built.
        m_fw.m_deviceOps.selectDeviceAndRead(command.text, replies);
        return 1;
    case kMenuGoRoot:
        m_fw.m_mainWindow.changeCurrentGroup(kStoreWorking, 0, replies);
        return 1;
    case kMenuOpenGroup:
        m_fw.m_mainWindow.changeCurrentGroup(kStoreWorking, -1, replies);
        return 1;
    case kMenuDeleteAll:
        m_fw.m_commands.deleteAllItems(replies);
        return 1;
    default:
        return 1; // view report, search, launch: the setup engine's
    }
}

} // namespace engine
