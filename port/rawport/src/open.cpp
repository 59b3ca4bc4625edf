// Open and close of a TCP 9100 device: the address, the direct-IP library and its connect.
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/spooler/spooler.h"
#include "portsupport/global-memory.h"
#include "rawport/rawport.h"
#include "session.h"

namespace rawport {
namespace {

using namespace platform::os;
namespace gmem = portsupport::gmem;

// Names must be shorter than this, which leaves a byte for the terminating zero.
constexpr std::size_t kTextRoom = PORTSUPPORT_PATH_SIZE;

// The device's address: the printer's, when a printer is named; else the port name when it is an
// address or "IP_<address>". The connection goes to the TCP port the port name carries
// ("IP_a.b.c.d:9101", as a queue on socket://a.b.c.d:9101 has it), else to 9100. 87 when there
// is no address.
DWORD findAddress(Session& s, const char* printer, const char* port) {
    auto& b = supportBinding();
    // A named printer decides alone: when its lookup fails the result is 87 and the port argument
    // is not tried. Both branches write to the session only after their checks have passed.
    if (printer && *printer) {
        if (std::strlen(printer) >= kTextRoom)
            return kErrorInvalidParameter;
        auto info5 = b.get<PFN_GetPrinterInfo>("GetPrinterInfo5");
        auto lookup = b.get<PFN_GetIPAddressFromPrinterName>("GetIPAddressFromPrinterName");
        HANDLE block = info5(printer);
        if (!block)
            return kErrorInvalidParameter;
        const auto* info = static_cast<const PORT_PRINTER_INFO_5*>(block);
        // info points into the block, so the port name is copied before the block is freed.
        const std::string printerPort = info->portName ? info->portName : "";
        gmem::globalFree(block);
        char address[PORTSUPPORT_PATH_SIZE] = {};
        if (!lookup(printer, address) || printerPort.size() >= kTextRoom)
            return kErrorInvalidParameter;
        s.printer = printer;
        s.port = printerPort;
        s.host = address;
        const auto named = platform::spooler::networkEndpointOfPort(printerPort);
        // The TCP port in the port name counts only when that name and the lookup agree on the
        // host. With port "IP_a.b.c.d:9101" and host a.b.c.d the address becomes "a.b.c.d:9101";
        // with another host it is the bare host.
        s.address = named && named->address == s.host ? named->connectionAddress() : s.host;
        return 0;
    }
    if (!port || !*port || std::strlen(port) >= kTextRoom)
        return kErrorInvalidParameter;
    const auto endpoint = platform::spooler::networkEndpointOfPort(port);
    auto check = b.get<PFN_CheckIPAddress>("CheckIPAddress");
    if (!endpoint || !check(endpoint->address.c_str()))
        return kErrorInvalidParameter;
    s.port = port;
    s.host = endpoint->address;
    s.address = endpoint->connectionAddress();
    return 0;
}

// Loads the direct-IP library for the session and takes its eight entry points.
DWORD bindZorvik(Session& s) {
    auto& b = supportBinding();
    auto select = b.get<PFN_GetSelectInformation>("GetSelectInformation");
    auto exists = b.get<PFN_ExistCheckApplicationModule>("ExistCheckApplicationModule");
    char name[PORTSUPPORT_PATH_SIZE] = {};
    if (!select(SELECT_INFO_PT9100_DLL, name, sizeof name))
        std::strcpy(name, "ZORVIK.DLL");
    char path[PORTSUPPORT_PATH_SIZE] = {};
    // A last error of 0 is replaced by a fixed code here and below, because P9100_OpenDevice takes
    // 0 for success and would go on to connect without bound entry points.
    if (!exists(name, path))
        return lastError() ? lastError() : static_cast<DWORD>(kErrorFileNotFound);
    Module module(name);
    if (!module) {
        logMessage(LogLevel::Warning, "rawport",
                   "direct-IP library does not load: " + moduleLoadError());
        return lastError() ? lastError() : static_cast<DWORD>(kErrorModNotFound);
    }
    ZorvikApi api{};
    api.open = module.symbol<decltype(api.open)>("Qor9100_Open");
    api.close = module.symbol<decltype(api.close)>("Qor9100_Close");
    api.write = module.symbol<decltype(api.write)>("Qor9100_Write");
    api.writeFile = module.symbol<decltype(api.writeFile)>("Qor9100_WriteFile");
    api.read = module.symbol<decltype(api.read)>("Qor9100_Read");
    api.readFile = module.symbol<decltype(api.readFile)>("Qor9100_ReadFile");
    api.progress = module.symbol<decltype(api.progress)>("Qor9100_Progress");
    api.cancel = module.symbol<decltype(api.cancel)>("Qor9100_Cancel");
    // One missing name refuses the library. Module and pointers are still local here, so the
    // session receives neither.
    if (!api.open || !api.close || !api.write || !api.writeFile || !api.read || !api.readFile ||
        !api.progress || !api.cancel)
        return kErrorInvalidDll;
    s.zorvik = std::move(module);
    s.api = api;
    return 0;
}

// Opens the library's connection and waits for its connect report. A connect that fails or is
// not reported in time is closed again, so the library keeps no connection for the address.
DWORD connect(Session& s) {
    // Armed before the open, because the report can arrive before open returns. onReport discards
    // a report for an inactive record, and the loop below would then run its full 60000 ms.
    s.waiting.arm(WaitType::Connect);
    const int8_t opened =
        static_cast<int8_t>(s.api.open(s.address.c_str(), onReport, userDataOf(s.waiting)));
    if (opened != 0) {
        s.waiting.disarm();
        logMessage(LogLevel::Warning, "rawport",
                   "connection to " + s.address + " refused: " + std::to_string(opened));
        return kErrorOpenFailed;
    }
    const uint64_t start = steadyMs();
    while (!s.waiting.isDone() && steadyMs() - start < kConnectWaitMs)
        sleepMs(1);
    int32_t status = 0;
    bool done = false;
    {
        // The outcome is read and the record made inactive under one lock, so a later report is
        // discarded and cannot change it. A report that arrives just as the time runs out still
        // counts, as done is read afresh here.
        std::lock_guard lock(s.waiting.mutex);
        done = s.waiting.done;
        status = s.waiting.finalStatus;
        s.waiting.active = false;
    }
    if (done && status == kQorConnected) {
        s.connected = true;
        return 0;
    }
    logMessage(LogLevel::Warning, "rawport",
               "no connection to " + s.address + " (" +
                   (done ? "status " + std::to_string(status) : std::string("time-out")) + ")");
    s.api.close(s.address.c_str());
    return kErrorOpenFailed;
}

} // namespace
} // namespace rawport

