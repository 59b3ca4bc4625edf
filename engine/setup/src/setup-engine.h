// The setup engine MainProc_Brisolt: the framework's hooks for the setup tool. It keeps no item
// store: its main list is the printer list that discovery fills, kept current by the status
// thread, and its menus start the feature tools for the selected printer.
//
// Threads: every member runs on the user-interface thread. The discovery library's threads, the
// status thread and the process observer only hand events to that thread (HitInbox,
// StatusPoller's post, ToolLauncher's check) without waiting for it; the flags the status thread
// reads are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "discovery.h"
#include "engine/framework.h"
#include "launchable-tools.h"
#include "launcher.h"
#include "printer-list.h"
#include "status-poller.h"

namespace setup {

using engine::Framework;
using engine::MenuCommand;
using engine::Replies;

// The setup engine's menu rules (MenuCommand::enableRules): enable flags in the low 16 bits
// (every flag set must hold, against the selected printer) and two hide flags.
enum SetupMenuRule : uint32_t {
    kRuleSelected = 0x0001,
    kRuleSelected2 = 0x0002,
    kRuleProgramExists = 0x0004,
    kRuleProgramMissing = 0x0008,
    kRuleToolRunning = 0x0010,
    kRuleToolIdle = 0x0020,
    kRulePrinterReady = 0x1000,
    kRuleFaxModel = 0x2000,
    kRulePinEnabled = 0x4000,
    kHideNoProgram = 0x40000000,
    kHideNoSelection = 0x80000000,
};

class SetupEngine final : public engine::EngineHooks {
public:
    // tools: the feature tools its menus offer, in menu order.
    explicit SetupEngine(std::span<const LaunchableTool> tools = launchableTools());
    ~SetupEngine() override;

    // The framework the hooks are bound to (set once, before the first request).
    void bind(Framework& fw) { m_fw = &fw; }
    // Mirrors whether an engine page is open, for the status thread: after every request, and
    // where a page closes outside a request (the end of a discovery).
    void notePageState();

    // ---- Hooks
    engine::EngineBuild build() const override;
    int initEngine(Framework& fw, void* param, Replies* replies) override;
    void terminateEngine(Framework& fw) override;
    bool buildPages(Framework& fw) override;
    bool buildPageControls(Framework& fw) override;
    bool buildMenus(Framework& fw, engine::MenuBuilder& menus) override;
    bool isMenuCommandEnabled(Framework& fw, const MenuCommand& command) override;
    std::string whyMenuCommandDisabled(Framework& fw, const MenuCommand& command) override;
    bool isMenuCommandHidden(Framework& fw, const MenuCommand& command) override;
    bool isMenuCommandChecked(Framework& fw, const MenuCommand& command) override;
    bool isPopupCommandShown(Framework& fw, const MenuCommand& command) override;
    int runMenuAction(Framework& fw, Replies* replies, MenuCommand& command) override;
    void clearItemStores(Framework& fw) override;
    int onFrameReady(Framework& fw, Replies* replies) override;
    int onActivate(Framework& fw, int state, Replies* replies) override;
    int onQueryClose(Framework& fw, Replies* replies) override;
    int dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event) override;
    std::string statusText(Framework& fw, int stringId) override;
    bool buildListDefinition(Framework& fw, ENGINE_LIST_DEFINITION* definition) override;
    bool runButtonAction(Framework& fw, Replies* replies, int pageId, engine::Control& button,
                         const engine::ButtonAction& action) override;

