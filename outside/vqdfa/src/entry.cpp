// VQDFA: the legacy standard (spooler) kind library, on CUPS. A port is bound to a printer queue
// (the printer named at the open, else the first queue printing to the port) and every write or
// transfer goes to the queue's device as one raw job, so that it reaches the device at once. The
// spooler gives nothing back: a read answers no data.
#include <strings.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dvlink/kind-libraries.h"
#include "dvlink/kind-record.h"
#include "platform/devnode/handle-table.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/spooler/spooler.h"
#include "portsupport/global-memory.h"

namespace {

using namespace platform;
namespace gmem = portsupport::gmem;

constexpr LONG kErrorWriteFault = 29;
constexpr BYTE kStatusReady = 0xD8;  // not busy, acknowledged, selected, no error
constexpr BYTE kStatusPaused = 0xC8; // the same, not selected
constexpr const char* kJobTitle = "Veririd port data";

struct Queue {
    std::string name;
    std::mutex lock;
    DWORD transferred = 0; // bytes of the last transfer
};

platform::devnode::HandleTable<Queue>& queues() {
    static auto* table = new platform::devnode::HandleTable<Queue>;
    return *table;
}

using dvlink::record::slot;

LONG lastErrorOr(LONG fallback) {
    const uint32_t e = os::lastError();
    return e ? static_cast<LONG>(e) : fallback;
}

// The queue the port is opened for: the printer named, else a queue printing to the port.
std::optional<std::string> queueFor(const char* printer, const char* port) {
    if (printer && *printer)
        if (auto q = spooler::findPrinterQueue(printer))
            return q->name;
    if (port && *port)
        if (auto all = spooler::printerQueues())
            for (const auto& q : *all)
                if (strcasecmp(q.portName.c_str(), port) == 0)
                    return q.name;
    os::setLastError(spooler::kErrorInvalidPrinterName);
    return std::nullopt;
}

// Sends bytes as one raw job of the queue.
LONG sendJob(const Queue& queue, const void* data, std::size_t length) {
    auto job = spooler::RawJob::start(queue.name, kJobTitle);
    if (!job)
        return lastErrorOr(kErrorWriteFault);
    if (!job->write(data, length) || !job->finish())
        return lastErrorOr(kErrorWriteFault);
    return 0;
}

LONG onQueue(DWORD operation, Queue& q, UINT_PTR* r) {
    switch (operation) {
    case LEGACY_KIND_WRITE: {
        DWORD* written = slot<DWORD*>(r, 2);
        *written = 0;
        const DWORD length = slot<DWORD>(r, 1);
        if (length == 0)
            return 0;
        if (LONG e = sendJob(q, slot<const void*>(r, 0), length))
            return e;
        *written = length;
        return 0;
    }
    case LEGACY_KIND_READ:
        *slot<DWORD*>(r, 2) = 0;
        return 0;
    case LEGACY_KIND_TRANSFER: {
        std::optional<gmem::Locked<unsigned char>> locked;
        const unsigned char* bytes = dvlink::record::transferBytes(r[0], r[1], r[2], locked);
        if (!bytes)
            return os::kErrorInvalidParameter;
        std::lock_guard guard(q.lock);
        q.transferred = 0;
        if (LONG e = sendJob(q, bytes, r[2]))
            return e;
        q.transferred = static_cast<DWORD>(r[2]);
        return 0;
    }
    case LEGACY_KIND_CHECK: {
        std::lock_guard guard(q.lock);
        *slot<DWORD*>(r, 0) = 1;
        *slot<DWORD*>(r, 1) = q.transferred;
        return 0;
    }
    case LEGACY_KIND_DEVICE_ID:
        return os::kErrorNotSupported; // a queue has no device identifier to give
    case LEGACY_KIND_STATUS: {
        auto queue = spooler::findPrinterQueue(q.name);
        if (!queue)
            return lastErrorOr(spooler::kErrorInvalidPrinterName);
        *slot<BYTE*>(r, 0) =
            (queue->status & spooler::kStatusPaused) ? kStatusPaused : kStatusReady;
        return 0;
    }
    default:
        return os::kErrorNotSupported;
    }
}

} // namespace

SUITE_API LONG DEFPR_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record) {
    return platform::os::guarded<LONG>(
        platform::os::kResultOnly, os::kErrorNotEnoughMemory, [&]() -> LONG {
            if (operation == LEGACY_KIND_OPEN) {
                auto* out = reinterpret_cast<UINT_PTR*>(handle);
                if (!out || !record)
                    return os::kErrorInvalidParameter;
                auto name = queueFor(slot<const char*>(record, 0), slot<const char*>(record, 1));
                if (!name)
                    return lastErrorOr(spooler::kErrorInvalidPrinterName);
                auto queue = std::make_shared<Queue>();
                queue->name = *name;
                *out = reinterpret_cast<UINT_PTR>(queues().add(std::move(queue)));
                return 0;
            }
            HANDLE key = reinterpret_cast<HANDLE>(handle);
            if (operation == LEGACY_KIND_CLOSE)
                return queues().remove(key) ? 0 : LONG{os::kErrorInvalidHandle};
            auto queue = queues().find(key);
            if (!queue)
                return os::kErrorInvalidHandle;
            if (operation == LEGACY_KIND_RESET)
                return 0; // nothing stands between the queue and its device to reset
            if (!record)
                return os::kErrorInvalidParameter;
            return onQueue(operation, *queue, record);
        });
}
