// The setup engine's pages (about, settings with its discovery and communication tabs, device
// password, password change, discovery progress), its own button actions and the password
// change.
#include "lang/ids.h"
#include "locks.h"
#include "password.h"
#include "platform/ui/services.h"
#include "setup-engine.h"

namespace setup {

namespace {

using engine::ButtonAction;
using engine::Control;

namespace ui = platform::ui;

// The setup engine's own button actions.
constexpr int kActionDiscover = 3;
constexpr int kActionStopDiscovery = 4;
constexpr int kActionChangePassword = 10;

// Password edits: between 6 and 12 characters.
constexpr int kPasswordMinLength = 6;
constexpr int kPasswordLimit = 12;
// The discovery tab's list box holds at most this many addresses.
constexpr int kAddressCapacity = 14;

ButtonAction action(int code, int param = -1, int param2 = -1) {
    ButtonAction a;
    a.code = code;
    a.params[0] = param;
    a.params[1] = param2;
    return a;
}

Control& button(Framework& fw, int id, std::initializer_list<ButtonAction> actions) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_BUTTON);
    c.actions = actions;
    return c;
}

Control& edit(Framework& fw, int id, int limit, int nextFocus) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_EDIT);
    c.limit = limit;
    c.nextFocusId = nextFocus;
    c.skipCharCheck = 1;
    return c;
}

Control& passwordEdit(Framework& fw, int id, int nextFocus) {
    Control& c = edit(fw, id, kPasswordLimit, nextFocus);
    c.password = true;
    c.dependencies = {{2, 1000}};
    return c;
}

// An OK button that stays disabled while an edit of its page is empty.
Control& okWhileFilled(Framework& fw, int pageId, std::initializer_list<ButtonAction> actions) {
    Control& ok = button(fw, 1000, actions);
    ok.dependencies = {{3, ENGINE_CTRL_EDIT}};
    ok.rules = {{3, 0, pageId, ENGINE_CTRL_EDIT, 0}};
    ok.ruleState = ENGINE_CTRL_STATE_DISABLED;
    return ok;
}

// A numeric edit of the communication tab bound to a setting, within [min, max].
void rangeEdit(Framework& fw, int id, int source, int min, int max, int limit, int nextFocus) {
    Control& c = edit(fw, id, limit, nextFocus);
    c.text.valueSource = source;
    c.minValue = min;
    c.maxValue = max;
    c.dependencies = {{2, 1000}};
}

void wipeValue(Control* c) {
    if (c != nullptr && c->valueText) {
        wipeSecret(c->valueText);
        c->valueLength = 0;
    }
}

} // namespace

bool SetupEngine::buildPages(Framework& fw) {
    fw.pageTables().addPage(lang::kPageAbout, ENGINE_PAGE_DIALOG, lang::kStringSetupAbout, 1000, 3);
    fw.pageTables().addPage(lang::kPageSettings, ENGINE_PAGE_DIALOG, -1, -1, 3);
    fw.pageTables()
        .addPage(lang::kPageDiscoveryTab, ENGINE_PAGE_CHILD, lang::kStringSearchDevices, -1, 6)
        .parentPageId = lang::kPageSettings;
    fw.pageTables()
        .addPage(lang::kPageCommunicationTab, ENGINE_PAGE_CHILD, lang::kStringCommunication, -1, 5)
        .parentPageId = lang::kPageSettings;
    fw.pageTables().addPage(lang::kPagePasswordChange, ENGINE_PAGE_DIALOG, -1, 1050, 5);
    fw.pageTables().addPage(lang::kPageDevicePassword, ENGINE_PAGE_DIALOG, -1, 1050, 3);
    fw.pageTables().addPage(lang::kPageDiscovery, ENGINE_PAGE_DIALOG, -1, 1000, 1);
    return true;
}

