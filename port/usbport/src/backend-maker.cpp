// The maker's driver back end: a control device named after the port and two bulk pipes behind
// it, found from the device's configuration descriptor. No Linux driver offers these devices,
// so on a real machine the control device never opens and the port reports no device (110);
// the logic runs against the device layer all the same.
#include <cstdio>
#include <cstring>

#include "backend.h"
#include "platform/os/lasterror.h"

namespace usbport {
namespace {

constexpr size_t kWorkBuffer = 265;
constexpr size_t kDeviceDescriptorLength = 18;

uint32_t controlRequest(UsbHandle& h, uint32_t request, const void* in, size_t inLength, void* out,
                        size_t outSize, size_t* returned = nullptr) {
    IoResult r = withRecovery(
        h, [](UsbHandle& x) { return x.device.get(); },
        [&](Channel& c) { return c.control(request, in, inLength, out, outSize); });
    if (returned)
        *returned = r.count;
    return r.error;
}

// Names the pipes from the first interface's bulk endpoints; false when no bulk OUT endpoint
// was found (or the configuration could not be read).
bool pipesFromConfiguration(UsbHandle& h) {
    uint8_t config[kWorkBuffer] = {};
    size_t arrived = 0;
    if (controlRequest(h, kMakerConfigDescriptor, nullptr, 0, config, sizeof config, &arrived) != 0)
        return false;
    if (arrived > sizeof config)
        arrived = sizeof config;
    size_t total = arrived >= 4 ? (size_t(config[3]) << 8 | config[2]) : 0;
    if (total > arrived)
        total = arrived; // walk only what arrived
    if (total < 18 || config[4] == 0 || config[9 + 4] == 0)
        return false;
    const unsigned endpoints = config[9 + 4];
    std::string write, read;
    for (unsigned i = 0; i < endpoints; ++i) {
        size_t at = 18 + 7 * size_t(i);
        if (at + 7 > total)
            break;
        uint8_t address = config[at + 2];
        uint8_t attributes = config[at + 3];
        unsigned number = address & 0x0F;
        if ((attributes & 3) != 2 || number == 0)
            continue;
        char name[16];
        std::snprintf(name, sizeof name, "\\PIPE%02u", number - 1);
        std::string& target = (address & 0x80) ? read : write;
        if (target.empty())
            target = h.deviceName + name;
    }
    if (write.empty())
        return false;
    h.writePipeName = write;
    h.readPipeName = read;
    return true;
}

bool openPipes(UsbHandle& h) {
    uint32_t error = 0;
    h.writePipe = deviceSystem().open(h.writePipeName, Access::Write, &error);
    if (!h.readPipeName.empty())
        h.readPipe = deviceSystem().open(h.readPipeName, Access::Read, &error);
    return h.writePipe != nullptr;
}

} // namespace

uint32_t makerSetTimeout(UsbHandle& h, DWORD ms) {
    return controlRequest(h, kMakerSetTimeout, &ms, sizeof ms, nullptr, 0);
}

uint32_t openMaker(const char* printer, const std::string& port, std::shared_ptr<UsbHandle>& out) {
    auto h = std::make_shared<UsbHandle>();
    h->kind = kKindMaker;
    h->portName = port;
    std::string name = port;
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    h->deviceName = "\\\\.\\" + name;
    uint32_t error = 0;
    h->device = deviceSystem().open(h->deviceName, Access::ReadWrite, &error);
    if (!h->device)
        return kErrorOpenFailed;
    h->settings = readSettings(printer, kKindMaker, h->windowsXp);

    if (!pipesFromConfiguration(*h)) {
        const char* first = h->settings.pipeDirection == 0 ? "\\PIPE00" : "\\PIPE01";
        const char* second = h->settings.pipeDirection == 0 ? "\\PIPE01" : "\\PIPE00";
        h->writePipeName = h->deviceName + first;
        h->readPipeName = h->deviceName + second;
    }
    if (!openPipes(*h))
        return kErrorInvalidParameter;
    makerSetTimeout(*h, h->settings.statusCheckTimeout);
    uint8_t status = 0;
    if (readPortStatus(*h, h->settings.statusCheckTimeout, &status) == 0)
        h->status = status;
    out = std::move(h);
    return 0;
}

bool reopenMaker(UsbHandle& h) {
    h.device.reset();
    h.writePipe.reset();
    h.readPipe.reset();
    uint32_t error = 0;
    h.device = deviceSystem().open(h.deviceName, Access::ReadWrite, &error);
    if (h.device && openPipes(h))
        return true;
    h.readPipe.reset();
    h.device.reset();
    return false;
}

uint32_t makerDescriptor(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* length, DWORD timeoutMs,
                         DWORD selector) {
    *length = 0;
    makerSetTimeout(h, timeoutMs ? timeoutMs : h.settings.descriptorReadTimeout);
    size_t returned = 0;
    if (selector == 0) {
        if (size < kDeviceDescriptorLength) {
            *length = kDeviceDescriptorLength;
            return kErrorInsufficientBuffer;
        }
        uint32_t r = controlRequest(h, kMakerDeviceDescriptor, nullptr, 0, buffer, size, &returned);
        if (r != 0)
            return r;
        *length = static_cast<DWORD>(returned < size ? returned : size);
        return 0;
    }
    uint8_t config[kWorkBuffer] = {};
    uint32_t r =
        controlRequest(h, kMakerConfigDescriptor, nullptr, 0, config, sizeof config, &returned);
    if (r != 0)
        return r;
    if (returned > sizeof config)
        returned = sizeof config;
    // A request that succeeded answers 0 even when the buffer was too small; the caller sees
    // the length needed.
    if (!copyConfiguration(config, returned, buffer, size, length))
        platform::os::setLastError(kErrorInsufficientBuffer);
    return 0;
}

} // namespace usbport
