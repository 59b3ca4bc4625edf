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
    namespace usblp = platform::devnode::usblp;
    *length = 0;
    if (!device.queue.empty())
        return kErrorNotSupported;
    if (device.portType != kPortUsb) {
        // The line-printer driver keeps no identifier; a pty or other device has none either.
        errno = ENOTTY;
        return lastErrno();
    }
    // The driver returns the identifier as the device sent it, a two-byte big-endian length
    // that counts itself and then the text; the caller gets the text, as the USB kind gives it.
    size_t arrived = 0;
    if (uint32_t error = usblp::readDeviceId(device.fd, buffer, size, &arrived))
        return error;
    *length = static_cast<DWORD>(platform::devnode::unpackDeviceId(buffer, size, arrived));
    return 0;
}

uint32_t resetDevice(StdDevice& device) {
    if (!device.queue.empty())
        return kErrorNotSupported;
    if (device.portType == kPortUsb)
        return platform::devnode::usblp::softReset(device.fd);
    return ::ioctl(device.fd, LPRESET, 0) < 0 ? lastErrno() : 0;
}

} // namespace spoolport