bool SetupEngine::buildPageControls(Framework& fw) {
    // The main list's columns: printer (model), port (address), MAC address.
    if (Control* list = fw.pageTables().control(0)) {
        const int titles[] = {lang::kStringDevice, lang::kStringPort, lang::kStringMacAddress};
        for (size_t i = 0; i < list->columns.size() && i < 3; ++i) {
            list->columns[i].title.stringId = titles[i];
        }
        list->style = ENGINE_LVS_REPORT | ENGINE_LVS_SINGLESEL;
    }

    // 110: about.
    Control& version = fw.pageTables().nextControl(1020, ENGINE_CTRL_STATIC);
    version.text.stringId = lang::kStringSetupVersion;
    version.text.valueSource = engine::kSourceVersion;
    Control& company = fw.pageTables().nextControl(1021, ENGINE_CTRL_STATIC);
    company.text.valueSource = engine::kSourceCompanyName;
    button(fw, 1000, {action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 117: settings, with the two tabs.
    Control& tab = fw.pageTables().nextControl(1100, ENGINE_CTRL_TAB);
    tab.tabPages = {lang::kPageDiscoveryTab, lang::kPageCommunicationTab};
    Control& ok =
        button(fw, 1000,
               {action(engine::kActionApplyPage), action(engine::kActionEndDialog, ENGINE_ID_OK),
                action(kActionDiscover, 1), action(engine::kActionListRefresh, 1)});
    ok.dependencies = {{0, 0}};
    ok.rules = {{5, 0, lang::kPageSettings, -1, -1}};
    ok.ruleState = ENGINE_CTRL_STATE_DISABLED;
    button(fw, 1001, {action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 118: the discovery tab.
    Control& address = fw.pageTables().nextControl(1050, ENGINE_CTRL_IPADDRESS);
    address.dependencies = {{2, 1000}};
    Control& add = button(
        fw, 1000,
        {action(engine::kActionDisableNow), action(engine::kActionAddToListBox, 1050, 1070)});
    add.dependencies = {{2, 1050}};
    add.rules = {{2, 0, lang::kPageDiscoveryTab, 1050, -1}};
    add.ruleState = ENGINE_CTRL_STATE_DISABLED;
    Control& addresses = fw.pageTables().nextControl(1070, ENGINE_CTRL_LISTBOX);
    addresses.listSource = engine::kSourceDiscoveryAddress;
    addresses.capacity = kAddressCapacity;
    addresses.dependencies = {{3, ENGINE_CTRL_BUTTON}};
    Control& remove =
        button(fw, 1001,
               {action(engine::kActionDisableNow), action(engine::kActionDeleteFromListBox, 1070)});
    remove.dependencies = {{2, 1070}};
    remove.rules = {{2, 0, lang::kPageDiscoveryTab, 1070, -1}};
    remove.ruleState = ENGINE_CTRL_STATE_DISABLED;
    Control& subnet = fw.pageTables().nextControl(1060, ENGINE_CTRL_CHECK);
    subnet.checkedSource = engine::kSourceLocalSubnet;
    Control& usb = fw.pageTables().nextControl(1061, ENGINE_CTRL_CHECK);
    usb.checkedSource = engine::kSourceUsb;

    // 119: the communication tab.
    rangeEdit(fw, 1050, engine::kSourceDiscoveryTimeOut, 3, 300, 3, 1051);
    rangeEdit(fw, 1051, engine::kSourceCommTimeOut, 3, 180, 3, 1052);
    rangeEdit(fw, 1052, engine::kSourceRetryCount, 1, 5, 1, 1053);
    rangeEdit(fw, 1053, engine::kSourceRetryInterval, 1, 5, 1, -1);
    button(fw, 1000, {action(engine::kActionResetPage)});

    // 116: the password change.
    passwordEdit(fw, 1050, 1051);
    passwordEdit(fw, 1051, 1052);
    passwordEdit(fw, 1052, 1000);
    okWhileFilled(fw, lang::kPagePasswordChange,
                  {action(engine::kActionDisableNow), action(kActionChangePassword),
                   action(engine::kActionEndDialog, ENGINE_ID_OK)});
    button(fw, 1001, {action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 121: the device password.
    passwordEdit(fw, 1050, 1000);
    okWhileFilled(fw, lang::kPageDevicePassword, {action(engine::kActionEndDialog, ENGINE_ID_OK)});
    button(fw, 1001,
           {action(engine::kActionClearEdit, 1050),
            action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 128: the discovery progress.
    button(fw, 1000,
           {action(engine::kActionDisableNow), action(kActionStopDiscovery),
            action(engine::kActionEndDialog, ENGINE_ID_OK)});
    return true;
}

bool SetupEngine::runButtonAction(Framework& fw, Replies* replies, int pageId, Control& button,
                                  const ButtonAction& a) {
    switch (a.code) {
    case kActionDiscover:
        if (a.params[0] == 0 || !(readDiscoveryTargets() == m_lastTargets)) {
            discoverDevices(replies);
        }
        return true;
    case kActionStopDiscovery:
        stopDeviceDiscovery();
        return true;
    case kActionChangePassword:
        if (!changeDevicePasswordFromPage()) {
            fw.pages().postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, &button, std::nullopt,
                                       replies);
            return false;
        }
        return true;
    default:
        return true;
    }
}

bool SetupEngine::changeDevicePasswordFromPage() {
    Framework& fw = *m_fw;
    const DiscoveredPrinter* printer = m_printers.selected();
    const std::string address = printer != nullptr ? printer->address : std::string();
    MEMSHARE_HANDLE* handle = printer != nullptr ? printer->share.handle : nullptr;
    Control* edits[3] = {fw.pageTables().findPageControl(lang::kPagePasswordChange, 1050),
                         fw.pageTables().findPageControl(lang::kPagePasswordChange, 1051),
                         fw.pageTables().findPageControl(lang::kPagePasswordChange, 1052)};
    auto value = [&](int i) -> const std::string& {
        static const std::string none;
        return edits[i] != nullptr && edits[i]->valueText ? *edits[i]->valueText : none;
    };
    auto clearAll = [&] {
        for (Control* c : edits) {
            wipeValue(c);
        }
    };
    int message = -1;
    for (int i = 0; i < 3; ++i) {
        const int limit = edits[i] != nullptr ? edits[i]->limit : kPasswordLimit;
        if (!isPasswordAcceptable(value(i), kPasswordMinLength, limit)) {
            message = lang::kStringPasswordRefused;
        }
    }
    if (message == -1 && value(1) != value(2)) {
        message = lang::kStringPasswordsDiffer;
    }
    if (message == -1) {
        StatusLockEntry entry(kPasswordLockTries);
        if (!entry.owns() || !certifyPassword(value(0), address)) {
            message = lang::kStringPasswordRefused;
        }
    }
    bool changed = false;
    if (message == -1) {
        StatusLockEntry entry(kPasswordLockTries);
        if (entry.owns() && fw.device().load() && fw.device().api().setPassword) {
            const COMM_TIMING timing = fw.settings().communicationSettings();
            changed = !address.empty() &&
                      fw.device().api().setPassword(address.c_str(), value(0).c_str(),
                                                    value(1).c_str(), timing.timeoutMs,
                                                    timing.retryCount, timing.retryIntervalMs) != 0;
        }
        fw.device().unload();
    }
    clearAll();
    if (changed) {
        fw.messageBox(lang::kStringInformation, lang::kStringDevicePasswordChanged,
                      ui::kMbOk | ui::kMbIconInformation);
        if (handle != nullptr) {
            Memshare_SetDevicePassword(handle, nullptr);
        }
        return true;
    }
    fw.messageBox(lang::kStringWarning, message != -1 ? message : lang::kStringPasswordNotTaken,
                  ui::kMbOk | ui::kMbIconWarning);
    return false;
}

} // namespace setup
