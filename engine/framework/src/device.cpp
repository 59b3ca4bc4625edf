// The device part (engine/device-binding.h): Devora loaded by name around each device operation;
// and the framework's device operations: the busy marks of the shared-information block, the echo
// check, the reads and writes, the device password, and the read callback on Devora's worker
// thread.
#include <atomic>
#include <cstring>
#include <mutex>

#include "blocks.h"
#include "engine/device-binding.h"
#include "engine/framework.h"
#include "engine/settings.h"
#include "lang/ids.h"
#include "pjlframe/framing.h"
#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "platform/ui/services.h"
#include "tools/ini.h"
#include "tools/printer-lookup.h"

namespace engine {

namespace {

// How long a device call waits for a worker that has called back to end inside Devora.
constexpr uint64_t kWorkerEndWaitMs = 5000;
// Pending work is run once per round, so this pause also sets how often it gets a turn: at most
// about 2500 rounds fit into the 5000 ms wait.
constexpr uint32_t kWorkerEndPollMs = 2;

// Guards the pointer below, not the worker it points to. It is held just long enough to copy or
// replace the pointer, so a list is delivered without the lock and the callback may start another
// read.
std::mutex g_readMutex;
std::shared_ptr<DeviceBinding::ReadWorker> g_read; // one asynchronous read per process

// The cast checks nothing: Fn must match the exported function's signature and calling convention,
// and the result has to be tested before it is called.
template <typename Fn> Fn bind(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(platform::os::moduleSymbol(module, name));
}

} // namespace

// Devora's callback carries just text and length, with nothing to say whose read it was. A static
// function therefore finds the reader through g_read, which readDeviceItems sets before it starts
// the read.
void DeviceOperations::deviceReadTrampoline(const char* text, int32_t length) {
    std::shared_ptr<DeviceBinding::ReadWorker> worker;
    {
        std::lock_guard lock(g_readMutex);
        // The copy keeps the worker alive for the whole delivery, even if another read replaces
        // g_read or resetWorker drops the binding's reference meanwhile.
        worker = g_read;
    }
    if (!worker) {
        return;
    }
    // The read is over once Devora calls back: a device call made while the callback delivers
    // the list (from the shell's handling of it, or another tool of the process) is served.
    worker->running.store(false);
    // The owner is null once resetWorker has detached this worker; the list is then dropped.
    if (Framework* fw = worker->owner.load()) {
        // The caller is Devora's own thread, so no exception may leave this function. An answer
        // without length reaches the hook as null and 0, whatever pointer came with it.
        try {
            fw->m_hooks.onDeviceItemsReceived(*fw, length > 0 ? text : nullptr,
                                              length > 0 ? length : 0);
        } catch (...) {
        }
    }
}

// ---- The device part ----------------------------------------------------------------------------

void DeviceBinding::resetWorker(Framework* owner) {
    // The old worker is detached instead of reused: a callback that still holds it finds no owner,
    // and its running flag cannot be confused with that of the new worker.
    if (m_worker) {
        m_worker->owner.store(nullptr);
    }
    m_worker = std::make_shared<ReadWorker>();
    m_worker->owner.store(owner);
}

// Returns true just when the module was really freed. False covers two different states: nothing
// was loaded, or a read still runs and the library with its function table stays in place.
bool DeviceBinding::unload() {
    if (!m_module) {
        return false;
    }
    if (readRunning()) {
        return false; // the worker runs inside the library: it stays loaded
    }
    bool freed = platform::os::freeModule(m_module);
    // Done whatever freeModule reported, so that no function pointer can be called after the
    // library may be gone.
    forget();
    return freed;
}

// Frees nothing itself. Handle and function table are cleared together, because the entry points
// mean nothing without the module they came from.
void DeviceBinding::forget() {
    m_module = nullptr;
    m_api = DevoraApi{};
}

// Gives the caller a newly loaded library each time: one left loaded, for example by
// openDeviceConnection, is given up first, and the name is read from the settings again. Each
// successful load needs an unload, except where a connection or an asynchronous read has to keep
// the library.
bool DeviceBinding::load() {
    if (m_module) {
        // A read Devora has not called back yet runs inside the library: wait (boundedly) for
        // it, running the work the worker may be waiting for meanwhile.
        const uint64_t deadline = platform::os::steadyMs() + kWorkerEndWaitMs;
        // The deadline is fixed before the loop, so the pending work run here does not extend it.
        // Sleeping alone could wait for a worker that is itself waiting for this thread.
        while (readRunning() && platform::os::steadyMs() < deadline) {
            platform::ui::services().processPendingWork();
            platform::os::sleepMs(kWorkerEndPollMs);
        }
        if (readRunning()) {
            return false; // a new operation while the worker runs would unload it under it
        }
        unload();
    }
    // An empty or absent name counts as a failed load, without asking the system loader for
    // anything.
    const std::string name = m_settings.iniString(Settings::kSuiteIni, "ComDevAcc", "DevoraDLL");
    HMODULE module = name.empty() ? nullptr : platform::os::loadModule(name);
    if (!module) {
        return false;
    }
    // Set only after the load succeeded; on failure the binding stays empty and the callers have
    // nothing to unload.
    m_module = module;
    DevoraApi& api = m_api;
    // A function that is not found does not fail the load. The operations test the pointer they
    // need before calling it, so the library stays usable for the rest.
    api.printerIsDiscovering =
        bind<PFN_Devora_PrinterIsDiscovering>(module, "Devora_PrinterIsDiscovering");
    api.startPrinterDiscovery =
        bind<PFN_Devora_StartPrinterDiscovery>(module, "Devora_StartPrinterDiscovery");
    api.stopPrinterDiscovery =
        bind<PFN_Devora_StopPrinterDiscovery>(module, "Devora_StopPrinterDiscovery");
    api.openDevice = bind<PFN_Devora_OpenDevice>(module, "Devora_OpenDevice");
    api.closeDevice = bind<PFN_Devora_CloseDevice>(module, "Devora_CloseDevice");
    // The list reads share one function type, so the compiler would not notice two swapped names
    // here: the wrong list would be read. The writes use several types; the group and item writes
    // for e-mail and fax share theirs in pairs.
    api.getEMailGroupAndItem = bind<PFN_Devora_ReadList>(module, "Devora_GetEMailGroupAndItem");
    api.getEMailGroup = bind<PFN_Devora_ReadList>(module, "Devora_GetEMailGroup");
    api.setEMailGroup = bind<PFN_Devora_SetGroups>(module, "Devora_SetEMailGroup");
    api.getEMailItem = bind<PFN_Devora_ReadList>(module, "Devora_GetEMailItem");
    api.setEMailItem = bind<PFN_Devora_SetItems>(module, "Devora_SetEMailItem");
    api.getFaxGroupAndItem = bind<PFN_Devora_ReadList>(module, "Devora_GetFaxGroupAndItem");
    api.getFaxGroup = bind<PFN_Devora_ReadList>(module, "Devora_GetFaxGroup");
    api.setFaxGroup = bind<PFN_Devora_SetGroups>(module, "Devora_SetFaxGroup");
    api.getFaxItem = bind<PFN_Devora_ReadList>(module, "Devora_GetFaxItem");
    api.setFaxItem = bind<PFN_Devora_SetItems>(module, "Devora_SetFaxItem");
    api.getProfileItem = bind<PFN_Devora_ReadList>(module, "Devora_GetProfileItem");
    api.setProfileItem = bind<PFN_Devora_SetProfileItem>(module, "Devora_SetProfileItem");
    api.setProfileItemVer2 =
        bind<PFN_Devora_SetProfileItemVer2>(module, "Devora_SetProfileItemVer2");
    api.pinIdSettingIsEnable =
        bind<PFN_Devora_PinIDSettingIsEnable>(module, "Devora_PinIDSettingIsEnable");
    api.getPinItem = bind<PFN_Devora_ReadList>(module, "Devora_GetPinItem");
    api.setPinItem = bind<PFN_Devora_SetPinItem>(module, "Devora_SetPinItem");
    api.passwordCertification =
        bind<PFN_Devora_PasswordCertification>(module, "Devora_PasswordCertification");
    api.getPassword = bind<PFN_Devora_GetPassword>(module, "Devora_GetPassword");
    api.setPassword = bind<PFN_Devora_SetPassword>(module, "Devora_SetPassword");
    api.dataSendReceive = bind<PFN_Devora_DataSendReceive>(module, "Devora_DataSendReceive");
    api.getDeviceStatus = bind<PFN_Devora_GetDeviceStatus>(module, "Devora_GetDeviceStatus");
    api.workerIsRunning = bind<PFN_Devora_WorkerIsRunning>(module, "Devora_WorkerIsRunning");
    return true;
}

// ---- Busy marks ---------------------------------------------------------------------------------

MEMSHARE_HANDLE* DeviceOperations::shareHandle() const {
    return m_fw.m_share;
}

// The returned handle belongs to the caller, who must close it with Memshare_Close. Null comes
// back when the settings give no target name for the model; setOpRunIfIdle accepts that null and
// refuses.
MEMSHARE_HANDLE* DeviceOperations::openDeviceShareInfo(const std::string& model,
                                                       const std::string& port,
                                                       const std::string& printer) const {
    std::optional<std::string> target = m_fw.m_settings.targetName(model);
    if (!target || target->empty()) {
        return nullptr;
    }
    return Memshare_Open(port.c_str(), printer.c_str(), target->c_str());
}

// True means the mark is now set and the caller owes a Memshare_ClearOpRun on every way out. False
// does not tell a busy device from a missing handle, and the callers show the same message for
// both.
bool DeviceOperations::setOpRunIfIdle(MEMSHARE_HANDLE* handle) const {
    if (!handle || Memshare_IsLmRunning(handle) || Memshare_IsPanelRunning(handle)) {
        return false;
    }
    return Memshare_SetOpRun(handle) != 0;
}

// ---- Device calls -------------------------------------------------------------------------------

bool DeviceOperations::checkDeviceByPJLEcho(const std::string& address) {
    // The load comes last in the test, so an empty address touches no library. After a failed load
    // there is nothing of this call to unload.
    if (address.empty() || !m_fw.m_device.load()) {
        return false;
    }
    bool passed = false;
    if (m_fw.m_device.api().dataSendReceive) {
        char buffer[512];
        UINT length = 0;
        if (GetPortKind(address.c_str()) != PORT_KIND_IP) {
            // A local port may hold an answer of an earlier job: read it away first.
            m_fw.m_device.api().dataSendReceive(address.c_str(), nullptr, 0, 0, nullptr, buffer,
                                                sizeof buffer, &length, 1000, 1, 0, 0);
        }
        // Built once, as the bytes are the same for each call. The size is passed along, so the
        // job does not depend on a terminating zero.
        static const std::string kJob = pjlframe::commandJob("@PJL ECHO Arvel");
        // The read above may have left its own count here. Without the reset, that earlier answer
        // could pass for an answer to the echo.
        length = 0;
        BOOL sent = m_fw.m_device.api().dataSendReceive(
            address.c_str(), kJob.data(), static_cast<int32_t>(kJob.size()), 0, nullptr, buffer,
            sizeof buffer, &length, 5000, 1, 0, 0);
        // Both parts are needed: the send succeeded and at least one byte came back. The answer's
        // text is not compared with what was sent.
        passed = sent && length != 0;
    }
    m_fw.m_device.unload();
    return passed;
}

// On success the library must stay loaded, since the connection lives in it; closeDeviceConnection
// ends both. On failure the library is unloaded here and the caller has nothing to close.
bool DeviceOperations::openDeviceConnection(const std::string& model, const std::string& address) {
    if (model.empty() || address.empty() || !m_fw.m_device.load()) {
        return false;
    }
    // closeDevice is required before anything is opened, so that no connection is made that could
    // not be ended again.
    if (m_fw.m_device.api().openDevice && m_fw.m_device.api().closeDevice &&
        m_fw.m_device.api().openDevice(model.c_str(), address.c_str())) {
        return true; // Devora stays loaded with the connection
    }
    m_fw.m_device.unload();
    return false;
}

bool DeviceOperations::closeDeviceConnection() {
    if (!m_fw.m_device.loaded()) {
        return false;
    }
    bool closed = m_fw.m_device.api().closeDevice && m_fw.m_device.api().closeDevice();
    // The library goes even if the close failed; the result reports the close alone.
    m_fw.m_device.unload();
    return closed;
}

// False covers a refused password as well as a library that did not load or lacks the function, so
// the caller cannot tell these apart. The library is loaded and unloaded again for each attempt.
bool DeviceOperations::certifyDevicePassword(const std::string& address,
                                             const std::string& password) {
    if (!m_fw.m_device.load()) {
        return false;
    }
    COMM_TIMING timing = m_fw.m_settings.communicationSettings();
    bool certified = m_fw.m_device.api().passwordCertification &&
                     m_fw.m_device.api().passwordCertification(address.c_str(), password.c_str(),
                                                               timing.timeoutMs, timing.retryCount,
                                                               timing.retryIntervalMs);
    m_fw.m_device.unload();
    return certified;
}

// Uses fixed timing values, unlike the calls that take theirs from the communication settings.
// False means "not enabled" or "could not be asked".
bool DeviceOperations::isPinIDSettingEnabled(const std::string& address) {
    if (!m_fw.m_device.load()) {
        return false;
    }
    bool enabled = m_fw.m_device.api().pinIdSettingIsEnable &&
                   m_fw.m_device.api().pinIdSettingIsEnable(address.c_str(), 5000, 1, 0);
    m_fw.m_device.unload();
    return enabled;
}

// Works in two ways. With a buffer the read is complete on return and the library is unloaded.
// Without one the call just starts the read: the library stays loaded, and the list arrives later
// through deviceReadTrampoline. The length pointer is required in both cases, though the
// asynchronous read does not fill it, so callers pass a dummy.
bool DeviceOperations::readDeviceItems(int readKind, const std::string& address, char* buffer,
                                       int bufferSize, int* length) {
    if (address.empty() || !length) {
        return false;
    }
    // The callback does not say which read it answers; standardDeviceItemsReceived asks for this
    // kind, so it has to be in place before the read starts.
    m_fw.m_device.setReadKind(readKind);
    const COMM_TIMING timing = m_fw.m_settings.communicationSettings();
    if (!m_fw.m_device.load()) {
        return false;
    }
    if (buffer && bufferSize > 0) {
        bool read = m_fw.m_hooks.readItems(m_fw, address.c_str(), nullptr, buffer, bufferSize,
                                           length, timing);
        m_fw.m_device.unload();
        return read;
    }
    // Asynchronous: the worker may call back before the call returns, so the read counts as
    // running from before the call.
    {
        // Registered before the call for the same reason: a callback that came early would
        // otherwise find no worker, or that of a previous read.
        std::lock_guard lock(g_readMutex);
        g_read = m_fw.m_device.sharedWorker();
    }
    m_fw.m_device.worker().running.store(true);
    bool started =
        m_fw.m_hooks.readItems(m_fw, address.c_str(), &DeviceOperations::deviceReadTrampoline,
                               nullptr, 0, nullptr, timing);
    // No callback will come to clear the flag, so it is taken back here. The library is not
    // unloaded on this path; the callers do that in their own failure handling.
    if (!started) {
        m_fw.m_device.worker().running.store(false);
    }
    return started;
}

bool DeviceOperations::writeProfileItems(const std::string& address,
                                         const SERVER_PROFILE_RECORD_VER2* records, int count) {
    bool written = false;
    if (m_fw.m_device.load()) {
        const COMM_TIMING timing = m_fw.m_settings.communicationSettings();
        written = m_fw.m_device.api().setProfileItemVer2 &&
                  m_fw.m_device.api().setProfileItemVer2(address.c_str(), records, count,
                                                         timing.timeoutMs, timing.retryCount,
                                                         timing.retryIntervalMs);
        m_fw.m_device.unload();
    }
    // One warning stands for each cause: library not loaded, function absent, or write refused.
    // The caller needs no message of its own.
    if (!written) {
        m_fw.showWarning(lang::kStringWarning, lang::kStringDeviceDidNotTakeList);
    }
    return written;
}

// ---- Operations ---------------------------------------------------------------------------------

void DeviceOperations::standardReadAllFromDevice(Replies* replies) {
    const Framework::CommandLineFields fields = m_fw.splitCommandLine();
    // Taken before the rows and stores are emptied, as the place is gone afterwards.
    // standardDeviceItemsReceived restores it once the new list is parsed.
    m_readPlace = keepPlace();
    // A read the user starts also asks again whether a local queue serves the device: the menu
    // state that follows the list shows a queue added or removed since.
    m_fw.refreshDeviceLocalPrinter();
    m_fw.m_mainWindow.clearMainListRows();
    m_fw.m_hooks.clearItemStores(m_fw);
    bool refreshed = m_fw.deliverNow([&](Replies* local) {
        m_fw.m_menuBar.postMenuState(local);
        return m_fw.m_mainWindow.postListRefresh(local);
    });
    // The shell did not take the refresh. Nothing is marked or loaded yet, so there is nothing to
    // undo.
    if (!refreshed) {
        return;
    }
    // From here on the device is marked busy. The mark is cleared either in the failure branch
    // below or by standardDeviceItemsReceived when the answer arrives.
    if (!setOpRunIfIdle(m_fw.m_share)) {
        m_fw.showWarning(m_fw.m_build.titleStringId, lang::kStringDeviceInUse);
        m_fw.appendMessage(replies, ENGINE_MSG_CLOSE, nullptr);
        return;
    }
    int unused = 0;
    if (fields.model.empty() || fields.address.empty() ||
        !readDeviceItems(kReadFirst, fields.address, nullptr, 0, &unused)) {
        // Nothing was started: the mark goes and the device library with it.
        Memshare_ClearOpRun(m_fw.m_share);
        m_fw.m_device.unload();
        return;
    }
    // The progress page stays open while the worker reads; the end-dialog message that
    // standardDeviceItemsReceived sends first closes it.
    m_fw.m_mainWindow.postStatusText(lang::kStringCommunicatingDevice, replies);
    m_fw.m_pages.postPageMessage(lang::kPageProgress, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt,
                                 replies);
}

// Reads the list of another device into the import store. The steps build on each other: password,
// busy mark, trial connection, page title, read. Each failure undoes just what was set up before
// it.
void DeviceOperations::selectDeviceAndRead(const std::string& menuText, Replies* replies) {
    if (menuText.empty() || !replies) {
        return;
    }
    // The text has the form "model (address)". For "X100 (LPT1)" the parentheses are at 5 and 10,
    // so the address is the 4 characters from 6, "LPT1", and the model "X100 " loses its trailing
    // blank. Without a closing parenthesis the address runs to the end of the text.
    size_t open = menuText.find('(');
    if (open == std::string::npos) {
        return;
    }
    size_t close = menuText.find(')', open + 1);
    std::string address =
        menuText.substr(open + 1, close == std::string::npos ? close : close - open - 1);
    std::string model = menuText.substr(0, open);
    while (!model.empty() && model.back() == ' ') {
        model.pop_back();
    }
    // Without a local queue for the device both fields are empty: the address then stands in for
    // the port, and the printer name stays empty.
    const Framework::LocalPrinter local =
        m_fw.findLocalPrinter(address).value_or(Framework::LocalPrinter{});
    // Asked before the mark is set, so the other device does not count as busy while the user
    // types, and a cancel leaves nothing to undo.
    if (!askDevicePassword(address)) {
        return;
    }
    MEMSHARE_HANDLE* handle =
        openDeviceShareInfo(model, local.port.empty() ? address : local.port, local.printer);
    if (!setOpRunIfIdle(handle)) {
        if (handle) {
            Memshare_Close(&handle);
        }
        m_fw.showWarning(m_fw.m_build.titleStringId, lang::kStringDeviceInUse);
        return;
    }
    // For use only once the mark is set. The mark is cleared first because that needs the open
    // handle.
    auto fail = [&] {
        Memshare_ClearOpRun(handle);
        Memshare_Close(&handle);
        m_fw.showWarning(lang::kStringWarning, lang::kStringOtherDeviceCannotBeRead);
    };
    // A trial connection, closed again at once: it shows that the device can be reached before the
    // import page is changed. The read loads the library anew.
    if (address.empty() || !openDeviceConnection(model, address)) {
        fail();
        return;
    }
    closeDeviceConnection();
    // The import page's title names the other device before the read starts: the read's
    // callback can open the page before this call has returned.
    if (Page* page = m_fw.m_pageTables.findPage(lang::kPageImport)) {
        page->title.fixedText = std::string(
            detail::cutText(m_fw.m_languageModules.string(page->title.stringId) + "  " + menuText));
    }
    // The mark stays until the read has ended: the read callback clears it and closes the
    // handle.
    m_fw.m_device.worker().otherShare = handle;
    int length = 0;
    if (!readDeviceItems(kReadOther, address, nullptr, 0, &length)) {
        // The handle is taken back from the worker before fail() closes it, so that it has one
        // owner and cannot be closed a second time through the worker.
        m_fw.m_device.worker().otherShare = nullptr;
        m_fw.m_device.unload();
        fail();
        return;
    }
    m_fw.m_mainWindow.postStatusText(lang::kStringCommunicatingDevice, replies);
    m_fw.m_pages.postPageMessage(lang::kPageProgress, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt,
                                 replies);
}

// Returns true once the device has accepted a password, and false on cancel or when the dialog
// cannot be shown. It uses the first edit control with a text value on the password page.
bool DeviceOperations::askDevicePassword(const std::string& address) {
    if (address.empty() || !m_fw.m_callback) {
        return false;
    }
    Control* edit = nullptr;
    if (Page* page = m_fw.m_pageTables.findPage(lang::kPageDevicePassword)) {
        for (int index : page->controls) {
            Control* c = m_fw.m_pageTables.control(index);
            if (c && c->kind == ENGINE_CTRL_EDIT && c->valueText) {
                edit = c;
                break;
            }
        }
    }
    if (!edit) {
        return false;
    }
    // Ends only with an accepted password or a cancel; there is no limit on attempts. The edit is
    // examined straight after deliverNow, so the dialog has to be finished by the time that call
    // returns.
    for (;;) {
        // A mark left by an earlier dialog would otherwise end this attempt at once.
        edit->cancelMarked = false;
        m_fw.deliverNow([&](Replies* local) {
            return m_fw.m_pages.postPageMessage(lang::kPageDevicePassword, ENGINE_MSG_OPEN_DIALOG,
                                                nullptr, std::nullopt, local);
        });
        if (edit->cancelMarked) {
            edit->cancelMarked = false;
            // What was typed before a cancel is not kept for the next time the page opens.
            edit->valueText = std::string();
            edit->valueLength = 0;
            return false;
        }
        const std::string password = edit->valueText.value_or(std::string());
        // An empty password counts as wrong without the device being asked.
        if (!password.empty() && certifyDevicePassword(address, password)) {
            return true;
        }
        m_fw.showWarning(lang::kStringWarning, lang::kStringDevicePasswordNotCorrect);
    }
}

// Ends a read, whatever came of it. The busy mark is released first, even for an empty answer, so
// the device does not stay marked; then the target store is emptied, the progress page is told to
// close, and the list or a warning follows.
void DeviceOperations::standardDeviceItemsReceived(const char* data, int length) {
    const int kind = m_fw.m_device.readKind();
    const int target = kind == kReadOther ? kStoreImport : kStoreWorking;
    if (kind == kReadOther) {
        if (MEMSHARE_HANDLE* other = m_fw.m_device.worker().otherShare) {
            // Cleared before the close, so the worker never holds a closed handle.
            m_fw.m_device.worker().otherShare = nullptr;
            Memshare_ClearOpRun(other);
            Memshare_Close(&other);
        }
        m_fw.m_stores.initImportItemStore();
    } else {
        // Only the mark goes here: this handle belongs to the framework and stays open, unlike
        // that of the other device.
        Memshare_ClearOpRun(m_fw.m_share);
        // Emptied as the stores empty (no record is zero-filled: each insert writes its own).
        for (int s : {kStoreDevice, kStoreWorking}) {
            ItemStore& st = m_fw.m_stores.store(s);
            st.count = 0;
            st.selected = -1;
            st.currentGroup = kRootPlace;
        }
    }
    // Needed before parsing, which fills the store just emptied under these limits.
    m_fw.m_hooks.loadItemLimits(m_fw, target);
    Replies local = nullptr;
    // Put first in the replies, so the progress page ends before the list refresh or the import
    // page that follows. If the allocation fails, the remaining messages still go out.
    if (auto* end = detail::allocBlock<ENGINE_END_DIALOG>()) {
        end->result = ENGINE_ID_OK;
        // An accepted block belongs to the reply list and is released with it; a refused one has
        // to be freed here.
        if (!m_fw.appendMessage(&local, ENGINE_MSG_END_DIALOG, end)) {
            detail::freeBlock(end);
        }
    }
    if (data && length > 0) {
        // The warning goes up once the progress page has ended; its text is made before the
        // list goes out, since a read started from the shell's handling of the list may fill
        // the stores again meanwhile.
        int warning = 0;
        std::string unreadText;
        if (kind == kReadOther) {
            // 0 means the list was taken; any other value is the string number of the warning. The
            // import page opens only for 0, so a refused list is not offered to the user.
            warning = m_fw.m_hooks.parseOtherDeviceReply(m_fw, data, length);
            m_fw.m_mainWindow.postStatusText(-1, &local);
            if (warning == 0) {
                m_fw.m_pages.postPageMessage(lang::kPageImport, ENGINE_MSG_OPEN_DIALOG, nullptr,
                                             std::nullopt, &local);
            }
        } else {
            // Rows the parser refused are not in the list; where a write would take them off
            // the device the user is told how many and why (otherwise the status line says it).
            parseDeviceList(data, length, target);
            // Has to follow the parsing, since the kept place refers to rows that exist only now.
            restorePlace(m_readPlace);
            if (kind == kReadFirst && m_fw.m_build.writesWholeList) {
                unreadText = unreadListText();
            }
            m_fw.m_mainWindow.postStatusText(-1, &local);
            m_fw.m_mainWindow.postListRefresh(&local);
            m_fw.m_menuBar.postMenuState(&local);
        }
        m_fw.sendMessagesByCallback(local);
        m_fw.releaseReplies(&local);
        // At most one box is shown: unreadText is filled for first reads alone, warning for the
        // other device's list alone.
        if (warning != 0) {
            m_fw.showWarning(lang::kStringWarning, warning);
        } else if (!unreadText.empty()) {
            m_fw.messageBoxText(lang::kStringWarning, unreadText,
                                platform::ui::kMbOk | platform::ui::kMbIconWarning);
        }
        return;
    }
    m_fw.m_mainWindow.postStatusText(-1, &local);
    m_fw.sendMessagesByCallback(local);
    m_fw.releaseReplies(&local);
    m_fw.showWarning(lang::kStringWarning, lang::kStringDeviceDoesNotAnswer);
    // A first read without an answer leaves nothing to work with, so the shell is told to close.
    // After a failed read of another device the window stays open with its own list.
    if (kind == kReadFirst) {
        m_fw.deliverNow(
            [&](Replies* close) { return m_fw.appendMessage(close, ENGINE_MSG_CLOSE, nullptr); });
    }
}

// Chooses the text by two facts, unread rows and members not taken. With 3 unread rows and some
// members it names the count "3", the reasons and the members; with 0 rows, the members alone;
// with rows alone, count and reasons. With neither it is empty, which the caller takes as "show no
// box".
std::string DeviceOperations::unreadListText() const {
    const int unread = m_fw.m_stores.m_unread[kStoreWorking].unread;
    const std::string members = untakenMembersText(kStoreWorking);
    const std::string count = std::to_string(unread);
    if (!members.empty()) {
        return unread > 0
                   ? Settings::formatText(m_fw.m_languageModules.string(
                                              lang::kStringUnreadEntriesAndMembersNotShown),
                                          {count, unreadReasonsText(kStoreWorking), members})
                   : Settings::formatText(
                         m_fw.m_languageModules.string(lang::kStringMembersNotShown), members);
    }
    return unread > 0 ? Settings::formatText(
                            m_fw.m_languageModules.string(lang::kStringUnreadEntriesNotShown),
                            {count, unreadReasonsText(kStoreWorking)})
                      : std::string();
}

// Returns 0 when the list is in the import store, otherwise the string number of the warning. The
// store is emptied first, so entries of an earlier import do not remain after a refusal.
int DeviceOperations::standardParseOtherDeviceReply(const char* data, int length) {
    m_fw.m_stores.initImportItemStore();
    m_fw.m_hooks.loadItemLimits(m_fw, kStoreImport);
    if (!data || length <= 0) {
        return lang::kStringOtherDeviceListUnreadable;
    }
    const std::string_view reply(data, static_cast<size_t>(length));
    const std::optional<std::string> converted = m_fw.convertCsvForTarget(reply);
    // When there is no converted text, the reply is used as it came. Counting and parsing below
    // both work on this one text.
    const std::string text = converted ? *converted : std::string(reply);
    const csvreader::Table table = csvreader::read(text, {.lineByLine = true});
    if (table.records.empty() || table.records.front().line != 1) {
        return lang::kStringOtherDeviceListUnreadable;
    }
    if (table.records.size() > 1) {
        int groups = 0, entries = 0, others = 0;
        // Starts at 1 to pass over the heading. Rows are sorted by the first character of their
        // first field: after the heading, "G1", "#1", "#2" and "X" give 1 group, 2 entries and 1
        // other; an empty field counts as other.
        for (size_t n = 1; n < table.records.size(); ++n) {
            const std::string& first = table.records[n].fields.front();
            const char c = first.empty() ? '\0' : first[0];
            if (c == 'G' || c == 'g') {
                ++groups;
            } else if (c == '#') {
                ++entries;
            } else {
                ++others;
            }
        }
        // Checked before parsing, so a list that is too large is refused as a whole instead of
        // being taken in part.
        if (!m_fw.m_hooks.otherDeviceListFits(m_fw, groups, entries, others)) {
            return lang::kStringOtherDeviceHoldsTooManyEntries;
        }
    }
    return m_fw.m_hooks.parseDeviceItems(m_fw, text.data(), static_cast<int>(text.size()),
                                         kStoreImport)
               ? 0
               : lang::kStringOtherDeviceListUnreadable;
}

} // namespace engine
