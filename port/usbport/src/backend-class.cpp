// The printer-class back end: the device is found among the present printer-class devices by
// its port name, opened for reading and writing, and its descriptors are read from the USB
// device it belongs to.
#include <cstring>

#include "backend.h"

namespace usbport {
namespace {

constexpr size_t kDeviceDescriptorLength = 18;
constexpr size_t kConfigHeaderLength = 9;

// Finds the port among the present devices and opens it; fills device, path and driver key.
bool findAndOpen(UsbHandle& h) {
    for (const ClassDevice& d : deviceSystem().classDevices()) {
        if (d.portName != h.portName)
            continue;
        uint32_t error = 0;
        auto channel = deviceSystem().open(d.devicePath, Access::ReadWrite, &error);
        if (!channel)
            continue;
        h.device = std::move(channel);
        h.deviceName = d.devicePath;
        h.driverKey = d.driverKey;
        return true;
    }
    return false;
}

} // namespace

uint32_t openClass(const char* printer, const std::string& port, std::shared_ptr<UsbHandle>& out) {
    auto h = std::make_shared<UsbHandle>();
    h->kind = kKindClass;
    h->portName = port;
    if (!findAndOpen(*h))
        return kErrorOpenFailed;
    h->settings = readSettings(printer, kKindClass, h->windowsXp);
    uint8_t status = 0;
    if (readPortStatus(*h, h->settings.statusCheckTimeout, &status) == 0)
        h->status = status;
    out = std::move(h);
    return 0;
}

bool reopenClass(UsbHandle& h) {
    if (h.device)
        h.device->cancel();
    h.device.reset();
    h.deviceName.clear();
    h.driverKey.clear();
    return findAndOpen(h);
}

uint32_t classDescriptor(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* length, DWORD selector) {
    *length = 0;
    auto raw = h.driverKey.empty() ? std::nullopt : deviceSystem().descriptors(h.driverKey);
    if (!raw)
        return kErrorInvalidParameter; // the device is not found
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw->data());
    if (selector == 0) {
        if (size < kDeviceDescriptorLength) {
            *length = kDeviceDescriptorLength;
            return kErrorInsufficientBuffer;
        }
        if (raw->size() < kDeviceDescriptorLength)
            return kErrorGenFailure;
        std::memcpy(buffer, bytes, kDeviceDescriptorLength);
        *length = kDeviceDescriptorLength;
        return 0;
    }
    // Configuration descriptor 0 follows the device descriptor. Its header must be there and
    // its total length must have arrived whole.
    if (raw->size() < kDeviceDescriptorLength + kConfigHeaderLength)
        return kErrorGenFailure;
    const uint8_t* config = bytes + kDeviceDescriptorLength;
    size_t arrived = raw->size() - kDeviceDescriptorLength;
    size_t total = size_t(config[3]) << 8 | config[2];
    if (total < kConfigHeaderLength || total > arrived)
        return kErrorGenFailure;
    return copyConfiguration(config, total, buffer, size, length) ? 0 : kErrorInsufficientBuffer;
}

} // namespace usbport
