// The local transport: legacy dispatcher calls, the shared-information binding, status reports
// and the start of the language monitor.
#include "platform/os/log.h"
#include "velmora/device/port-access.h"
#include "velmora/model/ini.h"

namespace velmora::device {

using model::ProgramError;

namespace {

// DeviceIO_IF codes.
constexpr uint32_t kOpenDevice = 1;
constexpr uint32_t kCloseDevice = 2;
constexpr uint32_t kWriteData = 8;
constexpr uint32_t kReadData = 9;
// Stands where the other codes pass the handle, since an open call has none yet.
constexpr uintptr_t kOpenModeAutomatic = 1;
constexpr size_t kHandleBlockSize = 1056;

// Status kinds of the maker's own replies, preferred when a reply holds several.
bool isMakerKind(DWORD kind) {
    return kind == STATUS_KIND_INFO_QORSTATUS || kind == STATUS_KIND_USTATUS_QORDEVICE;
}

} // namespace

LocalPortAccess::LocalPortAccess(const model::ProgramContext& context,
                                 DeviceEnvironment& environment)
    : m_context(context), m_environment(environment), m_memshare(environment) {}

// The port is closed before the shared block is let go, because close() clears the program's mark
// through that block. A handle of -1 means that nothing is open.
LocalPortAccess::~LocalPortAccess() {
    if (m_handle != static_cast<uintptr_t>(-1)) {
        close();
    }
    m_memshare.close();
}

// Must run before open. Throws when the dispatcher is needed and missing, or when driver support
// is missing; a missing shared block is tolerated. With the raw flag no dispatcher is loaded.
void LocalPortAccess::setup(const std::string& printer, const std::string& target, PortFlags flags,
                            const std::string& portName) {
    const model::BuildProfile& build = m_context.build();
    if (!(flags & model::kPortFlagRaw9100)) {
        m_dispatcher =
            m_environment.loadDispatcher ? m_environment.loadDispatcher(build.dispatcher) : nullptr;
        if (!m_dispatcher) {
            throw ProgramError::withText("AccDLL not found");
        }
    }
    // Loaded for raw ports too, because reportStatus reads replies through it whatever the
    // transport.
    m_support = m_environment.loadDriverSupport
                    ? m_environment.loadDriverSupport(build.driverSupport)
                    : nullptr;
    if (!m_support) {
        throw ProgramError::withText("NetComDLL not found");
    }
    m_handleBlock.assign(kHandleBlockSize, 0);
    m_handle = static_cast<uintptr_t>(-1);

    const bool local = (flags & model::kPortFlagLocal) != 0;
    const std::string& bindPort = local ? target : portName;
    // A local port gets a second try at binding, after the language monitor has been given a
    // chance to start. Other ports get one try, and their failure is not logged.
    if (!m_memshare.open(build.sharedInfo, bindPort, printer) && local) {
        // Without a start entry in the model file no job is sent, yet the second try below still
        // takes place.
        if (!model::ModelFile(m_context).getLmStart().empty()) {
            kickLanguageMonitor(printer);
        }
        if (!m_memshare.open(build.sharedInfo, bindPort, printer)) {
            platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                                     "no shared information for " + bindPort +
                                         ": the port is used without the language monitor");
        }
    }
    m_busy = false;
}

// Gives way to a running language monitor. That test comes first, so the program's mark is not set
// on a port it will not use.
int32_t LocalPortAccess::open(const std::string& driverName, const std::string& target) {
    (void)driverName;
    if (m_memshare.isLmRunning()) {
        // Makes transfer refuse with the same code until close() or setup() resets it.
        m_busy = true;
        return kLocalBusy;
    }
    if (!m_dispatcher) {
        return kLocalNoDispatcher;
    }
    // Set before the device is opened and taken back below when the opening fails.
    m_memshare.setAppRunning();
    m_handle = static_cast<uintptr_t>(-1);
    // The target fills the first two slots. The third holds the address of m_handle, through which
    // the dispatcher can hand back the handle; the other five are zero.
    uintptr_t slots[8] = {reinterpret_cast<uintptr_t>(target.c_str()),
                          reinterpret_cast<uintptr_t>(target.c_str()),
                          reinterpret_cast<uintptr_t>(&m_handle)};
    const int32_t result = m_dispatcher->DeviceIO_IF(kOpenDevice, kOpenModeAutomatic, slots);
    if (result != 0) {
        // Discards whatever the failed call may have left there, so that the destructor and
        // transfer see no open handle.
        m_handle = static_cast<uintptr_t>(-1);
        m_memshare.clearAppRunning();
    }
    return result;
}

