// usblp nodes: the open, the transfers with their time-outs, and the printer-class requests.
#include "usb-device.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/devnode/devnode.h"

namespace vqusb {
namespace {

using platform::devnode::NodeKind;
namespace usblp = platform::devnode::usblp;

// Maps a port name to its printer node, opens that node exclusively and moves bytes over it.
// openDevice yields the descriptor that the transfer and class-request functions take; they keep
// no state of their own between calls. The descriptor is non-blocking, so a stalled printer shows
// up as EAGAIN, which writeAll turns into a timed poll(). Failures come back as Win32-style codes,
// with errno translated where the call failed.
constexpr LONG kErrorSharingViolation = 32;
constexpr LONG kErrorTimeout = 1460;

// Takes errno as it stands, so it must follow the failing call directly, before another call can
// overwrite it.
LONG errnoCode() {
    return static_cast<LONG>(platform::devnode::win32FromErrno(errno));
}

// Milliseconds left of a time-out started at start (-1: no limit).
int remainingMs(std::chrono::steady_clock::time_point start, uint32_t timeoutMs) {
    // Zero has two meanings here: a time-out of 0 gives -1, which poll() takes as no limit, while
    // a result of 0 means the time is up. With 1000 ms allowed and 300 spent, 700 is left.
    if (timeoutMs == 0)
        return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
}

// Waits for the node to be ready; 1 ready, 0 not in time, -1 failure (errno set).
int waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r >= 0 || errno != EINTR)
            return r > 0 ? 1 : r;
    }
}

} // namespace

UsbDevice::~UsbDevice() {
    if (fd >= 0) {
        // Closing a usblp node kills a write still in flight: let the printer take it first.
        platform::devnode::drainPrinterNode(fd, platform::devnode::kDrainLimitMs);
        ::close(fd);
    }
}

std::optional<std::string> nodeForPort(const char* port) {
    if (!port)
        return std::nullopt;
    std::string_view name(port);
    if (name.size() > 3 && strncasecmp(port, "USB", 3) == 0) {
        // "USB001" parses to 1 and gives node 0. Number 0 has no node, and a USB name that fails
        // here is not tried as a path.
        auto n = platform::devnode::parseNodeNumber(name.substr(3));
        if (n && *n > 0)
            return platform::devnode::nodePath(NodeKind::UsbPrinter, *n - 1);
        return std::nullopt;
    }
    if (platform::devnode::nodeKindOf(name) == NodeKind::UsbPrinter)
        return std::string(name);
    return std::nullopt;
}

LONG openDevice(const char* port, int* fd) {
    auto node = nodeForPort(port);
    if (!node)
        return 2; // no such device
    uint32_t error = 0;
    const int opened = platform::devnode::openPrinterNode(*node, O_RDWR | O_NONBLOCK, &error);
    if (opened < 0)
        return static_cast<LONG>(error);
    // The lock belongs to this open of the node, so a second open conflicts even within one
    // process, and closing the descriptor releases it.
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        ::close(opened);
        return kErrorSharingViolation;
    }
    *fd = opened;
    return 0;
}

LONG writeAll(int fd, const uint8_t* data, std::size_t length, uint32_t timeoutMs, DWORD* written) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            *written = static_cast<DWORD>(done);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return errnoCode();
        // The clock is read only after a write that took nothing, and start is shared by the whole
        // transfer, not renewed for each chunk.
        const int left = remainingMs(start, timeoutMs);
        if (left == 0)
            return kErrorTimeout;
        // A wait that runs out is not handled here: the loop tries one more write, then finds no
        // time left.
        if (waitFor(fd, POLLOUT, left) < 0)
            return errnoCode();
    }
    return 0;
}

LONG readSome(int fd, uint8_t* buffer, std::size_t size, uint32_t timeoutMs, DWORD* read) {
    *read = 0;
    // Unlike in writeAll, a time-out of 0 does not wait: poll() returns at once with whatever is
    // there.
    const int ready = waitFor(fd, POLLIN, static_cast<int>(timeoutMs));
    if (ready < 0)
        return errnoCode();
    if (ready == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            *read = static_cast<DWORD>(n);
            return 0;
        }
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return errnoCode();
    }
}

LONG deviceId(int fd, char* buffer, std::size_t size, DWORD* length) {
    *length = 0;
    // The reply carries its two-byte length word first; the caller gets the text alone.
    std::vector<char> reply(std::min<std::size_t>(size + 2, usblp::kMaxRequest), '\0');
    std::size_t arrived = 0;
    if (const uint32_t error = usblp::readDeviceId(fd, reply.data(), reply.size(), &arrived))
        return static_cast<LONG>(error);
    const std::size_t text = platform::devnode::unpackDeviceId(reply.data(), reply.size(), arrived);
    // The text is cut to the caller's buffer and gets no terminating NUL, so the caller must go by
    // *length.
    const std::size_t counted = std::min(text, size);
    std::memcpy(buffer, reply.data(), counted);
    *length = static_cast<DWORD>(counted);
    return 0;
}

LONG softReset(int fd) {
    return static_cast<LONG>(usblp::softReset(fd));
}

LONG portStatus(int fd, BYTE* status) {
    return static_cast<LONG>(usblp::readPortStatus(fd, status));
}

} // namespace vqusb
