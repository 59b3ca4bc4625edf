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
// These codes share one number range with the engine's own actions, since both are stored in
// ButtonAction::code; a new code must not repeat one of the engine's.
constexpr int kActionStopDiscovery = 4;
constexpr int kActionChangePassword = 10;

// Password edits: between 6 and 12 characters.
constexpr int kPasswordMinLength = 6;
// Used both as the length limit of the password edits and as the upper bound when a missing edit
// is checked.
constexpr int kPasswordLimit = 12;
// The discovery tab's list box holds at most this many addresses.
constexpr int kAddressCapacity = 14;

// An unused parameter stays -1. That differs from 0, which kActionDiscover takes as an order to
// search in any case.
ButtonAction action(int code, int param = -1, int param2 = -1) {
    ButtonAction a;
    a.code = code;
    a.params[0] = param;
    a.params[1] = param2;
    return a;
}

Control& button(Framework& fw, int id, std::initializer_list<ButtonAction> actions) {
    Control& c = fw.nextControl(id, ENGINE_CTRL_BUTTON);
    c.actions = actions;
    return c;
}

Control& edit(Framework& fw, int id, int limit, int nextFocus) {
    Control& c = fw.nextControl(id, ENGINE_CTRL_EDIT);
    c.limit = limit;
    c.nextFocusId = nextFocus;
    c.skipCharCheck = 1;
    return c;
}

// The dependency names the OK button because its action on the password change page wipes the
// edits, after which the page must show them empty.
Control& passwordEdit(Framework& fw, int id, int nextFocus) {
    Control& c = edit(fw, id, kPasswordLimit, nextFocus);
    c.password = true;
    c.dependencies = {{.kind = engine::kDependOnControl, .value = lang::kControlOkButton}};
    return c;
}

// An OK button that stays disabled while an edit of its page is empty.
Control& okWhileFilled(Framework& fw, int pageId, std::initializer_list<ButtonAction> actions) {
    Control& ok = button(fw, lang::kControlOkButton, actions);
    ok.dependencies = {{.kind = engine::kDependOnKind, .value = ENGINE_CTRL_EDIT}};
    ok.rules = {{.type = engine::kRuleControlsOfKind,
                 .sense = 0,
                 .pageId = pageId,
                 .controlId = ENGINE_CTRL_EDIT,
                 .value = 0}};
    ok.ruleState = ENGINE_CTRL_STATE_DISABLED;
    return ok;
}

// A numeric edit of the communication tab bound to a setting, within [min, max].
void rangeEdit(Framework& fw, int id, int source, int min, int max, int limit, int nextFocus) {
    // limit counts characters while min and max bound the value, so the two must fit: a maximum of
    // 300 needs a limit of 3, a maximum of 5 needs 1. The dependency names the default button,
    // which resets these values.
    Control& c = edit(fw, id, limit, nextFocus);
    c.text.valueSource = source;
    c.minValue = min;
    c.maxValue = max;
    c.dependencies = {{.kind = engine::kDependOnControl, .value = lang::kControlDefaultButton}};
}

// The length is set to 0 together with the text so that the two agree. A missing control or one
// without a text is skipped, so callers need not test.
void wipeValue(Control* c) {
    if (c != nullptr && c->valueText) {
        wipeSecret(c->valueText);
        c->valueLength = 0;
    }
}

} // namespace

