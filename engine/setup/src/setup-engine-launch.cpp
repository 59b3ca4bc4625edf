// Launching a feature tool for the selected printer: the port and device checks, the device
// password, the device-list file and the start of the tool's process.
#include "device-list-file.h"
#include "lang/ids.h"
#include "locks.h"
#include "password.h"
#include "platform/os/clock.h"
#include "platform/ui/services.h"
#include "setup-engine.h"

namespace setup {

namespace {

namespace ui = platform::ui;

// The waits for the status lock: around the launch flag (200 ms a try) and around the echo
// check (kPasswordLockTries around a password certification).
constexpr int kFlagLockTries = 150;
constexpr unsigned kEchoLockTries = 10;
constexpr size_t kCachedPasswordSize = 64;

} // namespace

std::string SetupEngine::launchArguments(const LaunchTarget& target,
                                         const DiscoveredPrinter& printer) {
    // A local queue name stands in the command line only when it can be one field of it.
    const std::string queue =
        isCommandLineField(printer.share.printerName) ? printer.share.printerName : std::string();
    std::string text;
    switch (target.argumentKind) {
    case ToolArguments::LocalQueue:
        text = !queue.empty() ? queue : printer.model + "," + printer.address;
        break;
    case ToolArguments::ModelAddress:
        text = printer.model + "," + printer.address;
        break;
    case ToolArguments::ModelAddressLocalQueue:
        text = printer.model + "," + printer.address;
        if (!queue.empty()) {
            text += "," + queue;
        }
        break;
    }
    if (!target.arguments.empty()) {
        text += "," + target.arguments;
    }
    return text;
}

void SetupEngine::launchTool(const MenuCommand& command) {
    Framework& fw = *m_fw;
    const LaunchTarget target = resolveLaunch(command);
    // The flag makes the status thread skip its queries; a query under way ends first.
    {
        bool held = false;
        for (int i = 0; i < kFlagLockTries && !held; ++i) {
            held = SemaphoreEntry(kStatusLock, 0, 1) != 0;
            if (!held) {
                platform::os::sleepMs(200);
            }
        }
        m_launcher->setLaunching(true);
        if (held) {
            SemaphoreLeave(kStatusLock, 0);
        }
    }
    fw.freeDeviceAccessDll();
    auto stop = [&](int captionId, int textId) {
        if (textId >= 0) {
            showWarning(captionId, textId);
        }
        m_launcher->setLaunching(false);
    };

    DiscoveredPrinter* printer = m_printers.selected();
    if (printer == nullptr) {
        return stop(-1, -1);
    }
    const std::string model = printer->model;
    const std::string address = printer->address;
    MEMSHARE_HANDLE* handle = printer->share.handle;
    // A discovered model and address go into a command line only when they can stand there.
    if (!isCommandLineField(model) || !isCommandLineAddress(address)) {
        return stop(lang::kStringWarning, lang::kStringDeviceDoesNotAnswer);
    }
    if (!fw.setOpRunIfIdle(handle)) {
        return stop(lang::kStringDeviceSetup, lang::kStringDeviceInUse);
    }
    bool answered = false;
    {
        StatusLockEntry entry(kEchoLockTries);
        answered = entry.owns() && fw.checkDeviceByPJLEcho(address);
    }
    Memshare_ClearOpRun(handle);
    if (!answered) {
        return stop(lang::kStringWarning, lang::kStringDeviceDoesNotAnswer);
    }
    if (!askDevicePasswordForLaunch(target.needsPassword)) {
        return stop(-1, -1);
    }
    // The printer may be gone from the list while the password page was open; the command line
    // holds only the model and address checked above.
    printer = m_printers.selected();
    if (printer == nullptr || printer->address != address || printer->model != model) {
        return stop(-1, -1);
    }
    const std::string arguments = launchArguments(target, *printer);
    auto cannotStart = [&] {
        fw.messageBoxText(
            -1, Framework::formatText(fw.loadString(lang::kStringCannotStart), target.program),
            ui::kMbOk | ui::kMbIconWarning);
        m_launcher->setLaunching(false);
    };
    if (target.deviceList && !writeDeviceListFile(m_printers, m_printers.selectedIndex())) {
        return cannotStart();
    }
    switch (m_launcher->launch(target.program, arguments)) {
    case ToolLauncher::Result::Started:
        postMenuStateNow();
        postLaunchState(ENGINE_LAUNCH_STARTED);
        break;
    case ToolLauncher::Result::Failed:
        cannotStart();
        break;
    case ToolLauncher::Result::Forwarded:
        break;
    case ToolLauncher::Result::Nothing:
        // Nothing to start (the program or engine went away after the menu's state): the status
        // polling held back for the launch goes on, unless a tool of an earlier launch runs.
        if (!m_launcher->toolStored()) {
            m_launcher->setLaunching(false);
        }
        break;
    }
}

void SetupEngine::onToolEnded() {
    postMenuStateNow();
    postLaunchState(ENGINE_LAUNCH_ENDED);
}

void SetupEngine::postLaunchState(int state) {
    ENGINE_CALLBACK callback = m_fw->callback();
    if (callback == nullptr) {
        return;
    }
    ENGINE_LAUNCH_STATE data = {0, 0, 1, state};
    callback(0, ENGINE_MSG_LAUNCH_STATE, &data);
}

bool SetupEngine::certifyPassword(const std::string& password, const std::string& address) {
    return !password.empty() && !address.empty() && m_fw->certifyDevicePassword(address, password);
}

bool SetupEngine::askDevicePasswordForLaunch(bool needsPassword) {
    if (!needsPassword) {
        return true;
    }
    Framework& fw = *m_fw;
    const DiscoveredPrinter* printer = m_printers.selected();
    if (printer == nullptr) {
        return false;
    }
    const std::string address = printer->address;
    MEMSHARE_HANDLE* handle = printer->share.handle;
    if (handle != nullptr) {
        char cached[kCachedPasswordSize] = {};
        Memshare_GetDevicePassword(handle, cached, sizeof cached);
        const bool known = cached[0] != '\0';
        wipeSecret(cached, sizeof cached);
        if (known) {
            return true; // a cached password is used as it is
        }
    }
    engine::Control* edit =
        fw.findPageControl(lang::kPageDevicePassword, lang::kControlPasswordEdit);
    if (edit == nullptr || edit->kind != ENGINE_CTRL_EDIT || !edit->valueText ||
        fw.callback() == nullptr) {
        return false;
    }
    for (;;) {
        edit->cancelMarked = false;
        wipeSecret(edit->valueText);
        // The shell shows the page modally; the callback returns once it has closed.
        if (!fw.deliverNow([&](Replies* local) {
                return fw.postPageMessage(lang::kPageDevicePassword, ENGINE_MSG_OPEN_DIALOG,
                                          nullptr, std::nullopt, local);
            })) {
            return false;
        }
        if (edit->cancelMarked) {
            wipeSecret(edit->valueText);
            return false;
        }
        std::optional<std::string> value = edit->valueText;
        // The page's value is not kept once it was taken.
        wipeSecret(edit->valueText);
        bool certified = false;
        {
            StatusLockEntry entry(kPasswordLockTries);
            certified = entry.owns() && value && certifyPassword(*value, address);
        }
        if (certified && handle != nullptr) {
            Memshare_SetDevicePassword(handle, value->c_str());
        }
        wipeSecret(value);
        if (certified) {
            return true;
        }
        showWarning(lang::kStringWarning, lang::kStringDevicePasswordNotCorrect);
    }
}

} // namespace setup
