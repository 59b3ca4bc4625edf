// The feature tools of the setup tool. A new tool is a row here and its resources: its menu text
// (and tooltip) in strings-setup.txt with their lines in setup.ids, its section in Brisolt.ini
// and, for a toolbar button, its image.
#include "launchable-tools.h"

#include "engine/protocol.h"
#include "lang/ids.h"
#include "setup-engine.h"

namespace setup {

namespace {

// A tool's usual rules: a printer that answered is selected, its program exists, and no tool
// runs.
constexpr uint32_t kLaunchRules =
    kRuleSelected | kRuleProgramExists | kRuleToolIdle | kRulePrinterReady;
constexpr int kNoImage = ENGINE_NO_TOOLBAR_IMAGE;
constexpr ToolKind kProgram = ToolKind::Program;
constexpr ToolKind kEngine = ToolKind::DeviceManagerEngine;

constexpr LaunchableTool kTools[] = {
    // command, text, tooltip, image, rules, section, kind, arguments, password, ends group
    {30005, lang::kStringMenuMenuSettings, lang::kStringMenuSettingsSelectedDevice, 1, kLaunchRules,
     "MenuSetting_FuncInfo", kProgram, ToolArguments::ModelAddressLocalQueue, false, false},
    // The colour adjust program is left out of the menus while it cannot start.
    {30006, lang::kStringMenuColourAdjustment, -1, kNoImage,
     kHideNoSelection | kHideNoProgram | kRuleToolIdle | kRulePrinterReady,
     "ColorAdjsutment_FuncInfo", kProgram, ToolArguments::ModelAddress, true, true},
    {30007, lang::kStringSetupMenuEmailAddressBook, lang::kStringEmailAddressBookSelectedDevice, 2,
     kLaunchRules, "EMail_FuncInfo", kEngine, ToolArguments::ModelAddress, true, false},
    {30008, lang::kStringSetupMenuFaxAddressBook, lang::kStringFaxAddressBookSelectedDevice, 3,
     kLaunchRules | kRuleFaxModel, "Fax_FuncInfo", kEngine, ToolArguments::ModelAddress, true,
     false},
    {30009, lang::kStringMenuScanProfiles, lang::kStringScanProfilesSelectedDevice, 4, kLaunchRules,
     "Profile_FuncInfo", kEngine, ToolArguments::ModelAddress, true, false},
    {30010, lang::kStringMenuPinList, -1, kNoImage, kLaunchRules, "Pin_FuncInfo", kEngine,
     ToolArguments::ModelAddress, true, true},
};

} // namespace

std::string toolSettingKey(const LaunchableTool& tool, const std::string& targetName) {
    return (tool.kind == ToolKind::Program ? "App_" : "Dll_") + targetName;
}

std::span<const LaunchableTool> launchableTools() {
    return kTools;
}

} // namespace setup