using namespace rawport;
namespace gmem = portsupport::gmem;

SUITE_API DWORD P9100_SetDevIniFileName(const char* path) {
    return platform::os::guardedCode([&]() -> DWORD { return supportBinding().setPath(path); });
}

// Returns 0 only with the connection up, and writes *handle only then. The order matters: connect
// needs the address from findAddress and calls through the entry points that bindZorvik stores.
SUITE_API DWORD P9100_OpenDevice(HANDLE* handle, const char* printer, const char* port) {
    using namespace platform::os;
    return platform::os::guardedCode([&]() -> DWORD {
        if (!supportBinding().ensureBound())
            return kErrorDllNotFound;
        if (!handle)
            return kErrorInvalidParameter;
        auto session = std::make_shared<Session>();
        if (DWORD error = findAddress(*session, printer, port))
            return error;
        // The block holds only a pointer to a heap-allocated SessionPtr. It is allocated before
        // the connect, so a failed allocation leaves no connection to undo.
        HANDLE block = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, sizeof(SessionPtr*));
        if (!block)
            return lastError();
        DWORD result = bindZorvik(*session);
        if (result == 0)
            result = connect(*session);
        if (result != 0) {
            gmem::globalFree(block);
            return result;
        }
        // The network record is taken only after the connect, so the failure path above has just
        // the block to free.
        session->network = supportBinding().get<PFN_InitialNetwork>("InitialNetwork")();
        {
            gmem::Locked<SessionPtr*> slot(block);
            *slot.get() = new SessionPtr(std::move(session));
        }
        *handle = block;
        return 0;
    });
}

// Takes the session out of its block and frees the block first, so the handle is given up even
// when a later step returns an error. Then it ends the transfer, cancels an unfinished wait and
// closes the connection. The caller can be held for about 30000 ms by the transfer alone.
SUITE_API DWORD P9100_CloseDevice(HANDLE handle) {
    using namespace platform::os;
    return platform::os::guardedCode([&]() -> DWORD {
        if (gmem::globalFlags(handle) & gmem::kInvalidHandle)
            return kErrorInvalidHandle;
        SessionPtr* owner = nullptr;
        {
            gmem::Locked<SessionPtr*> slot(handle);
            if (!slot)
                return lastError();
            owner = *slot.get();
        }
        gmem::globalFree(handle);
        if (!owner)
            return kErrorInvalidHandle;
        // Deletes the SessionPtr on every return below. That gives up only the handle's reference:
        // a copy obtained through sessionOf keeps the session alive.
        std::unique_ptr<SessionPtr> holder(owner);
        Session& s = **owner;
        // Done before the connected test, so the network record is also released when the close
        // returns 87.
        supportBinding().get<PFN_NetworkCleanup>("NetworkCleanup")(s.network);
        s.network = nullptr;
        if (!s.connected)
            return kErrorInvalidParameter;
        // A running transfer is cancelled, and its thread given time to end. A thread that has
        // started but not yet begun sending counts as running: it still reads the record and
        // holds the transfer memory locked.
        constexpr uint32_t kRunning = kTransferStarted | kTransferSending;
        bool sending = false;
        {
            std::lock_guard lock(s.transferMutex);
            if (s.transfer && (s.transfer->flags & kRunning)) {
                s.transfer->flags |= kTransferCancel;
                sending = true;
            }
        }
        const uint64_t start = steadyMs();
        // The sleep is outside the lock, so the transfer thread can take transferMutex in between.
        // One look per 100 ms makes about 300 looks within kCloseWaitMs.
        while (sending && steadyMs() - start < kCloseWaitMs) {
            sleepMs(100);
            std::lock_guard lock(s.transferMutex);
            sending = s.transfer && (s.transfer->flags & kRunning);
        }
        if (sending)
            logMessage(LogLevel::Warning, "rawport", "transfer thread still running at close");
        {
            std::lock_guard lock(s.transferMutex);
            // After a time-out the record stays, since the thread may still be using it.
            if (!sending)
                s.transfer.reset();
        }
        bool waiting = false;
        {
            std::lock_guard lock(s.waiting.mutex);
            // Armed but not done means a report is still awaited; only then is the library told to
            // cancel before the close.
            waiting = s.waiting.active && !s.waiting.done;
        }
        if (waiting)
            s.api.cancel(s.address.c_str());
        s.api.close(s.address.c_str());
        s.connected = false;
        return 0;
    });
}
