// Opening and closing a spooler port: the port name is mapped to its printer device node, which
// is opened exclusively and only when it is a character device; a port without one is a queue
// of the spooler, reached through raw jobs.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/devnode/devnode.h"
#include "platform/devnode/handle-table.h"
#include "platform/os/log.h"
#include "std-device.h"
#include "support.h"

namespace spoolport {
namespace {

using platform::devnode::NodeKind;

platform::devnode::HandleTable<StdDevice>& handles() {
    static auto* table = new platform::devnode::HandleTable<StdDevice>;
    return *table;
}

// The number behind a name prefix ("LPT2" -> 2), when the rest is 1 to 9 digits and not 0.
std::optional<unsigned> numberAfter(const std::string& name, std::string_view prefix) {
    if (name.size() <= prefix.size())
        return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != prefix[i])
            return std::nullopt;
    auto n = platform::devnode::parseNodeNumber(std::string_view(name).substr(prefix.size()));
    if (!n || *n == 0)
        return std::nullopt;
    return n;
}

} // namespace

std::mutex& transferLock() {
    static std::mutex lock;
    return lock;
}

StdDevice::~StdDevice() {
    if (fd >= 0)
        ::close(fd);
}

HANDLE registerDevice(std::shared_ptr<StdDevice> device) {
    return handles().add(std::move(device));
}
std::shared_ptr<StdDevice> findDevice(HANDLE handle) {
    return handles().find(handle);
}
std::shared_ptr<StdDevice> unregisterDevice(HANDLE handle) {
    return handles().remove(handle);
}

std::optional<std::string> nodeForPort(const std::string& port) {
    std::string name = port;
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    if (auto n = numberAfter(name, "LPT"))
        return platform::devnode::nodePath(NodeKind::LinePrinter, *n - 1);
    if (auto n = numberAfter(name, "USB"))
        return platform::devnode::nodePath(NodeKind::UsbPrinter, *n - 1);
    auto kind = platform::devnode::nodeKindOf(name);
    if (kind == NodeKind::LinePrinter || kind == NodeKind::UsbPrinter)
        return name;
    return std::nullopt;
}

std::optional<std::string> queueForPort(const char* printer, const std::string& port) {
    using namespace platform::spooler;
    if (printer && *printer) {
        if (auto q = findPrinterQueue(printer))
            return q->name;
    }
    const std::string key = canonicalPortKey(port);
    if (auto queues = printerQueues())
        for (const auto& q : *queues)
            if (!key.empty() && canonicalPortKey(q.portName) == key)
                return q.name;
    return std::nullopt;
}

uint32_t openDevice(HANDLE* out, const char* printer, const char* port) {
    if (!out)
        return kErrorInvalidParameter;
    if (bindSupport() != 0)
        return kErrorDllNotFound;
    if (!port)
        return kErrorInvalidParameter;

    auto device = std::make_shared<StdDevice>();
    device->portName = port;

    // Only a printer device node is ever opened; a port without one is reached through its queue
    // of the spooler. A file port or any other name fails.
    if (auto node = nodeForPort(device->portName)) {
        uint32_t error = 0;
        device->fd = platform::devnode::openPrinterNode(*node, O_RDWR | O_NONBLOCK, &error);
        if (device->fd < 0) {
            platform::os::logMessage(platform::os::LogLevel::Warning, "spoolport",
                                     "cannot open " + *node + ": error " + std::to_string(error));
            return error;
        }
        // Without sharing: a second opener of the node, in any process, is refused.
        if (::flock(device->fd, LOCK_EX | LOCK_NB) != 0)
            return kErrorSharingViolation;
    } else if (auto queue = queueForPort(printer, device->portName)) {
        device->queue = *queue;
        platform::os::logMessage(platform::os::LogLevel::Info, "spoolport",
                                 "port " + device->portName + " has no local device: written to " +
                                     "queue " + device->queue + " as raw jobs, never read");
    } else {
        platform::os::logMessage(platform::os::LogLevel::Warning, "spoolport",
                                 "port " + device->portName + " names no printer device or queue");
        return kErrorFileNotFound;
    }

    if (printer && *printer) {
        if (auto t = printerTimeouts(printer)) {
            device->deviceNotSelectedMs = t->deviceNotSelectedMs;
            device->transmissionRetryMs = t->transmissionRetryMs;
        }
    }
    support()->DeviceTypeCheck(printer, port, &device->portType, &device->portSubtype);

    *out = registerDevice(std::move(device));
    return 0;
}

uint32_t closeDevice(StdDevice& device) {
    std::unique_ptr<Transfer> transfer;
    {
        std::lock_guard<std::mutex> g(transferLock());
        transfer = std::move(device.transfer);
        if (transfer)
            transfer->flags |= kTransferCancel;
    }
    if (transfer && transfer->worker.joinable())
        transfer->worker.join();
    if (device.fd >= 0) {
        // What the last write handed the driver reaches the printer before the node is closed.
        platform::devnode::drainPrinterNode(device.fd, platform::devnode::kDrainLimitMs);
        ::close(device.fd);
        device.fd = -1;
    }
    return finishJob(device);
}

} // namespace spoolport
