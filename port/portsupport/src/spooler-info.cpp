// Printer and driver information of the spooler in fixed global memory blocks (the handle is the
// record's address): the record first, the texts it points to behind it in the same block.
#include <cstring>
#include <vector>

#include "internal.h"
#include "platform/spooler/spooler.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"

namespace {

using namespace platform;
namespace gmem = portsupport::gmem;

// The transmission and device-not-selected time-outs a queue has by default.
constexpr DWORD kDeviceNotSelectedTimeoutMs = 15000;
constexpr DWORD kTransmissionRetryTimeoutMs = 45000;

// Builds a block of Record followed by texts; fill() receives the locked record and a function
// that stores a text in the block and returns its address there.
template <typename Record, typename Fill>
HANDLE buildBlock(const std::vector<std::string>& texts, Fill fill) {
    // The block holds the record and each text with its NUL: for "ab" and "c" that is
    // sizeof(Record) + 3 + 2 bytes. The record comes first, so the texts behind it need no
    // alignment.
    std::size_t bytes = sizeof(Record);
    for (const auto& t : texts)
        bytes += t.size() + 1;
    // The memory starts out zeroed, so a record field that fill() leaves alone reads as 0 or null.
    HANDLE block = gmem::globalAlloc(gmem::kZeroInit, bytes);
    if (!block)
        return nullptr;
    gmem::Locked<char> base(block);
    char* next = base.get() + sizeof(Record);
    std::size_t index = 0;
    // Each call hands out the next entry of texts, so fill() must ask for them in list order and
    // at most texts.size() times; index is not checked. The state is captured by reference, so
    // copies of this function advance the same position.
    auto text = [&](void) -> char* {
        const std::string& t = texts[index++];
        char* at = next;
        std::memcpy(at, t.c_str(), t.size() + 1);
        next += t.size() + 1;
        return at;
    };
    fill(*reinterpret_cast<Record*>(base.get()), text);
    // The caller owns the block. The record's pointers lead into it, so releasing it ends the
    // texts too.
    return block;
}

// A null or empty name is refused here with its own error; for other names the result is the
// spooler lookup's.
std::optional<spooler::PrinterQueue> queueOf(const char* printer) {
    if (!printer || !*printer) {
        os::setLastError(os::kErrorInvalidPrinterName);
        return std::nullopt;
    }
    return spooler::findPrinterQueue(printer);
}

// Levels 1 and 2 are tested for and every other value builds the level 3 record, so callers must
// pass 1, 2 or 3.
HANDLE driverBlock(const char* printer, int level) {
    if (!printer || !*printer) {
        os::setLastError(os::kErrorInvalidPrinterName);
        return nullptr;
    }
    auto d = spooler::driverInfo(printer);
    if (!d)
        return nullptr;
    if (level == 1)
        return buildBlock<PORT_DRIVER_INFO_1>({d->name},
                                              [&](auto& r, auto text) { r.name = text(); });
    // Levels 2 and 3 share their first fields.
    auto common = [&](auto& r, auto& text) {
        r.version = d->version;
        r.name = text();
        r.environment = text();
        r.driverPath = text();
        r.dataFile = text();
        r.configFile = text();
    };
    if (level == 2)
        return buildBlock<PORT_DRIVER_INFO_2>(
            {d->name, d->environment, d->driverPath, d->dataFile, d->configFile},
            [&](auto& r, auto text) { common(r, text); });
    // The seventh text is the empty one for dependentFiles. Without it monitorName and
    // defaultDataType would each receive the wrong entry and the last text() call would run past
    // the list.
    return buildBlock<PORT_DRIVER_INFO_3>({d->name, d->environment, d->driverPath, d->dataFile,
                                           d->configFile, d->helpFile, std::string(),
                                           d->monitorName, d->defaultDataType},
                                          [&](auto& r, auto text) {
                                              common(r, text);
                                              r.helpFile = text();
                                              r.dependentFiles = text();
                                              r.monitorName = text();
                                              r.defaultDataType = text();
                                          });
}

} // namespace

using namespace portsupport::detail;

SUITE_API HANDLE GetPrinterInfo1(const char* printer) {
    return guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        auto q = queueOf(printer);
        if (!q)
            return nullptr;
        // The description joins name, driver and location with commas: "Lab", "X100" and "Room 2"
        // give "Lab,X100,Room 2". An empty location leaves the comma at the end, and commas inside
        // the parts are not marked.
        return buildBlock<PORT_PRINTER_INFO_1>(
            {q->name + "," + q->driverName + "," + q->location, q->name, q->comment},
            [&](auto& r, auto text) {
                r.flags = 0;
                r.description = text();
                r.name = text();
                r.comment = text();
            });
    });
}

SUITE_API HANDLE GetPrinterInfo2(const char* printer) {
    return guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        auto q = queueOf(printer);
        if (!q)
            return nullptr;
        // The first text is empty, so serverName points to an empty string and is not null.
        return buildBlock<PORT_PRINTER_INFO_2>({std::string(), q->name, q->shareName, q->portName,
                                                q->driverName, q->comment, q->location},
                                               [&](auto& r, auto text) {
                                                   r.serverName = text();
                                                   r.printerName = text();
                                                   r.shareName = text();
                                                   r.portName = text();
                                                   r.driverName = text();
                                                   r.comment = text();
                                                   r.location = text();
                                                   // The numbers are copied from the queue as it was
                                                   // found, so status and jobs in the block do not
                                                   // follow later changes.
                                                   r.attributes = q->attributes;
                                                   r.status = q->status;
                                                   r.jobs = q->jobs;
                                               });
    });
}

SUITE_API HANDLE GetPrinterInfo5(const char* printer) {
    return guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        auto q = queueOf(printer);
        if (!q)
            return nullptr;
        return buildBlock<PORT_PRINTER_INFO_5>({q->name, q->portName}, [&](auto& r, auto text) {
            r.printerName = text();
            r.portName = text();
            r.attributes = q->attributes;
            // The time-outs are the fixed 15 and 45 seconds from above; nothing is read from the
            // queue for them.
            r.deviceNotSelectedTimeout = kDeviceNotSelectedTimeoutMs;
            r.transmissionRetryTimeout = kTransmissionRetryTimeoutMs;
        });
    });
}

// The three driver calls differ only in the level, which decides the record type at the start of
// the block; the caller must read it as the type matching the function.
SUITE_API HANDLE GetDriverInfo1(const char* printer) {
    return guarded<HANDLE>(nullptr, [&] { return driverBlock(printer, 1); });
}

SUITE_API HANDLE GetDriverInfo2(const char* printer) {
    return guarded<HANDLE>(nullptr, [&] { return driverBlock(printer, 2); });
}

SUITE_API HANDLE GetDriverInfo3(const char* printer) {
    return guarded<HANDLE>(nullptr, [&] { return driverBlock(printer, 3); });
}
