// The setup engine's entry point, start-up, termination and the requests whose answer is its
// own.
#include "setup-engine.h"

#include "lang/ids.h"
#include "platform/ui/services.h"

namespace setup {

namespace ui = platform::ui;

SetupEngine::SetupEngine(std::span<const LaunchableTool> tools)
    : m_tools(tools.begin(), tools.end()) {}

SetupEngine::~SetupEngine() = default;

engine::EngineBuild SetupEngine::build() const {
    engine::EngineBuild values;
    values.titleStringId = lang::kStringDeviceSetup;
    values.helpContext = engine::kHelpSetup;
    values.hostIniFile = Framework::kSuiteIni;
    values.columnSection = "Display_Item_Info";
    values.columnKeys = {"PrinterName", "PortName", "MACAddress"};
    values.columnFields = {0, 1, 2};
    values.menuStatesAsFullBar = true;
    return values;
}

void SetupEngine::notePageState() {
    if (m_fw != nullptr) {
        m_pageOpen = !m_fw->openPages().empty();
    }
}

void SetupEngine::showWarning(int captionId, int textId) {
    m_fw->showWarning(captionId, textId);
}

// ---- Start-up and termination -------------------------------------------------------------------

int SetupEngine::initEngine(Framework& fw, void* param, Replies* replies) {
    m_fw = &fw;
    if (fw.dialogModule() != nullptr || fw.stringModule() != nullptr) {
        terminateEngine(fw);
    }
    // The engine's own parts, there for every later request.
    m_self = std::make_shared<SetupEngine*>(this);
    auto post = [](std::function<void()> fn) {
        ui::services().runOnUiThread(std::move(fn), false);
    };
    m_inbox = std::make_shared<HitInbox>(
        [this](DiscoveredPrinter&& printer) { addDiscoveredPrinter(std::move(printer)); }, post);
    m_launcher = std::make_unique<ToolLauncher>(post, [this] { onToolEnded(); });

    // What discovery filters by.
    DiscoveryFilter filter;
    filter.destination = fw.iniString(Framework::kSuiteIni, "App_Info", "Destination", 512);
    for (const std::string& model : fw.targetModelList()) {
        filter.modelList += (filter.modelList.empty() ? "" : ",") + model;
    }
    if (filter.modelList.size() > kPrinterFieldMax) {
        filter.modelList.resize(kPrinterFieldMax);
    }
    m_filter = filter;

    // The setup engine has no device of its own: no local printer, shared-information handle,
    // busy test or device check (those happen per printer when a tool is launched). The printer
    // list is emptied as the framework clears the item stores.
    return fw.initWithoutDevice(param, replies);
}

void SetupEngine::terminateEngine(Framework& fw) {
    m_fw = &fw;
    // A discovery still running ends first: its threads must not outlive the engine's state.
    if (m_discovering && fw.devoraLoaded() && fw.devora().stopPrinterDiscovery) {
        m_discoveryStopping = true;
        fw.devora().stopPrinterDiscovery();
        m_discoveryStopping = false;
    }
    m_discovering = false;
    setDiscoveryEngine(nullptr);
    if (m_inbox) {
        m_inbox->close();
    }
    stopStatusThread();
    if (m_launcher) {
        m_launcher->forget();
    }
    closePrinterShares();
    m_self.reset();
    m_printers.clear();
    fw.standardTerminate();
    m_poller.reset();
    m_launcher.reset();
    m_inbox.reset();
}

void SetupEngine::clearItemStores(Framework&) {
    m_printers.clear(); // the printer list stands in for the item stores
}

// ---- Requests -----------------------------------------------------------------------------------

int SetupEngine::onFrameReady(Framework&, Replies* replies) {
    discoverDevices(replies);
    return 1;
}

int SetupEngine::onActivate(Framework&, int state, Replies*) {
    if (state == ENGINE_ACTIVATE_ACTIVE && m_launcher) {
        m_launcher->bringForward();
    }
    return 1;
}

int SetupEngine::onQueryClose(Framework&, Replies*) {
    return m_launcher && m_launcher->running() ? 0 : 1;
}

int SetupEngine::dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event) {
    if (replies == nullptr) {
        return 0;
    }
    const bool listEvent = event.dialogId == -1 || event.controlId == -1;
    switch (event.kind) {
    case ENGINE_EVENT_COMMAND:
        return fw.executeMenuCommand(replies, event.dialogId);
    case ENGINE_EVENT_CONTROL:
    case ENGINE_EVENT_EDIT_CHANGE:
        return fw.standardDispatchUIEvent(replies, event);
    case ENGINE_EVENT_LIST_CLICK:
    case ENGINE_EVENT_LIST_RCLICK:
        return listEvent ? onListClick(event.data.row, event.kind, replies) : 0;
    case ENGINE_EVENT_COLUMN_CLICK:
        return listEvent ? onListColumnClick(event.data.column, replies) : 0;
    case ENGINE_EVENT_COLUMN_LAYOUT:
        return listEvent ? fw.onListColumnsChanged(event.data.layoutAnsi.width,
                                                   ENGINE_LAYOUT_COLUMNS_ANSI, replies)
                         : 0;
    case ENGINE_EVENT_SHORTCUT_KEY:
        // F1 is the only key the setup tool takes: its help.
        if (event.dialogId == ENGINE_KEY_HELP) {
            fw.standardShowHelp();
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

std::string SetupEngine::statusText(Framework& fw, int stringId) {
    if (stringId != -1) {
        return fw.loadString(stringId);
    }
    if (m_printers.count() == 1) {
        return fw.loadString(lang::kStringOneDeviceFound);
    }
    return Framework::formatText(fw.loadString(lang::kStringDevicesFound),
                                 std::to_string(m_printers.count()));
}

int engineEntry(SetupEngine& engine, Framework& fw, HWND owner, int request, void* param,
                void** replies, ENGINE_CALLBACK callback) {
    engine.bind(fw);
    int result = fw.entry(owner, request, param, replies, callback);
    engine.notePageState();
    return result;
}

} // namespace setup