    // ---- What the tests look at
    const PrinterList& printers() const { return m_printers; }
    ToolLauncher& launcher() { return *m_launcher; }
    bool statusThreadRunning() const { return m_poller && m_poller->running(); }

private:
    // Menus (setup-engine-menus.cpp).
    void postMenuStateNow();
    // The tool a command launches (its row of the tools table); nothing for a command that
    // launches nothing.
    const LaunchableTool* launchedTool(const MenuCommand& command) const;
    // What a launch command starts for the selected printer: the program of the executables'
    // folder (empty: none), how its arguments begin, the arguments that follow the printer part,
    // whether the launch needs the device password and whether the tool reads the device-list
    // file.
    struct LaunchTarget {
        std::string program;
        ToolArguments argumentKind = ToolArguments::LocalQueue;
        std::string arguments;
        bool needsPassword = false;
        bool deviceList = false;
    };
    LaunchTarget resolveLaunch(const MenuCommand& command);
    // A launch command whose program resolves for the selected printer's model and exists.
    bool isLaunchable(const MenuCommand& command);
    bool isFaxModel(const std::string& model);
    // The first rule of a command that fails now (SetupMenuRule), 0 when all hold.
    uint32_t failingRule(const MenuCommand& command);
    void setListStyle(int style, Replies* replies);

    // The printer list on the screen (setup-engine-list.cpp).
    bool fillListDefinition(ENGINE_LIST_DEFINITION* definition, int row);
    bool postListRowAdded(int index);
    std::string columnText(const DiscoveredPrinter& printer, int column, int style) const;
    int onListClick(int row, int kind, Replies* replies);
    int onListColumnClick(int position, Replies* replies);

    // Discovery and status (setup-engine-discovery.cpp).
    void discoverDevices(Replies* replies);
    DiscoveryTargets readDiscoveryTargets();
    bool startDeviceDiscovery(int durationMs);
    void stopDeviceDiscovery();
    void onDiscoveryEnded();
    void addDiscoveredPrinter(DiscoveredPrinter&& printer);
    void openPrinterShares();
    void closePrinterShares();
    void startStatusThread();
    void stopStatusThread();
    StatusPoller::Environment pollerEnvironment(unsigned generation);
    void applyStatusReports(unsigned generation, const std::vector<StatusReport>& reports);
    static void setDiscoveryEngine(SetupEngine* engine);
    static void onPrinterDiscovered(const void* record, DWORD userValue);

    // Launching (setup-engine-launch.cpp).
    void launchTool(const MenuCommand& command);
    bool askDevicePasswordForLaunch(bool needsPassword);
    std::string launchArguments(const LaunchTarget& target, const DiscoveredPrinter& printer);
    void onToolEnded();
    void postLaunchState(int state);

    // Pages and the device password (setup-engine-pages.cpp).
    bool changeDevicePasswordFromPage();
    bool certifyPassword(const std::string& password, const std::string& address);

    void showWarning(int captionId, int textId);

    Framework* m_fw = nullptr;
    const std::vector<LaunchableTool> m_tools;
    // The rule that failed for the command whose state was computed last.
    const MenuCommand* m_lastRuleCommand = nullptr;
    uint32_t m_lastFailingRule = 0;
    PrinterList m_printers;
    std::shared_ptr<HitInbox> m_inbox;
    std::unique_ptr<StatusPoller> m_poller;
    std::unique_ptr<ToolLauncher> m_launcher;
    DiscoveryFilter m_filter;
    DiscoveryTargets m_lastTargets;
    // Lets work posted to the user-interface thread find out that the engine has terminated.
    std::shared_ptr<SetupEngine*> m_self;
    // Counts the status threads started; reports of an earlier one are dropped.
    unsigned m_pollGeneration = 0;
    bool m_discoveryStopping = false;
    bool m_discovering = false;
    // Whether an engine page is open (mirrored for the status thread).
    std::atomic<bool> m_pageOpen{false};
    // The printer list's shown columns as the last list definition made them.
    Framework::ColumnSettings m_columns;
};

// The body of an engine library's EngineDllAcc: binds the engine to its framework, lets the
// framework answer the request and mirrors the page state for the status thread.
int engineEntry(SetupEngine& engine, Framework& fw, HWND owner, int request, void* param,
                void** replies, ENGINE_CALLBACK callback);

} // namespace setup
