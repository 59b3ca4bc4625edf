// Discovery through Devora and the discovery library, the shared-information handles of the
// listed printers, and the status thread.
#include <mutex>

#include "lang/ids.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/ui/services.h"
#include "setup-engine.h"
#include "tools/text.h"

namespace setup {

namespace {

// The engine whose discovery runs, and its inbox: the discovery library calls back through a
// plain function on its own threads.
struct DiscoveryBinding {
    // Guards both fields below, since the library's threads read them while the user-interface
    // thread sets or clears them.
    std::mutex mutex;
    SetupEngine* engine = nullptr;
    // Shared, so a callback that has copied the pointer can still offer its hit after the binding
    // was cleared.
    std::shared_ptr<HitInbox> inbox;
};

DiscoveryBinding& binding() {
    static DiscoveryBinding* b = new DiscoveryBinding; // a late callback may still find it
    return *b;
}

int decimal(const std::string& text) {
    return ChangeAsciiToBin(text.c_str(), static_cast<int>(text.size()));
}

} // namespace

// Binds the engine and its inbox together, or clears both for null, so a callback never sees one
// without the other.
void SetupEngine::setDiscoveryEngine(SetupEngine* engine) {
    DiscoveryBinding& b = binding();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.engine = engine;
    b.inbox = engine != nullptr ? engine->m_inbox : nullptr;
}

DiscoveryTargets SetupEngine::readDiscoveryTargets() {
    const char* section = "PrinterDiscovery_Info";
    return makeDiscoveryTargets(
        m_fw->settings().iniWholeString(engine::Settings::kSuiteIni, section, "DiscoveryIPAddress"),
        m_fw->settings().iniInt(engine::Settings::kSuiteIni, section, "LocalSubnet", 0),
        m_fw->settings().iniInt(engine::Settings::kSuiteIni, section, "USB", 0));
}

// Empties the list, then starts a new search with the stored timeout. The early returns leave the
// list empty and the status thread stopped.
void SetupEngine::discoverDevices(Replies* replies) {
    Framework& fw = *m_fw;
    // The status thread works with the share handles of the listed printers, so it must be stopped
    // before closePrinterShares() closes them.
    stopStatusThread();
    m_lastTargets = readDiscoveryTargets();
    fw.releaseReplies(replies);
    fw.mainWindow().clearMainListRows();
    // The list holds the handles, so they are closed before clear() drops the records.
    closePrinterShares();
    m_printers.clear();

    fw.menuBar().postMenuState(replies);
    if (!fw.deliverNow([&](Replies* local) { return fw.mainWindow().postListRefresh(local); })) {
        return;
    }
    // With neither an address text nor USB chosen there is nothing to search, so the settings page
    // opens instead.
    if (m_lastTargets.text.empty() && m_lastTargets.usb == 0) {
        fw.mainWindow().postStatusText(lang::kStringNoSearchTargets, replies);
        fw.pages().postPageMessage(lang::kPageSettings, ENGINE_MSG_OPEN_DIALOG, nullptr,
                                   std::nullopt, replies);
        return;
    }
    const char* section = "PrinterDiscovery_Info";
    std::optional<std::string> timeout =
        fw.settings().pairCurrent(engine::Settings::kSuiteIni, section, "DiscoveryTimeOut");
    // An entry that is present but empty counts as missing and takes the default too.
    if (!timeout || timeout->empty()) {
        timeout =
            fw.settings().pairDefault(engine::Settings::kSuiteIni, section, "DiscoveryTimeOut");
    }
    const int seconds = timeout ? decimal(*timeout) : 0;
    // Seconds become milliseconds, so 30 passes 30000. Zero, negative values and anything from
    // 2147483 (INT32_MAX / 1000) up pass 0, which keeps the product within an int.
    if (!startDeviceDiscovery(seconds > 0 && seconds < INT32_MAX / 1000 ? seconds * 1000 : 0)) {
        return;
    }
    fw.mainWindow().postStatusText(lang::kStringSearchingDevices, replies);
    fw.pages().postPageMessage(lang::kPageDiscovery, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt,
                               replies);
}

// Returns whether a search now runs. Flag 0x01 is set for USB and 0x10 when an address list is
// passed; both may be set together.
bool SetupEngine::startDeviceDiscovery(int durationMs) {
    Framework& fw = *m_fw;
    const DiscoveryTargets targets = readDiscoveryTargets();
    DWORD flags = targets.usb != 0 ? 0x01 : 0;
    std::string list(2, '\0');
    if (!targets.text.empty()) {
        size_t leftOut = 0;
        size_t listed = 0;
        list = discoveryTargetList(targets.text, &leftOut, &listed);
        flags |= 0x10;
        // With 40 addresses listed and 8 left out, the message is given 32 and 40; the search
        // still goes on with the shortened list.
        if (leftOut > 0) {
            // More addresses than one search takes: the user learns which part is searched.
            fw.messageBoxText(lang::kStringWarning,
                              engine::Settings::formatText(
                                  fw.languageModules().string(lang::kStringSearchTargetsCut),
                                  {std::to_string(listed - leftOut), std::to_string(listed)}),
                              platform::ui::kMbOk | platform::ui::kMbIconWarning);
        }
    }
    // The stop function is required as well, so no search starts that stopDeviceDiscovery() could
    // not end.
    if (!fw.device().load() || !fw.device().api().startPrinterDiscovery ||
        !fw.device().api().stopPrinterDiscovery) {
        return false;
    }
    // The inbox and the binding are set up before the start call, because hits may arrive on the
    // library's threads before that call returns.
    m_inbox->begin(m_filter);
    setDiscoveryEngine(this);
    const int32_t duration = durationMs;
    m_discovering = fw.device().api().startPrinterDiscovery(
                        flags, &SetupEngine::onPrinterDiscovered, list.c_str(), 0, &duration) != 0;
    if (!m_discovering) {
        // A failed start unbinds again, so a stray callback finds neither an engine nor an inbox.
        setDiscoveryEngine(nullptr);
    }
    return m_discovering;
}

// Called by the library with a record for each hit and with null for the end of the search. Hits
// go to the inbox from the calling thread; the end is handled on the user-interface thread.
void SetupEngine::onPrinterDiscovered(const void* record, DWORD) {
    DiscoveryBinding& b = binding();
    if (record != nullptr) {
        std::shared_ptr<HitInbox> inbox;
        {
            // The lock covers only the copy of the pointer; the offer below runs without it and
            // does not hold up setDiscoveryEngine().
            std::lock_guard<std::mutex> lock(b.mutex);
            inbox = b.inbox;
        }
        if (inbox) {
            inbox->offer(printerFromRecord(record));
        }
        return;
    }
    // The end of the discovery time comes on the user-interface thread (the host's timer).
    auto end = [] {
        SetupEngine* engine = nullptr;
        {
            // The engine is looked up when the end runs, not when it was posted, so an end that
            // arrives after a stop finds null and does nothing. The lock must be released before
            // onDiscoveryEnded(), which takes the same non-recursive mutex through
            // setDiscoveryEngine().
            std::lock_guard<std::mutex> lock(binding().mutex);
            engine = binding().engine;
        }
        if (engine != nullptr) {
            engine->onDiscoveryEnded();
        }
    };
    if (platform::ui::services().isUiThread()) {
        end();
    } else {
        platform::ui::services().runOnUiThread(end, false);
    }
}

void SetupEngine::onDiscoveryEnded() {
    // Ignores an end reported from inside the stop call of stopDeviceDiscovery(), and one that
    // comes when no search runs.
    if (m_discoveryStopping || !m_discovering) {
        return;
    }
    Framework& fw = *m_fw;
    m_discovering = false;
    setDiscoveryEngine(nullptr);
    // Hits that came before the end are listed before it is told.
    m_inbox->drain();
    fw.pageTables().closeOpenPage(lang::kPageDiscovery);
    fw.deliverNow([&](Replies* local) {
        fw.mainWindow().postStatusText(-1, local);
        return fw.mainWindow().postEndDialog(local, ENGINE_ID_OK);
    });
    notePageState();
    // The shares are opened after the last hits are listed and before the status thread starts,
    // because that thread is given copies of the handles.
    openPrinterShares();
    startStatusThread();
}

void SetupEngine::stopDeviceDiscovery() {
    Framework& fw = *m_fw;
    if (fw.device().loaded() && fw.device().api().stopPrinterDiscovery) {
        // While this is set, an end the library reports during the stop call is ignored; otherwise
        // onDiscoveryEnded() would also finish the search and start the status thread.
        m_discoveryStopping = true;
        fw.device().api().stopPrinterDiscovery();
        fw.device().unload();
        m_discoveryStopping = false;
    }
    m_discovering = false;
    setDiscoveryEngine(nullptr);
    // Hits received before the stop stay in the list and get their shares below.
    m_inbox->drain();
    openPrinterShares();
    startStatusThread();
}

// Posts a row only for a printer that was really added; a duplicate address or a hit beyond the
// list's limit is dropped silently. The new record is always the last, hence count() - 1.
void SetupEngine::addDiscoveredPrinter(DiscoveredPrinter&& printer) {
    if (m_printers.add(std::move(printer))) {
        postListRowAdded(m_printers.count() - 1);
    }
}

void SetupEngine::openPrinterShares() {
    Framework& fw = *m_fw;
    for (DiscoveredPrinter& printer : m_printers.printers()) {
        // Handles already open are kept, so calling this again fills in only the missing ones.
        if (printer.share.handle != nullptr || printer.address.empty()) {
            continue;
        }
        // Without a local queue both names stay empty, and the share is opened under the printer's
        // own address instead of a port.
        Framework::LocalPrinter local =
            fw.findLocalPrinter(printer.address).value_or(Framework::LocalPrinter{});
        printer.share.printerName = local.printer;
        printer.share.portName = local.port;
        printer.share.handle = fw.deviceOps().openDeviceShareInfo(
            printer.model, local.port.empty() ? printer.address : local.port, local.printer);
        if (printer.share.handle != nullptr) {
            // A discovery forgets the device passwords cached for the listed ports.
            Memshare_SetDevicePassword(printer.share.handle, nullptr);
        } else {
            platform::os::logMessage(platform::os::LogLevel::Warning, "setup",
                                     "no shared information for " + printer.address +
                                         ": it is shown as not available");
        }
    }
}

void SetupEngine::closePrinterShares() {
    for (DiscoveredPrinter& printer : m_printers.printers()) {
        if (printer.share.handle != nullptr) {
            Memshare_Close(&printer.share.handle);
            // A null handle marks the share as closed, so a later openPrinterShares() opens it
            // again.
            printer.share.handle = nullptr;
        }
    }
}

// ---- The status thread --------------------------------------------------------------------------

StatusPoller::Environment SetupEngine::pollerEnvironment(unsigned generation) {
    // The functions below capture this engine and the launcher as plain pointers, so the poller
    // must be stopped before either is destroyed.
    StatusPoller::Environment env;
    ToolLauncher* launcher = m_launcher.get();
    env.passAllowed = [this, launcher] {
        return !launcher->toolStored() && !launcher->launching() && !m_pageOpen;
    };
    env.launchBusy = [launcher] { return launcher->busy(); };
    env.markPortBusy = [](MEMSHARE_HANDLE* handle) {
        // The tests run in order, so the port is marked only when neither of the first two reports
        // it as running.
        return !Memshare_IsLmRunning(handle) && !Memshare_IsPanelRunning(handle) &&
               Memshare_SetOpRun(handle);
    };
    env.clearPortBusy = [](MEMSHARE_HANDLE* handle) { Memshare_ClearOpRun(handle); };
    // The status query binds the device library for itself, as every device call does.
    const std::string library =
        m_fw->settings().iniString(engine::Settings::kSuiteIni, "ComDevAcc", "DevoraDLL");
    // Captures the library name by value, so a query does not read the settings.
    env.readStatus = [library](const std::string& address) -> std::optional<int> {
        platform::os::Module devora(library);
        auto discovering =
            devora.symbol<PFN_Devora_PrinterIsDiscovering>("Devora_PrinterIsDiscovering");
        auto status = devora.symbol<PFN_Devora_GetDeviceStatus>("Devora_GetDeviceStatus");
        // No value means the status is unknown during a search, which differs from the 0 returned
        // below for a device that gives no status.
        if (discovering && discovering()) {
            return std::nullopt;
        }
        int32_t ready = 0;
        if (!status || !status(address.c_str(), &ready, 0, 0, 0)) {
            platform::os::logMessage(platform::os::LogLevel::Debug, "setup",
                                     "no status from " + address);
            return 0;
        }
        return ready != 0 ? 1 : 0;
    };
    // A report may still wait in the user-interface queue when the engine goes; the weak pointer
    // then fails to lock and the report is dropped.
    std::weak_ptr<SetupEngine*> self = m_self;
    env.post = [self, generation](std::vector<StatusReport> reports) {
        platform::ui::services().runOnUiThread(
            [self, generation, reports = std::move(reports)] {
                if (auto engine = self.lock()) {
                    (*engine)->applyStatusReports(generation, reports);
                }
            },
            false);
    };
    return env;
}

void SetupEngine::startStatusThread() {
    stopStatusThread();
    std::vector<PollTarget> targets;
    for (const DiscoveredPrinter& printer : m_printers.printers()) {
        // The poller gets copies of the address and handle, so later list changes do not reach it
        // until this method runs again.
        targets.push_back({printer.address, printer.share.handle});
    }
    // Each start takes a new number; reports posted under generation 3 are ignored once generation
    // 4 has begun.
    m_poller = std::make_unique<StatusPoller>(pollerEnvironment(++m_pollGeneration));
    m_poller->start(std::move(targets));
}

void SetupEngine::stopStatusThread() {
    if (m_poller) {
        m_poller->stop();
        m_poller.reset();
    }
}

void SetupEngine::applyStatusReports(unsigned generation,
                                     const std::vector<StatusReport>& reports) {
    // The number alone is not enough: stopStatusThread() leaves it unchanged, so reports queued
    // before a stop still match and are dropped by the second test.
    if (generation != m_pollGeneration || !m_poller) {
        return;
    }
    bool changed = false;
    for (const StatusReport& report : reports) {
        // setStatus() stands on the left of the || so that it runs for every report, even after an
        // earlier one has changed something.
        changed = m_printers.setStatus(report.address, report.status) || changed;
    }
    if (changed) {
        m_fw->deliverNow([&](Replies* local) {
            m_fw->mainWindow().postListRefresh(local);
            m_fw->menuBar().postMenuState(local);
            return true;
        });
    }
}

} // namespace setup
