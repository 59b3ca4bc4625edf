// The setup engine's menu rules, menu messages and menu actions.
#include "ids.h"
#include "launcher.h"
#include "setup-engine.h"
#include "tools/memory.h"

namespace setup {

namespace {

// The settings section of each launch function, and its key prefix.
struct FunctionSetting {
    const char* section;
    const char* prefix;
};
constexpr FunctionSetting kFunctionSettings[] = {
    {"MenuSetting_FuncInfo", "App_"}, {"ColorAdjsutment_FuncInfo", "App_"},
    {"EMail_FuncInfo", "Dll_"},       {"Fax_FuncInfo", "Dll_"},
    {"Profile_FuncInfo", "Dll_"},     {"Pin_FuncInfo", "Dll_"},
};
// Values of the function settings are read into 260 bytes.
constexpr size_t kFunctionValueSize = 260;

// The field n (from 0) of a comma-separated text, and how many fields it has.
std::vector<std::string> fields(const std::string& text) {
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

} // namespace

SetupMenus::Rules SetupEngine::menuRules() {
    SetupMenus::Rules rules;
    rules.enabled = [this](SetupCommand& c) { return isCommandEnabled(c); };
    rules.hidden = [this](SetupCommand& c) { return isCommandHidden(c); };
    rules.listStyle = [this] { return m_fw->listModifyStyle(); };
    return rules;
}

bool SetupEngine::postMenuBar(bool force, Replies* replies) {
    if (replies == nullptr || !m_menus.built()) {
        return false;
    }
    ENGINE_MENU_BAR* bar = m_menus.menuBar(force, menuRules());
    if (bar == nullptr) {
        return !force;
    }
    if (!m_fw->appendMessage(replies, ENGINE_MSG_MENU_BAR, bar)) {
        GlobalFreeExEx(bar);
        return false;
    }
    return true;
}

void SetupEngine::postMenuStateNow() {
    m_fw->deliverNow([&](Replies* local) { return postMenuState(local); });
}

bool SetupEngine::postPopupMenu(Replies* replies) {
    ENGINE_POPUP_MENU* popup = m_menus.popupMenu(menuRules());
    if (popup == nullptr) {
        return false;
    }
    if (!m_fw->appendMessage(replies, ENGINE_MSG_POPUP_MENU, popup)) {
        ENGINE_MESSAGE message = {0, ENGINE_MSG_POPUP_MENU, popup};
        m_fw->freeMessageData(message);
        return false;
    }
    return true;
}

void SetupEngine::resolveLaunch(SetupCommand& c) {
    if (c.action != engine::kMenuLaunchTool || c.parameter < 0 || c.parameter > kFunctionPin) {
        return;
    }
    const DiscoveredPrinter* printer = m_printers.selected();
    const std::string model = printer != nullptr ? printer->model : std::string();
    const std::string target =
        model.empty() ? std::string() : m_fw->targetName(model).value_or(std::string());
    const FunctionSetting& setting = kFunctionSettings[c.parameter];
    const std::string value =
        m_fw->iniString(Framework::kSuiteIni, setting.section, (setting.prefix + target).c_str(),
                        kFunctionValueSize);
    if (c.parameter <= kFunctionColour) {
        c.program = value;
        c.arguments.clear();
        return;
    }
    // The device manager with an engine library of the suite folder; an engine that is missing
    // or whose name cannot stand in a command line disables the command.
    c.arguments = value;
    c.program.clear();
    if (!value.empty() && isCommandLineField(value) && moduleExists(value)) {
        c.arguments += std::string(",") + "DiscoveryPrinterInfo.txt";
        c.program = "Corvane.exe";
    }
}

bool SetupEngine::isFaxModel(const std::string& model) {
    if (model.empty()) {
        return false;
    }
    const std::string value = m_fw->iniString(Framework::kSuiteIni, "Target", model.c_str(), 512);
    if (value.find(',') == std::string::npos) {
        return false;
    }
    std::vector<std::string> parts = fields(value);
    if (parts.size() == 2) {
        return true;
    }
    return parts[2] == "H" || parts[2] == "HH";
}

bool SetupEngine::isCommandEnabled(SetupCommand& c) {
    const DiscoveredPrinter* printer = m_printers.selected();
    const bool launchable = [&] {
        if (c.action != engine::kMenuLaunchTool) {
            return false;
        }
        resolveLaunch(c);
        const std::string model = printer != nullptr ? printer->model : std::string();
        const bool target = !model.empty() && m_fw->targetName(model).value_or("") != "";
        return target && !c.program.empty() && programExists(c.program);
    }();
    if ((c.rules & (kRuleSelected | kRuleSelected2)) && printer == nullptr) {
        return false;
    }
    if ((c.rules & kRuleProgramExists) && !launchable) {
        return false;
    }
    if ((c.rules & kRuleProgramMissing) &&
        !(c.action == engine::kMenuLaunchTool && !c.program.empty() && !programExists(c.program))) {
        return false;
    }
    const bool running = m_launcher && m_launcher->running();
    if ((c.rules & kRuleToolRunning) && !running) {
        return false;
    }
    if ((c.rules & kRuleToolIdle) && running) {
        return false;
    }
    if ((c.rules & kRulePrinterReady) && (printer == nullptr || printer->status == 0)) {
        return false;
    }
    if ((c.rules & kRuleFaxModel) && (printer == nullptr || !isFaxModel(printer->model))) {
        return false;
    }
    if ((c.rules & kRulePinEnabled) &&
        (printer == nullptr ||
         (!printer->address.empty() && !m_fw->isPinIDSettingEnabled(printer->address)))) {
        return false;
    }
    return true;
}

bool SetupEngine::isCommandHidden(SetupCommand& c) {
    if ((c.rules & kHideNoSelection) && m_printers.selected() == nullptr) {
        return true;
    }
    if (c.rules & kHideNoProgram) {
        if (c.action != engine::kMenuLaunchTool) {
            return true;
        }
        resolveLaunch(c);
        const DiscoveredPrinter* printer = m_printers.selected();
        const bool target = printer != nullptr && !printer->model.empty() &&
                            m_fw->targetName(printer->model).value_or("") != "";
        return !(target && !c.program.empty() && programExists(c.program));
    }
    return false;
}

void SetupEngine::setListStyle(int style, Replies* replies) {
    if (m_fw->listModifyStyle() == style) {
        return;
    }
    const char* text = style == ENGINE_LVS_ICON        ? "ICON"
                       : style == ENGINE_LVS_SMALLICON ? "SMALLICON"
                       : style == ENGINE_LVS_LIST      ? "LIST"
                                                       : "REPORT";
    m_fw->iniWrite(Framework::kSuiteIni, "Display_Item_Info", "ModifyStyle", text);
    m_fw->postListRefresh(replies);
    postMenuState(replies);
}

int SetupEngine::executeMenuCommand(Replies* replies, int commandId) {
    SetupCommand* c = m_menus.find(commandId);
    if (c == nullptr) {
        return 0;
    }
    switch (c->action) {
    case engine::kMenuExit:
        m_fw->appendMessage(replies, ENGINE_MSG_CLOSE, nullptr);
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
        m_fw->standardShowHelp();
        break;
    case engine::kMenuOpenPage:
        m_fw->postPageMessage(c->parameter, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt, replies);
        break;
    case engine::kMenuLaunchTool:
        launchTool(*c);
        break;
    default:
        break;
    }
    return 1;
}

} // namespace setup
