// The engine's menu bar part: the menu tables built through the engine's builder, the menu bar,
// its states and the context menu posted to the shell, and the commands the user picks run. A
// Framework owns one (Framework::menuBar()); the tables themselves are the menu-table part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/menu-tables.h"
#include "engine/protocol.h"
#include "engine/records.h"
#include "engine/replies.h"

namespace engine {

class Framework;

class MenuBar {
public:
    explicit MenuBar(Framework& fw) : m_fw(fw) {}
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // Builds the menu tables through the engine's buildMenus (initialisation).
    bool buildMenuTables();
    // Adds the sub-menu of the devices of the device-list file (one item per device, from
    // firstCommandId, action kMenuSelectDevice); disabled and empty without devices. Returns the
    // number of devices.
    int addDeviceMenu(MenuBuilder& menus, int list, int textId, int firstCommandId);
    bool postMenuBar(Replies* replies);
    bool postMenuState(Replies* replies);
    bool postPopupMenu(Replies* replies);
    bool standardMenuCommandEnabled(const MenuCommand& command);
    std::string standardWhyMenuCommandDisabled(const MenuCommand& command);
    // The first enable rule of a command that fails now (MenuEnableRule), 0 when none does.
    int failingEnableRule(const MenuCommand& command);
    bool isPopupCommandShown(const MenuCommand& command);
    int executeMenuCommand(Replies* replies, int commandId);
    int standardMenuAction(Replies* replies, MenuCommand& command);

private:
    friend class Framework;
    friend class ControlKind;
    friend class DeviceOperations;
    friend class MainWindow;
    friend class Pages;
    friend class Commands;

    bool buildMenuBarBlock(Replies* replies, bool statesOnly);
    // The menu part's states computed with the engine's rules.
    void computeMenuStates(bool* changed, bool* hiddenChanged, bool full);

    Framework& m_fw;
};

} // namespace engine
