// The setup engine's menu tables, their enable, hide and check rules, the resolution of a launch
// command and the menu actions.
#include <set>

#include "device-list-file.h"
#include "lang/ids.h"
#include "launcher.h"
#include "platform/os/log.h"
#include "setup-engine.h"

namespace setup {

namespace {

// Values of the tools' settings are read into 260 bytes.
constexpr size_t kToolValueSize = 260;

// The fields of a comma-separated text (one empty field for an empty text).
std::vector<std::string> fields(const std::string& text) {
    // Starting with one field makes the count one more than the number of commas: "a,b" gives two
    // fields, "a," gives two with the last one empty.
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == ',') {
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    return out;
}

// The view style each check rule stands for (0 REPORT, 1 ICON, 2 SMALLICON, 3 LIST).
constexpr int kCheckStyles[] = {ENGINE_LVS_REPORT, ENGINE_LVS_ICON, ENGINE_LVS_SMALLICON,
                                ENGINE_LVS_LIST};

} // namespace

// ---- The menu tables ----------------------------------------------------------------------------

bool SetupEngine::buildMenus(Framework&, engine::MenuBuilder& menus) {
    constexpr int none = ENGINE_NO_TOOLBAR_IMAGE;
    // A command id given twice would leave one of its commands unreachable.
    std::set<int> commandIds;
    bool distinct = true;
    auto add = [&](int list, int id, int text, int tooltip, int image, uint32_t rules,
                   int action) -> MenuCommand& {
        // The insert stands left of && so that it runs for each item, also after a first
        // duplicate. The item is added in either case; the duplicate shows in the log and in the
        // result of buildMenus.
        distinct = commandIds.insert(id).second && distinct;
        engine::MenuBuilder::Item item;
        item.commandId = id;
        item.textId = text;
        item.tooltipId = tooltip;
        item.toolbarImage = image;
        item.systemClose = action == engine::kMenuExit;
        MenuCommand& command = menus.addItem(list, item);
        // The rule bits are kept as an int and cast back to uint32_t where they are tested. The
        // same mask carries the enable rules and the hide rules.
        command.enableRules = static_cast<int>(rules);
        command.action = action;
        return command;
    };
    auto page = [&](int list, int id, int text, uint32_t rules, int pageId) -> MenuCommand& {
        MenuCommand& command = add(list, id, text, -1, none, rules, engine::kMenuOpenPage);
        command.pageId = pageId;
        return command;
    };

    // Device: search and exit.
    const int device = menus.addMenu(lang::kStringMenuDevice);
    add(device, 30001, lang::kStringMenuSearchDevices, lang::kStringSearchDevices, 0, kRuleToolIdle,
        engine::kMenuSearchDevices);
    menus.addSeparator(device);
    add(device, 30002, lang::kStringMenuExit, -1, none, kRuleToolIdle, engine::kMenuExit);
    // View.
    const int view = menus.addMenu(lang::kStringMenuView);
    // checkRule is an index into kCheckStyles, not a style value: 1 stands for the icon view, 0
    // for the report view. With no enable rules, both commands stay usable while a tool runs.
    add(view, 30003, lang::kStringMenuIcons, -1, none, 0, engine::kMenuViewIcon).checkRule = 1;
    add(view, 30004, lang::kStringMenuDetails, -1, none, 0, engine::kMenuViewReport).checkRule = 0;
    // Tools: the feature tools in table order, then the password change.
    const int tools = menus.addMenu(lang::kStringMenuTools);
    for (size_t index = 0; index < m_tools.size(); ++index) {
        const LaunchableTool& tool = m_tools[index];
        MenuCommand& command = add(tools, tool.commandId, tool.textId, tool.tooltipId,
                                   tool.toolbarImage, tool.rules, engine::kMenuLaunchTool);
        // The command remembers its tool by its index in m_tools, which launchedTool reads back.
        // Reordering the table after the menus are built would make commands start other tools.
        command.engineData = index;
        command.popupShown = true;
        // The end of a group is marked twice, once for the popup menu through the command and once
        // for the menu bar through a separator.
        command.popupSeparatorAfter = tool.endsGroup;
        if (tool.endsGroup) {
            menus.addSeparator(tools);
        }
    }
    page(tools, 30011, lang::kStringMenuChangeDevicePassword,
         kRuleSelected | kRuleToolIdle | kRulePrinterReady, lang::kPagePasswordChange)
        .popupShown = true;
    // Options, help and about.
    page(menus.addMenu(lang::kStringMenuOptions), 30012, lang::kStringMenuSettings, kRuleToolIdle,
         lang::kPageSettings);
    const int help = menus.addMenu(lang::kStringMenuHelp);
    add(help, 30013, lang::kStringMenuHelp, lang::kStringHelp, 8, 0, engine::kMenuHelp);
    menus.addSeparator(help);
    page(help, 30014, lang::kStringSetupMenuAbout, 0, lang::kPageAbout);
    if (!distinct) {
        platform::os::logMessage(platform::os::LogLevel::Error, "setup",
                                 "a command id of the menus is given twice");
    }
    return distinct;
}

// Gives null for a command that launches nothing and for an index past the table, so callers test
// the pointer instead of the action.
const LaunchableTool* SetupEngine::launchedTool(const MenuCommand& command) const {
    if (command.action != engine::kMenuLaunchTool || command.engineData >= m_tools.size()) {
        return nullptr;
    }
    return &m_tools[command.engineData];
}

// For callers that hold no reply list, such as launchTool and onToolEnded: deliverNow supplies a
// local one for the menu state.
void SetupEngine::postMenuStateNow() {
    m_fw->deliverNow([&](Replies* local) { return m_fw->postMenuState(local); });
}

// Works out what a command would start for the selected printer, reading the settings on each
// call. An empty program is the sign that nothing can start; the enable rules and launchTool both
// rely on it, so the menu and the launch follow the same resolution.
SetupEngine::LaunchTarget SetupEngine::resolveLaunch(const MenuCommand& c) {
    LaunchTarget target;
    const LaunchableTool* tool = launchedTool(c);
    if (tool == nullptr) {
        return target;
    }
    target.argumentKind = tool->argumentKind;
    target.needsPassword = tool->needsPassword;
    // The settings key is built from the tool and the target name of the selected model. Without a
    // printer, or with a model that has no target name, the name is empty and the lookup still
    // runs; isLaunchable rejects that case by itself.
    const DiscoveredPrinter* printer = m_printers.selected();
    const std::string model = printer != nullptr ? printer->model : std::string();
    const std::string name =
        model.empty() ? std::string() : m_fw->targetName(model).value_or(std::string());
    const std::string value = m_fw->iniString(Framework::kSuiteIni, tool->section,
                                              toolSettingKey(*tool, name).c_str(), kToolValueSize);
    switch (tool->kind) {
    case ToolKind::Program:
        target.program = value;
        break;
    case ToolKind::DeviceManagerEngine:
        // The device manager with an engine library of the suite folder; an engine that is
        // missing or whose name cannot stand in a command line disables the command.
        target.arguments = value;
        // For a value E the arguments become "E," and the device-list file name, and
        // launchArguments later puts the printer's fields in front. If a test fails, arguments
        // still holds the value but program stays empty, so callers must judge by program.
        if (!value.empty() && isCommandLineField(value) && moduleExists(value)) {
            target.arguments += std::string(",") + kDeviceListFileName;
            target.program = "Corvane.exe";
            target.deviceList = true;
        }
        break;
    }
    return target;
}

// Needs a selected printer whose model has a target name and a resolved program that exists. Both
// the enable rule and the hide rule use it, and it is false for a command that is not a tool
// launch.
bool SetupEngine::isLaunchable(const MenuCommand& c) {
    if (c.action != engine::kMenuLaunchTool) {
        return false;
    }
    const DiscoveredPrinter* printer = m_printers.selected();
    // value_or makes a missing target name and an empty one count the same: neither can be
    // launched for.
    const bool target = printer != nullptr && !printer->model.empty() &&
                        m_fw->targetName(printer->model).value_or("") != "";
    const std::string program = resolveLaunch(c).program;
    return target && !program.empty() && programExists(program);
}

// Decides by the fields of the model's entry: "A,B" is a fax model, "A,B,H" and "A,B,HH" are too,
// "A,B,C" is not, and an entry without a comma is not.
bool SetupEngine::isFaxModel(const std::string& model) {
    if (model.empty()) {
        return false;
    }
    const std::string value = m_fw->iniString(Framework::kSuiteIni, "Target", model.c_str(), 512);
    if (value.find(',') == std::string::npos) {
        return false;
    }
    std::vector<std::string> parts = fields(value);
    // The comma found above guarantees at least two fields. Once exactly two are handled here, a
    // third exists and parts[2] below is within range.
    if (parts.size() == 2) {
        return true;
    }
    return parts[2] == "H" || parts[2] == "HH";
}

// ---- Rules --------------------------------------------------------------------------------------

namespace {

// The rules in the order they are checked: a running tool first, as it keeps every launch and
// search from running whatever else holds.
constexpr uint32_t kRuleOrder[] = {kRuleToolIdle,     kRuleToolRunning,   kRuleSelected,
                                   kRuleSelected2,    kRuleProgramExists, kRuleProgramMissing,
                                   kRulePrinterReady, kRuleFaxModel,      kRulePinEnabled};

} // namespace

// Returns the first rule of the command that does not hold, in the order of kRuleOrder, or 0 when
// all hold. With a tool running and no printer selected, a command that needs both an idle tool
// and a selection yields kRuleToolIdle, and that choice decides the reason shown. Hide bits are
// not in kRuleOrder and play no part here.
uint32_t SetupEngine::failingRule(const MenuCommand& c) {
    const auto rules = static_cast<uint32_t>(c.enableRules);
    const DiscoveredPrinter* printer = m_printers.selected();
    // Before a launcher exists, no tool counts as running.
    const bool running = m_launcher && m_launcher->running();
    auto holds = [&](uint32_t rule) {
        switch (rule) {
        case kRuleSelected:
        case kRuleSelected2:
            return printer != nullptr;
        case kRuleProgramExists:
            return isLaunchable(c);
        // Not the plain opposite of kRuleProgramExists: when no program name could be resolved,
        // neither of the two rules holds.
        case kRuleProgramMissing: {
            const std::string program = resolveLaunch(c).program;
            return c.action == engine::kMenuLaunchTool && !program.empty() &&
                   !programExists(program);
        }
        case kRuleToolRunning:
            return running;
        case kRuleToolIdle:
            return !running;
        case kRulePrinterReady:
            return printer != nullptr && printer->status != 0;
        case kRuleFaxModel:
            return printer != nullptr && isFaxModel(printer->model);
        // A printer without an address passes without a question. This rule is last in kRuleOrder,
        // so it is reached only when the command's other listed rules hold.
        case kRulePinEnabled:
            return printer != nullptr &&
                   (printer->address.empty() || m_fw->isPinIDSettingEnabled(printer->address));
        default:
            return true;
        }
    };
    for (uint32_t rule : kRuleOrder) {
        if ((rules & rule) && !holds(rule)) {
            return rule;
        }
    }
    return 0;
}

bool SetupEngine::isMenuCommandEnabled(Framework&, const MenuCommand& c) {
    // Keeps the result for this one command, so that asking for the reason right after does not
    // run the rules again. The pointer is only compared, so the command must stay at the same
    // address between the two calls.
    m_lastRuleCommand = &c;
    m_lastFailingRule = failingRule(c);
    return m_lastFailingRule == 0;
}

std::string SetupEngine::whyMenuCommandDisabled(Framework& fw, const MenuCommand& c) {
    // The states are computed just before: the rule found then (a rule may ask the device).
    const uint32_t rule = m_lastRuleCommand == &c ? m_lastFailingRule : failingRule(c);
    switch (rule) {
    case kRuleToolIdle:
        return fw.loadString(lang::kStringWhyToolOpen);
    case kRuleSelected:
    case kRuleSelected2:
        return fw.loadString(lang::kStringWhySelectDevice);
    // isLaunchable fails both for a missing selection and for a missing program, so the selection
    // is looked at again to give the fitting reason.
    case kRuleProgramExists:
        return fw.loadString(m_printers.selected() ? lang::kStringWhyToolMissing
                                                   : lang::kStringWhySelectDevice);
    case kRulePrinterReady:
        return fw.loadString(lang::kStringWhyDeviceNotAnswering);
    case kRuleFaxModel:
        return fw.loadString(lang::kStringWhyNoFax);
    case kRulePinEnabled:
        return fw.loadString(lang::kStringWhyNoPinAccounts);
    // Rules without a text of their own, such as kRuleToolRunning and kRuleProgramMissing, and a
    // command that is enabled give an empty reason.
    default:
        return {};
    }
}

// Hiding is separate from enabling: a command can fail an enable rule and still be shown greyed.
// Either hide bit is enough to hide it once its condition is met.
bool SetupEngine::isMenuCommandHidden(Framework&, const MenuCommand& c) {
    const auto rules = static_cast<uint32_t>(c.enableRules);
    if ((rules & kHideNoSelection) && m_printers.selected() == nullptr) {
        return true;
    }
    return (rules & kHideNoProgram) && !isLaunchable(c);
}

bool SetupEngine::isMenuCommandChecked(Framework& fw, const MenuCommand& c) {
    // The range test comes first because checkRule indexes the four entries of kCheckStyles; a
    // value outside 0 to 3 means that the command has no check mark.
    return c.checkRule >= 0 && c.checkRule <= 3 &&
           fw.listModifyStyle() == kCheckStyles[c.checkRule];
}

bool SetupEngine::isPopupCommandShown(Framework&, const MenuCommand& c) {
    return c.popupShown;
}

// ---- Actions ------------------------------------------------------------------------------------

void SetupEngine::setListStyle(int style, Replies* replies) {
    // Choosing the view already in use writes nothing and posts nothing.
    if (m_fw->listModifyStyle() == style) {
        return;
    }
    // A style other than the three named ones is saved as REPORT.
    const char* text = style == ENGINE_LVS_ICON        ? "ICON"
                       : style == ENGINE_LVS_SMALLICON ? "SMALLICON"
                       : style == ENGINE_LVS_LIST      ? "LIST"
                                                       : "REPORT";
    // The list shows the style the file holds: a style that cannot be saved is not shown.
    if (!m_fw->iniWrite(Framework::kSuiteIni, "Display_Item_Info", "ModifyStyle", text)) {
        m_fw->showSettingsNotSaved(Framework::kSuiteIni);
        return;
    }
    // The refresh rebuilds the rows, whose model text depends on the style, and the menu state
    // moves the check mark to the new view.
    m_fw->postListRefresh(replies);
    m_fw->postMenuState(replies);
}

// Runs one menu command. Most actions put their messages into replies for the caller to deliver.
// The result is 1 for each action, also for an unknown one or one that failed, so it says nothing
// about success.
int SetupEngine::runMenuAction(Framework& fw, Replies* replies, MenuCommand& c) {
    switch (c.action) {
    case engine::kMenuExit:
        fw.appendMessage(replies, ENGINE_MSG_CLOSE, nullptr); // no question: nothing to save
        break;
    case engine::kMenuViewReport:
        setListStyle(ENGINE_LVS_REPORT, replies);
        break;
    case engine::kMenuViewIcon:
        setListStyle(ENGINE_LVS_ICON, replies);
        break;
    case engine::kMenuViewSmallIcon:
        setListStyle(ENGINE_LVS_SMALLICON, replies);
        break;
    case engine::kMenuViewList:
        setListStyle(ENGINE_LVS_LIST, replies);
        break;
    case engine::kMenuSearchDevices:
        discoverDevices(replies);
        break;
    case engine::kMenuHelp:
        fw.standardShowHelp();
        break;
    case engine::kMenuOpenPage:
        fw.postPageMessage(c.pageId, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt, replies);
        break;
    case engine::kMenuLaunchTool:
        // The launch takes no reply list: it may wait for the password page and has to deliver its
        // messages while it runs.
        launchTool(c);
        break;
    default:
        break;
    }
    return 1;
}

} // namespace setup
