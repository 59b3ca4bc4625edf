// Initialisation, close query and termination; the command line, the device-list file of the
// setup tool and the local printer queue of the device; texts and message boxes.
#include <cstring>
#include <filesystem>

#include "blocks.h"
#include "engine/framework.h"
#include "lang/ids.h"
#include "langload/langload.h"
#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "platform/os/runtime.h"
#include "platform/ui/services.h"
#include "tools/ini.h"
#include "tools/printer-lookup.h"
#include "tools/system.h"

namespace engine {
namespace {

// The device-list file is at most this large.
constexpr DWORD kDeviceListMax = 16384;

// How long the answer whether a local queue serves the device is kept before a question looks it
// up again. A look-up costs the user a round trip to the print server (a millisecond or two);
// at one look-up in five seconds at most it is no longer felt in the menu state of every action,
// and five seconds is less than it takes an administrator to add or remove a queue in another
// window and come back to this one, so the next action after that shows the change.
constexpr uint64_t kLocalPrinterAnswerMs = 5'000;

// Field n (from 0) of a comma-separated text; empty when it has fewer fields.
std::string field(const std::string& text, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            return {};
        }
        start = comma + 1;
    }
    size_t end = text.find(',', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The lines of the device-list file before its first empty line.
std::vector<std::string> deviceListLines(const std::string& path) {
    std::vector<std::string> lines;
    if (path.empty()) {
        return lines;
    }
    std::string buffer(kDeviceListMax, '\0');
    DWORD size = FileRead(path.c_str(), buffer.data(), kDeviceListMax);
    if (size == 0) {
        return lines;
    }
    buffer.resize(size);
    size_t pos = 0;
    while (pos < buffer.size()) {
        size_t end = buffer.find_first_of("\r\n", pos);
        std::string line = buffer.substr(pos, end == std::string::npos ? end : end - pos);
        if (line.empty()) {
            break;
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        pos = end +
              ((buffer[end] == '\r' && end + 1 < buffer.size() && buffer[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

} // namespace

using detail::freeBlock;

void Framework::resetState() {
    m_build = m_hooks.build();
    m_settings = Settings(m_build.hostIniFile);
    m_callback = nullptr;
    m_owner = nullptr;
    m_commandLine.clear();
    m_languageModules.forget();
    m_charCheck = nullptr;
    m_charcheckCheck = nullptr;
    m_converter = nullptr;
    m_share = nullptr;
    m_keptLocalPrinter = {};
    // A read still running keeps Devora loaded: its handle is let go of, never freed under the
    // worker, and the worker's late callback is ignored.
    m_device.resetWorker(this);
    m_device.forget();
    m_device.setReadKind(0);
    m_pageTables.reset();
    m_menuTables.forget();
    m_pages.m_warningShowing = false;
    m_stores.m_unread = {};
    m_deviceOps.m_referenceStale = false;
    m_deviceOps.m_readPlace = {};
    m_deviceOps.m_deviceWorkRunning = false;
    m_deviceOps.m_holdingRefusal = m_deviceOps.m_refusalHeld = false;
    m_stores.reset(std::max(m_build.itemRecordSize, sizeof(ItemHeader)),
                   std::max(m_build.storeCapacity, 1));
}

void Framework::reset() {
    stopCharacterChecker();
    freeConverter();
    m_device.unload();
    if (m_share) {
        Memshare_Close(&m_share);
    }
    m_menuTables.free();
    m_pageTables.clear();
    m_languageModules.free();
    resetState();
}

// ---- Texts and boxes ----------------------------------------------------------------------------

int Framework::messageBoxText(int captionId, const std::string& text, uint32_t style) {
    return platform::ui::services().messageBox(m_owner, text, m_languageModules.string(captionId),
                                               style);
}

int Framework::messageBox(int captionId, int textId, uint32_t style) {
    return messageBoxText(captionId, m_languageModules.string(textId), style);
}

void Framework::showWarning(int captionId, int textId) {
    if (m_deviceOps.m_holdingRefusal && textId == lang::kStringDeviceDidNotTakeList) {
        // A write's own refusal waits for the read-back, which tells what the device holds.
        m_deviceOps.m_refusalHeld = true;
        return;
    }
    messageBox(captionId, textId, platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

// ---- Initialisation -----------------------------------------------------------------------------

namespace {

// The command line of request 0: a text of at most 511 characters (a longer one is none).
std::string requestCommandLine(const void* param) {
    if (!param) {
        return {};
    }
    const char* line = static_cast<const char*>(param);
    size_t n = ::strnlen(line, ENGINE_COMMAND_LINE_SIZE);
    return n < ENGINE_COMMAND_LINE_SIZE ? std::string(line, n) : std::string();
}

} // namespace

int Framework::initWithoutDevice(void* param, Replies* replies) {
    return initialise(param, replies, false);
}

int Framework::standardInit(void* param, Replies* replies) {
    return initialise(param, replies, true);
}

int Framework::initialise(void* param, Replies* replies, bool withDevice) {
    // 1. Forget what an earlier initialisation left (the owner and the callback of this request
    // stay); save the command line.
    if (m_languageModules.anyLoaded() || m_pageTables.built() || m_menuTables.menus()) {
        const HWND owner = m_owner;
        const ENGINE_CALLBACK callback = m_callback;
        reset();
        m_owner = owner;
        m_callback = callback;
    }
    m_commandLine = requestCommandLine(param);
    // 2, 3. Language modules.
    if (!m_languageModules.load()) {
        return 0;
    }
    auto refuse = [&](int captionId, int textId) {
        showWarning(captionId, textId);
        appendMessage(replies, ENGINE_MSG_CLOSE, nullptr);
        return 1;
    };
    // 4. Rights.
    if ((static_cast<unsigned>(GetOSVer()) >> 24) == 3 &&
        GetCurrentUserGroup() != USER_GROUP_ADMINS) {
        return refuse(lang::kStringWarning, lang::kStringProgramNeedsAdministratorRights);
    }
    // The tables first: the device check below shows the progress page. A failure leaves the
    // modules for request 1 to free.
    if (!buildTables()) {
        return 0;
    }
    // 5. Device binding.
    m_device.unload();
    if (withDevice) {
        // 6 to 8. Command line, local queue, the shared-information handle.
        const CommandLineFields fields = splitCommandLine();
        const LocalPrinter local = refreshDeviceLocalPrinter().value_or(LocalPrinter{});
        m_share = m_deviceOps.openDeviceShareInfo(
            fields.model, local.port.empty() ? fields.address : local.port, local.printer);
        // Without a model or an address there is no device to test for being busy or
        // answering.
        if (fields.model.empty() || fields.address.empty()) {
            return refuse(lang::kStringWarning, lang::kStringDeviceDoesNotAnswer);
        }
        // 9. Busy test.
        if (!m_share || Memshare_IsLmRunning(m_share) || Memshare_IsPanelRunning(m_share) ||
            !Memshare_SetOpRun(m_share)) {
            return refuse(m_build.titleStringId, lang::kStringDeviceInUse);
        }
        // 10. Device check, on a worker behind the progress page: the shown window tells the
        // user what the program waits for.
        int failure = 0;
        m_deviceOps.runBehindProgressPage([&] {
            failure = m_hooks.checkDeviceAtStartup(*this, fields.address);
            return true;
        });
        Memshare_ClearOpRun(m_share);
        if (failure != 0) {
            return refuse(lang::kStringWarning, failure);
        }
        // 11, 12. Country code and character checker.
        m_settings.readCountryCode();
        startCharacterChecker();
    }
    // 14. Stores and open pages.
    m_hooks.clearItemStores(*this);
    m_pageTables.clearOpenPageList();
    // 15. The first messages.
    if (m_mainWindow.postCaption(replies) && m_menuBar.postMenuBar(replies) &&
        m_mainWindow.postListDefinition(replies)) {
        return 1;
    }
    m_languageModules.free();
    return 0;
}

void Framework::startCharacterChecker() {
    HMODULE checker = platform::os::loadModule("charcheck.dll");
    if (!checker) {
        return;
    }
    using StartFn = int (*)(const char*);
    auto start = reinterpret_cast<StartFn>(platform::os::moduleSymbol(checker, "charcheck_Start"));
    auto end = reinterpret_cast<StartFn>(platform::os::moduleSymbol(checker, "charcheck_End"));
    auto check = reinterpret_cast<int (*)(const void*, int, const char*)>(
        platform::os::moduleSymbol(checker, "charcheck_charcheck"));
    if (start && end && check && start(m_settings.countryCode().c_str()) != 0) {
        m_charCheck = checker;
        m_charcheckCheck = check;
        return;
    }
    if (end) {
        end(m_settings.countryCode().c_str());
    }
    platform::os::freeModule(checker);
}

void Framework::stopCharacterChecker() {
    if (!m_charCheck) {
        return;
    }
    using EndFn = int (*)(const char*);
    if (auto end =
            reinterpret_cast<EndFn>(platform::os::moduleSymbol(m_charCheck, "charcheck_End"))) {
        end(m_settings.countryCode().c_str());
    }
    platform::os::freeModule(m_charCheck);
    m_charCheck = nullptr;
    m_charcheckCheck = nullptr;
}

// ---- Close query and termination ----------------------------------------------------------------

int Framework::standardQueryClose(Replies* replies) {
    if (m_stores.countChangedItems(kStoreWorking) == 0) {
        return 1;
    }
    int answer = messageBox(lang::kStringConfirm, m_build.closeQuestionTextId,
                            platform::ui::kMbYesNoCancel | platform::ui::kMbIconInformation);
    if (answer == platform::ui::kIdYes) {
        return m_deviceOps.writeAllToDevice(replies);
    }
    return answer == platform::ui::kIdNo ? 1 : 0;
}

int Framework::standardTerminate() {
    // Termination writes nothing, so it asks no question about unsaved changes: the close
    // query has asked already and its answer was acted on.
    m_hooks.onTerminate(*this);
    stopCharacterChecker();
    freeConverter();
    if (m_device.readRunning()) {
        // The worker still runs inside Devora: the library stays loaded (its handle is let go
        // of) and the worker's late callback reaches no engine.
        m_device.resetWorker(this);
        m_device.forget();
    } else {
        if (m_device.loaded() && m_device.api().openDevice && m_device.api().closeDevice) {
            m_device.api().closeDevice();
        }
        m_device.unload();
    }
    if (m_share) {
        Memshare_Close(&m_share);
    }
    deleteDiscoveredPrinterFile();
    m_menuTables.free();
    m_pageTables.clear();
    m_languageModules.free();
    return 1;
}

// ---- Command line and the device-list file ------------------------------------------------------

Framework::CommandLineFields Framework::splitCommandLine() const {
    CommandLineFields fields;
    size_t comma = m_commandLine.find(',');
    fields.model = m_commandLine.substr(0, comma);
    if (comma != std::string::npos) {
        fields.address = field(m_commandLine, 1);
    }
    return fields;
}

std::string Framework::commandLineFileName() const {
    std::string name = field(m_commandLine, 3);
    if (name.size() > 259 || !platform::os::isBareFileName(name)) {
        return {}; // only a bare name in the runtime folder is ever read or deleted
    }
    return name;
}

namespace {
std::string deviceListPath(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    char folder[512] = {};
    if (!GetTempDirPath(folder, sizeof folder)) {
        return {};
    }
    return std::string(folder) + name;
}
} // namespace

int Framework::countDiscoveredPrinters() const {
    return static_cast<int>(deviceListLines(deviceListPath(commandLineFileName())).size());
}

std::string Framework::discoveredPrinterText(int line) const {
    std::vector<std::string> lines = deviceListLines(deviceListPath(commandLineFileName()));
    if (line < 1 || line > static_cast<int>(lines.size())) {
        return {};
    }
    const std::string& text = lines[static_cast<size_t>(line - 1)];
    size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return {};
    }
    return std::string(
        detail::cutText(text.substr(0, equals) + "(" + text.substr(equals + 1) + ")"));
}

void Framework::deleteDiscoveredPrinterFile() const {
    std::string path = deviceListPath(commandLineFileName());
    if (path.empty()) {
        return;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)) &&
        std::filesystem::file_size(path, ec) > 0) {
        std::filesystem::remove(path, ec);
    }
}

// ---- Local printer queue ------------------------------------------------------------------------

std::optional<Framework::LocalPrinter>
Framework::findLocalPrinter(const std::string& address) const {
    if (address.empty()) {
        return std::nullopt;
    }
    const std::string pattern =
        m_settings.iniString(Settings::kSuiteIni, "Other_Definition", "DriverCapFile");
    // One look-up per target name of the suite: the driver's capability file must name one.
    std::string list = m_settings.targetNameList();
    size_t pos = 1;
    while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        std::string code = list.substr(pos, comma - pos);
        pos = comma == std::string::npos ? list.size() : comma + 1;
        if (code.empty()) {
            continue;
        }
        char printer[512] = {};
        char port[512] = {};
        if (GetLogicalPrinterAndPortName(address.c_str(),
                                         pattern.empty() ? "*.cap" : pattern.c_str(), code.c_str(),
                                         printer, sizeof printer, port, sizeof port)) {
            return LocalPrinter{printer, port};
        }
    }
    return std::nullopt;
}

bool Framework::deviceHasLocalPrinter() const {
    const KeptLocalPrinter& kept = m_keptLocalPrinter;
    const uint64_t now = platform::os::steadyMs();
    if (kept.valid && now >= kept.atMs && now - kept.atMs < kLocalPrinterAnswerMs &&
        kept.address == splitCommandLine().address) {
        return kept.found;
    }
    return refreshDeviceLocalPrinter().has_value();
}

std::optional<Framework::LocalPrinter> Framework::refreshDeviceLocalPrinter() const {
    std::string address = splitCommandLine().address;
    std::optional<LocalPrinter> local = findLocalPrinter(address);
    m_keptLocalPrinter = {true, std::move(address), local.has_value(), platform::os::steadyMs()};
    return local;
}

} // namespace engine
