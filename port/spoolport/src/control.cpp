// Device identifier and reset through the port's driver: the USB printer-class requests on a
// USB port, the line-printer driver's requests on any other.
#include <cerrno>
#include <linux/lp.h>
#include <sys/ioctl.h>

#include <cstring>
#include <vector>

#include "platform/devnode/devnode.h"
#include "std-device.h"

namespace spoolport {
namespace {

uint32_t lastErrno() {
    return platform::devnode::win32FromErrno(errno);
}

} // namespace

uint32_t readDeviceId(StdDevice& device, char* buffer, DWORD size, DWORD* length) {
    *length = 0;
    if (device.portType != kPortUsb) {
        // The line-printer driver keeps no identifier; a pty or other device has none either.
        errno = ENOTTY;
        return lastErrno();
    }
    // The driver returns the identifier as the device sent it: a two-byte big-endian length
    // that counts itself, then the text. The bytes that arrived are what that length says,
    // clamped to the request, so a bogus length never reports bytes that are not there.
    size_t request =
        size < platform::devnode::usblp::kMaxRequest ? size : platform::devnode::usblp::kMaxRequest;
    std::vector<char> raw(request, 0);
    if (::ioctl(device.fd, platform::devnode::usblp::getDeviceId(request), raw.data()) < 0)
        return lastErrno();
    size_t arrived = 0;
    if (request >= 2) {
        arrived = (static_cast<uint8_t>(raw[0]) << 8) | static_cast<uint8_t>(raw[1]);
        if (arrived > request)
            arrived = request;
    }
    std::memcpy(buffer, raw.data(), arrived);
    *length = static_cast<DWORD>(arrived);
    return 0;
}

uint32_t resetDevice(StdDevice& device) {
    int r = device.portType == kPortUsb
                ? ::ioctl(device.fd, platform::devnode::usblp::kSoftReset, 0)
                : ::ioctl(device.fd, LPRESET, 0);
    return r < 0 ? lastErrno() : 0;
}

} // namespace spoolport