// The last argument of each page is the number of controls buildPageControls adds for it, in the
// same page order. nextControl is given no page, so a control added or removed there needs its
// count changed here: the discovery tab's 6 are the address, add, list, delete, subnet and USB
// controls.
bool SetupEngine::buildPages(Framework& fw) {
    fw.addPage(lang::kPageAbout, ENGINE_PAGE_DIALOG, lang::kStringSetupAbout,
               lang::kControlOkButton, 3);
    fw.addPage(lang::kPageSettings, ENGINE_PAGE_DIALOG, -1, -1, 3);
    fw.addPage(lang::kPageDiscoveryTab, ENGINE_PAGE_CHILD, lang::kStringSearchDevices, -1, 6)
        .parentPageId = lang::kPageSettings;
    fw.addPage(lang::kPageCommunicationTab, ENGINE_PAGE_CHILD, lang::kStringCommunication, -1, 5)
        .parentPageId = lang::kPageSettings;
    fw.addPage(lang::kPagePasswordChange, ENGINE_PAGE_DIALOG, -1, lang::kControlCurrentEdit, 5);
    fw.addPage(lang::kPageDevicePassword, ENGINE_PAGE_DIALOG, -1, lang::kControlPasswordEdit, 3);
    fw.addPage(lang::kPageDiscovery, ENGINE_PAGE_DIALOG, -1, lang::kControlStopButton, 1);
    return true;
}

