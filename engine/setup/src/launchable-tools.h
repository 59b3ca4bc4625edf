// The feature tools the setup tool starts for the selected printer, as one table: a row holds
// everything the engine needs to offer a tool in its menus and to start it. The Tools menu and
// the context menu show the rows in table order; a command's MenuCommand::engineData is its
// row's index in the table the engine was made with.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace setup {

// What a row's settings section names for each target (the section's key is the prefix and the
// model's target name).
enum class ToolKind {
    // A program of the suite folder ("App_" keys).
    Program,
    // An engine library of the suite folder ("Dll_" keys), which the device manager is started
    // with, together with the device-list file of the other listed printers.
    DeviceManagerEngine,
};

// How a tool's arguments begin, before what its settings add.
enum class ToolArguments {
    LocalQueue,             // the local queue's name, else as ModelAddress
    ModelAddress,           // model "," address
    ModelAddressLocalQueue, // model "," address, then "," and the local queue's name if any
};

struct LaunchableTool {
    int commandId;       // unique among every command of the setup engine's menus
    int textId;          // the menu text (string module)
    int tooltipId;       // the toolbar tooltip; -1 none
    int toolbarImage;    // the toolbar image index; ENGINE_NO_TOOLBAR_IMAGE none
    uint32_t rules;      // the enable and hide rules (SetupMenuRule)
    const char* section; // the Brisolt.ini section naming the tool per target
    ToolKind kind;
    ToolArguments argumentKind;
    bool needsPassword; // the device password is asked for (or taken from the port's cache)
    bool endsGroup;     // a separator follows it in the Tools menu and in the context menu
};

// The key of a row's section for a target name.
std::string toolSettingKey(const LaunchableTool& tool, const std::string& targetName);

// The tools the setup engine offers.
std::span<const LaunchableTool> launchableTools();

} // namespace setup