// A call without an open handle returns kLocalNoHandle and leaves the mark alone. The handle and
// the busy state are reset in either case, even when the dispatcher reports an error.
int32_t LocalPortAccess::close() {
    int32_t result = kLocalNoHandle;
    if (m_handle != static_cast<uintptr_t>(-1) && m_dispatcher) {
        uintptr_t slots[8] = {};
        result = m_dispatcher->DeviceIO_IF(kCloseDevice, m_handle, slots);
        m_memshare.clearAppRunning();
    }
    m_handle = static_cast<uintptr_t>(-1);
    m_busy = false;
    return result;
}

// Shared by write and read, which differ only in the code. A refusal returns a local code with
// count at 0 and does not reach the dispatcher.
int32_t LocalPortAccess::transfer(uint32_t code, uintptr_t bytes, DWORD length, DWORD& count,
                                  DWORD timeoutMs) {
    count = 0;
    if (m_busy) {
        return kLocalBusy;
    }
    if (!m_dispatcher) {
        return kLocalNoDispatcher;
    }
    if (m_handle == static_cast<uintptr_t>(-1)) {
        return kLocalNoHandle;
    }
    DWORD moved = 0;
    uintptr_t slots[8] = {bytes, length, reinterpret_cast<uintptr_t>(&moved), timeoutMs};
    const int32_t result = m_dispatcher->DeviceIO_IF(code, m_handle, slots);
    // Set whatever the result, so a failed transfer still reports the bytes that the dispatcher
    // counted.
    count = moved;
    return result;
}

int32_t LocalPortAccess::write(const void* data, DWORD length, DWORD& written, DWORD timeoutMs) {
    return transfer(kWriteData, reinterpret_cast<uintptr_t>(data), length, written, timeoutMs);
}

int32_t LocalPortAccess::read(void* buffer, DWORD size, DWORD& got, DWORD timeoutMs) {
    return transfer(kReadData, reinterpret_cast<uintptr_t>(buffer), size, got, timeoutMs);
}

std::optional<StatusRecord> LocalPortAccess::reportStatus(std::string_view reply) {
    if (!m_support || reply.empty()) {
        return std::nullopt;
    }
    int format = 0, count = 0, pages = 0;
    STATUS_BUFFER* list = nullptr;
    if (!m_support->GetStatusCodeFromReadData(
            &format, reply.data(), static_cast<DWORD>(reply.size()), &list, &count, &pages) ||
        !list) {
        return std::nullopt;
    }
    const STATUS_BUFFER* chosen = nullptr;
    const STATUS_BUFFER* last = nullptr;
    // Does not stop at the first match, so the last entry of a maker kind wins. For the kinds
    // other, maker A, maker B, other the choice is B; without a maker kind it is the last entry.
    // The list is not null here, so one is found.
    for (const STATUS_BUFFER* b = list; b; b = b->next) {
        last = b;
        if (isMakerKind(b->kind)) {
            chosen = b;
        }
    }
    if (!chosen) {
        chosen = last;
    }
    StatusRecord record;
    record.code = chosen->code;
    // Only the first further entry is looked at, and only index 2 makes it a second code;
    // otherwise it is 0. SharedInfoBinding::setStatus applies the same rule.
    record.code2 = chosen->entries && chosen->entries->index == 2 ? chosen->entries->code : 0;
    record.online = chosen->online;
    record.display = chosen->display ? chosen->display : "";
    // Must come before StatusBufferFree, as chosen points into the list.
    m_memshare.setStatus(*chosen, chosen->online);
    m_support->StatusBufferFree(list);
    return record;
}

// Sends an empty job through the printer's queue and waits until it is gone. The caller learns no
// result and simply tries the binding again.
void LocalPortAccess::kickLanguageMonitor(const std::string& printer) {
    SpoolerJobs* spooler = m_environment.spooler.get();
    if (!spooler || printer.empty()) {
        return;
    }
    platform::os::Clock& clock = m_environment.activeClock();
    std::optional<int> job;
    if (!spooler->isOffline(printer)) {
        job = spooler->startEmptyJob(printer);
    }
    // This second is spent even when the queue is paused or the job could not be started.
    clock.sleepMs(1000);
    if (!job) {
        return;
    }
    // Only the job started here is waited for and, when it stays, taken away.
    const uint64_t start = clock.steadyMs();
    // A job whose state is unknown counts as gone. After 10000 ms the job is cancelled once, and
    // the loop below takes over.
    while (spooler->isActive(*job).value_or(false)) {
        if (clock.steadyMs() - start >= 10000) {
            spooler->cancel(*job);
            break;
        }
        clock.sleepMs(1);
    }
    // Starts a fresh limit of 10 seconds, in which the cancel is repeated about every 10 ms. With
    // the first second and the first wait, the function takes roughly 21 seconds at most, apart
    // from the spooler calls. A job that ended by itself skips this loop.
    const uint64_t second = clock.steadyMs();
    while (spooler->isActive(*job).value_or(false) && clock.steadyMs() - second < 10000) {
        spooler->cancel(*job);
        clock.sleepMs(10);
    }
}

} // namespace velmora::device