bool SetupEngine::buildPageControls(Framework& fw) {
    // The main list's columns: printer (model), port (address), MAC address.
    if (Control* list = fw.control(0)) {
        // The order must match the column indexes of columnText: 0 model, 1 address, 2 extra.
        // fillListDefinition takes the header texts from these string ids.
        const int titles[] = {lang::kStringDevice, lang::kStringPort, lang::kStringMacAddress};
        for (size_t i = 0; i < list->columns.size() && i < 3; ++i) {
            list->columns[i].title.stringId = titles[i];
        }
        list->style = ENGINE_LVS_REPORT | ENGINE_LVS_SINGLESEL;
    }

    // 110: about.
    Control& version = fw.nextControl(lang::kControlVersionLabel, ENGINE_CTRL_STATIC);
    version.text.stringId = lang::kStringSetupVersion;
    version.text.valueSource = engine::kSourceVersion;
    Control& company = fw.nextControl(lang::kControlCompanyLabel, ENGINE_CTRL_STATIC);
    company.text.valueSource = engine::kSourceCompanyName;
    // Ends with the cancel result, as the page has nothing to apply.
    button(fw, lang::kControlOkButton, {action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 117: settings, with the two tabs.
    Control& tab = fw.nextControl(lang::kControlPages, ENGINE_CTRL_TAB);
    tab.tabPages = {lang::kPageDiscoveryTab, lang::kPageCommunicationTab};
    // The actions run in the order given. Applying comes before kActionDiscover, so that the
    // targets are read after the new settings were taken. The parameter 1 makes the search depend
    // on whether the targets changed.
    Control& ok =
        button(fw, lang::kControlOkButton,
               {action(engine::kActionApplyPage), action(engine::kActionEndDialog, ENGINE_ID_OK),
                action(kActionDiscover, 1), action(engine::kActionListRefresh, 1)});
    ok.dependencies = {{.kind = engine::kDependAlways}};
    ok.rules = {{.type = engine::kRulePageModified, .sense = 0, .pageId = lang::kPageSettings}};
    ok.ruleState = ENGINE_CTRL_STATE_DISABLED;
    button(fw, lang::kControlCancelButton, {action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 118: the discovery tab.
    Control& address = fw.nextControl(lang::kControlAddressEdit, ENGINE_CTRL_IPADDRESS);
    // The edit and the add button name each other: the button's state follows the address entered,
    // and the button's action takes that address over into the list.
    address.dependencies = {{.kind = engine::kDependOnControl, .value = lang::kControlAddButton}};
    Control& add = button(fw, lang::kControlAddButton,
                          {action(engine::kActionDisableNow),
                           action(engine::kActionAddToListBox, lang::kControlAddressEdit,
                                  lang::kControlAddressList)});
    // The rule tests the address edit's value, so the button is disabled while no address has been
    // entered.
    add.dependencies = {{.kind = engine::kDependOnControl, .value = lang::kControlAddressEdit}};
    add.rules = {{.type = engine::kRuleControlValue,
                  .sense = 0,
                  .pageId = lang::kPageDiscoveryTab,
                  .controlId = lang::kControlAddressEdit}};
    add.ruleState = ENGINE_CTRL_STATE_DISABLED;
    Control& addresses = fw.nextControl(lang::kControlAddressList, ENGINE_CTRL_LISTBOX);
    addresses.listSource = engine::kSourceDiscoveryAddress;
    addresses.capacity = kAddressCapacity;
    // Depends on buttons as a kind and not on one id, because both the add and the delete button
    // change the list.
    addresses.dependencies = {{.kind = engine::kDependOnKind, .value = ENGINE_CTRL_BUTTON}};
    Control& remove = button(fw, lang::kControlDeleteButton,
                             {action(engine::kActionDisableNow),
                              action(engine::kActionDeleteFromListBox, lang::kControlAddressList)});
    // The rule tests the value of the list itself, so the button is disabled while the list has
    // none to delete.
    remove.dependencies = {{.kind = engine::kDependOnControl, .value = lang::kControlAddressList}};
    remove.rules = {{.type = engine::kRuleControlValue,
                     .sense = 0,
                     .pageId = lang::kPageDiscoveryTab,
                     .controlId = lang::kControlAddressList}};
    remove.ruleState = ENGINE_CTRL_STATE_DISABLED;
    Control& subnet = fw.nextControl(lang::kControlSubnetCheck, ENGINE_CTRL_CHECK);
    subnet.checkedSource = engine::kSourceLocalSubnet;
    Control& usb = fw.nextControl(lang::kControlUsbCheck, ENGINE_CTRL_CHECK);
    usb.checkedSource = engine::kSourceUsb;

    // 119: the communication tab.
    rangeEdit(fw, lang::kControlSearchTimeEdit, engine::kSourceDiscoveryTimeOut, 3, 300, 3,
              lang::kControlTimeoutEdit);
    rangeEdit(fw, lang::kControlTimeoutEdit, engine::kSourceCommTimeOut, 3, 180, 3,
              lang::kControlRetryEdit);
    rangeEdit(fw, lang::kControlRetryEdit, engine::kSourceRetryCount, 1, 5, 1,
              lang::kControlIntervalEdit);
    // The last edit of the focus chain: -1 means that no control follows.
    rangeEdit(fw, lang::kControlIntervalEdit, engine::kSourceRetryInterval, 1, 5, 1, -1);
    button(fw, lang::kControlDefaultButton, {action(engine::kActionResetPage)});

    // 116: the password change.
    passwordEdit(fw, lang::kControlCurrentEdit, lang::kControlNewEdit);
    passwordEdit(fw, lang::kControlNewEdit, lang::kControlRepeatEdit);
    passwordEdit(fw, lang::kControlRepeatEdit, lang::kControlOkButton);
    // The change stands between disabling the button and ending the dialog. When it fails,
    // runButtonAction returns false and the page stays open for another try.
    okWhileFilled(fw, lang::kPagePasswordChange,
                  {action(engine::kActionDisableNow), action(kActionChangePassword),
                   action(engine::kActionEndDialog, ENGINE_ID_OK)});
    button(fw, lang::kControlCancelButton, {action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 121: the device password.
    passwordEdit(fw, lang::kControlPasswordEdit, lang::kControlOkButton);
    // OK only closes the page. The password is certified afterwards by askDevicePasswordForLaunch,
    // which opens the page again if the device refuses it.
    okWhileFilled(fw, lang::kPageDevicePassword, {action(engine::kActionEndDialog, ENGINE_ID_OK)});
    // The edit is cleared before the page closes, so a password typed and then cancelled is not
    // left in it. The launch recognises the cancel by cancelMarked, not by the empty text.
    button(fw, lang::kControlCancelButton,
           {action(engine::kActionClearEdit, lang::kControlPasswordEdit),
            action(engine::kActionEndDialog, ENGINE_ID_CANCEL)});

    // 128: the discovery progress.
    button(fw, lang::kControlStopButton,
           {action(engine::kActionDisableNow), action(kActionStopDiscovery),
            action(engine::kActionEndDialog, ENGINE_ID_OK)});
    return true;
}

// The result tells whether the button's remaining actions may go on. Only a failed password change
// gives false; an unknown code counts as done.
bool SetupEngine::runButtonAction(Framework& fw, Replies* replies, int pageId, Control& button,
                                  const ButtonAction& a) {
    switch (a.code) {
    case kActionDiscover:
        // Parameter 0 always searches. With another value a search starts only if the targets
        // differ from m_lastTargets, so pressing OK in the settings with unchanged targets does
        // not search again.
        if (a.params[0] == 0 || !(readDiscoveryTargets() == m_lastTargets)) {
            discoverDevices(replies);
        }
        return true;
    case kActionStopDiscovery:
        stopDeviceDiscovery();
        return true;
    case kActionChangePassword:
        if (!changeDevicePasswordFromPage()) {
            // The failed change has wiped the edits, so the page is updated to match before the
            // user tries again.
            fw.postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, &button, std::nullopt, replies);
            return false;
        }
        return true;
    default:
        return true;
    }
}

// Checks the three entries, certifies the current password with the device and then sets the new
// one. message stays -1 while nothing is wrong and each later stage runs only then, so the device
// is not contacted for entries that fail the local checks.
bool SetupEngine::changeDevicePasswordFromPage() {
    Framework& fw = *m_fw;
    const DiscoveredPrinter* printer = m_printers.selected();
    // Without a selected printer the address is empty; certifyPassword then fails and the user
    // sees the same refusal as for a wrong password.
    const std::string address = printer != nullptr ? printer->address : std::string();
    MEMSHARE_HANDLE* handle = printer != nullptr ? printer->share.handle : nullptr;
    Control* edits[3] = {fw.findPageControl(lang::kPagePasswordChange, lang::kControlCurrentEdit),
                         fw.findPageControl(lang::kPagePasswordChange, lang::kControlNewEdit),
                         fw.findPageControl(lang::kPagePasswordChange, lang::kControlRepeatEdit)};
    // A missing control or value is read as an empty text. Returning a reference avoids further
    // copies of the password in memory, so the result must not be used after clearAll.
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
        // The current password has to meet the same length bounds as the new one, so one that is
        // too short is refused here without asking the device.
        if (!isPasswordAcceptable(value(i), kPasswordMinLength, limit)) {
            message = lang::kStringPasswordRefused;
        }
    }
    if (message == -1 && value(1) != value(2)) {
        message = lang::kStringPasswordsDiffer;
    }
    if (message == -1) {
        // The entry ends with this block and the next block takes the lock again, so the status
        // thread may get in between. Failing to get the lock gives the same message as a wrong
        // password.
        StatusLockEntry entry(kPasswordLockTries);
        if (!entry.owns() || !certifyPassword(value(0), address)) {
            message = lang::kStringPasswordRefused;
        }
    }
    // Stays false if the lock, the library or its setPassword is not available or if the call
    // returns 0. In these cases message is still -1, which selects kStringPasswordNotTaken at the
    // end.
    bool changed = false;
    if (message == -1) {
        StatusLockEntry entry(kPasswordLockTries);
        if (entry.owns() && fw.loadDeviceAccessDll() && fw.devora().setPassword) {
            const COMM_TIMING timing = fw.communicationSettings();
            changed = !address.empty() &&
                      fw.devora().setPassword(address.c_str(), value(0).c_str(), value(1).c_str(),
                                              timing.timeoutMs, timing.retryCount,
                                              timing.retryIntervalMs) != 0;
        }
        fw.freeDeviceAccessDll();
    }
    // Comes after the last use of value() and before the message boxes, so the passwords do not
    // stay in the controls while a box waits for the user.
    clearAll();
    if (changed) {
        fw.messageBox(lang::kStringInformation, lang::kStringDevicePasswordChanged,
                      ui::kMbOk | ui::kMbIconInformation);
        // Passes null and not the new password, so the new one is not put into the shared memory
        // here.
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
