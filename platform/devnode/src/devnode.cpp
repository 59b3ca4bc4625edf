// Printer device nodes: the node patterns, their prefixes, the one safe way to open them, the
// drain before a close, and the USB printers of sysfs.
#include "platform/devnode/devnode.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform::devnode {
namespace {

// Maps printer node families to path prefixes, opens the device files that match them, waits for
// written data to drain and lists USB printers from sysfs. The prefixes, the sysfs root and the
// table of usblp requests are globals without a lock, and changing one affects the calls that
// follow. An open checks the path against the prefixes first and the opened file's type
// afterwards. A device ID comes raw from readDeviceId, whose byte count then goes to
// unpackDeviceId to strip the length word.
const char* defaultPrefix(NodeKind kind) {
    switch (kind) {
    case NodeKind::UsbPrinter:
        return "/dev/usb/lp";
    case NodeKind::LinePrinter:
        return "/dev/lp";
    case NodeKind::ParallelPort:
        return "/dev/parport";
    }
    return "";
}

constexpr NodeKind kKinds[] = {NodeKind::UsbPrinter, NodeKind::LinePrinter, NodeKind::ParallelPort};

// Indexed by the NodeKind value, so the order must match the enum. A new family needs an entry
// here, in kKinds and in defaultPrefix.
std::string g_prefix[3] = {defaultPrefix(NodeKind::UsbPrinter),
                           defaultPrefix(NodeKind::LinePrinter),
                           defaultPrefix(NodeKind::ParallelPort)};

constexpr uint32_t kErrorBadDevice = 1200;

std::string g_sysfsRoot = "/sys";

} // namespace

std::string nodePrefix(NodeKind kind) {
    return g_prefix[static_cast<int>(kind)];
}

void setNodePrefix(NodeKind kind, std::string prefix) {
    g_prefix[static_cast<int>(kind)] = std::move(prefix);
}

void setDeviceRoot(const std::string& root) {
    for (NodeKind kind : kKinds) {
        // The four characters of "/dev" go, leaving "/usb/lp"; the root "/tmp/t" then gives
        // "/tmp/t/usb/lp".
        std::string tail = std::string(defaultPrefix(kind)).substr(4); // drop "/dev"
        setNodePrefix(kind, root + tail);
    }
}

void resetNodePrefixes() {
    for (NodeKind kind : kKinds)
        setNodePrefix(kind, defaultPrefix(kind));
}

std::string nodePath(NodeKind kind, unsigned number) {
    return nodePrefix(kind) + std::to_string(number);
}

std::optional<unsigned> parseNodeNumber(std::string_view digits) {
    // Nine digits reach at most 999999999, which fits a 32-bit unsigned, so the loop needs no
    // overflow check.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

std::optional<NodeKind> nodeKindOf(std::string_view path) {
    for (NodeKind kind : kKinds) {
        const std::string& prefix = g_prefix[static_cast<int>(kind)];
        // The path must be longer than the prefix, and all the rest must be digits: "/dev/lp0"
        // matches, "/dev/lp" and "/dev/lp0/x" do not.
        if (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix &&
            parseNodeNumber(path.substr(prefix.size())))
            return kind;
    }
    return std::nullopt;
}

uint32_t win32FromErrno(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case EROFS:
        return 5;
    case EBADF:
        return 6;
    case ENOMEM:
        return 8;
    case EINVAL:
        return 87;
    case ENOTTY:
        return 1; // the device has no such control request
    case EBUSY:
        return 170;
    case EAGAIN:
        return 997;
    case EINTR:
        return 995;
    case EIO:
        return 1117;
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
        return 1167;
    case ETIMEDOUT:
        return 1460;
    // An open with O_NOFOLLOW fails this way when the path's last part is a link, so a link is
    // reported as not being a printer node.
    case ELOOP:
        return kErrorBadDevice;
    case ENOSPC:
        return 112;
    case EPIPE:
        return 109;
    default:
        return 31;
    }
}

int openPrinterNode(const std::string& path, int accessFlags, uint32_t* error) {
    uint32_t ignored = 0;
    // error may be null; the code then goes into a local that nobody reads.
    uint32_t& err = error ? *error : ignored;
    if (!nodeKindOf(path)) {
        err = kErrorBadDevice;
        return -1;
    }
    // Only the access mode and O_NONBLOCK are taken from the caller, so a stray O_CREAT or O_TRUNC
    // has no effect.
    int flags = (accessFlags & (O_ACCMODE | O_NONBLOCK)) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        err = win32FromErrno(errno);
        return -1;
    }
    struct stat st {};
    // Asks the open descriptor and not the path, so the answer is about the very file that was
    // opened, even if the path has been replaced since.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        err = kErrorBadDevice;
        return -1;
    }
    err = 0;
    return fd;
}

namespace usblp {
namespace {

uint32_t driverDeviceId(int fd, void* out, size_t size, size_t* arrived) {
    *arrived = 0;
    // The size is encoded in the request number; a larger one would spill into the neighbouring
    // bits and make a different request.
    if (size > kMaxRequest)
        size = kMaxRequest;
    // The reply begins with a two-byte length, so a smaller buffer could not even hold that.
    if (!out || size < 2)
        return 122;
    // Zeroed first, so that the length word reads 0 if the driver writes nothing.
    std::memset(out, 0, size);
    if (::ioctl(fd, getDeviceId(size), out) < 0)
        return win32FromErrno(errno);
    // The driver copies as many bytes as the identifier's length word says, at most the size.
    const auto* p = static_cast<const uint8_t*>(out);
    // The bytes 0x00 0x2A declare 42. A buffer of 64 then reports 42 arrived, one of 20 reports
    // 20.
    const size_t declared = (size_t(p[0]) << 8) | p[1];
    *arrived = declared < size ? declared : size;
    return 0;
}

uint32_t driverSoftReset(int fd) {
    return ::ioctl(fd, kSoftReset, 0) < 0 ? win32FromErrno(errno) : 0;
}

uint32_t driverPortStatus(int fd, uint8_t* status) {
    int value = 0;
    if (::ioctl(fd, kGetStatus, &value) < 0)
        return win32FromErrno(errno);
    *status = static_cast<uint8_t>(value);
    return 0;
}

constexpr Requests kDriver{driverDeviceId, driverSoftReset, driverPortStatus};
// Only the pointer is kept, so an installed table must stay alive until it is replaced.
const Requests* g_requests = &kDriver;

} // namespace

uint32_t readDeviceId(int fd, void* out, size_t size, size_t* arrived) {
    return g_requests->readDeviceId(fd, out, size, arrived);
}

uint32_t softReset(int fd) {
    return g_requests->softReset(fd);
}

uint32_t readPortStatus(int fd, uint8_t* status) {
    return g_requests->readPortStatus(fd, status);
}

const Requests* installRequestsForTesting(const Requests* requests) {
    // The driver's own table is reported as null, so the result can be passed back in to restore
    // the former state.
    const Requests* previous = g_requests == &kDriver ? nullptr : g_requests;
    g_requests = requests ? requests : &kDriver;
    return previous;
}

} // namespace usblp

bool drainPrinterNode(int fd, uint32_t limitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        // Worked out anew in each round, so signals that interrupt poll do not stretch the limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLOUT, 0};
        // A negative time-out would make poll wait for ever, so a deadline already passed becomes
        // 0, a single look.
        const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        // poll can report an error or hang-up together with POLLOUT; either means the device is
        // gone, not drained.
        if (r > 0)
            return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

size_t unpackDeviceId(char* buffer, size_t size, size_t arrived) {
    // Without a single byte there is no room for the closing NUL.
    if (size == 0)
        return 0;
    if (arrived > size)
        arrived = size;
    size_t text = 0;
    if (arrived >= 2) {
        size_t declared =
            (size_t(static_cast<uint8_t>(buffer[0])) << 8) | static_cast<uint8_t>(buffer[1]);
        // The declared length counts its own two bytes. With 12 bytes arrived, a declared 12 gives
        // 10 characters of text, and a declared 200 gives 198, which is then cut to 10. A declared
        // 0 or 1 gives an empty text instead of wrapping round.
        text = declared >= 2 ? declared - 2 : 0;
        if (text > arrived - 2)
            text = arrived - 2;
        if (text > size - 1)
            text = size - 1;
        // Source and target overlap, which memcpy would not allow.
        std::memmove(buffer, buffer + 2, text);
    }
    buffer[text] = '\0';
    return text;
}

std::string sysfsRoot() {
    return g_sysfsRoot;
}

void setSysfsRoot(std::string root) {
    g_sysfsRoot = std::move(root);
}

std::string usbPortName(unsigned number) {
    char name[16];
    // Port names count from 1: number 0 is "USB001".
    std::snprintf(name, sizeof name, "USB%03u", number + 1);
    return name;
}

std::vector<UsbPrinterNode> usbPrinterNodes(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<UsbPrinterNode> found;
    std::error_code ec;
    // With the error code, a missing folder gives an empty range instead of an exception, and so
    // an empty list.
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "class" / "usbmisc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lp", 0) != 0)
            continue;
        auto number = parseNodeNumber(std::string_view(name).substr(2));
        // 998 becomes "USB999", the last name with three digits.
        if (!number || *number >= 999)
            continue;
        UsbPrinterNode node;
        node.number = *number;
        node.portName = usbPortName(*number);
        node.nodePath = nodePath(NodeKind::UsbPrinter, *number);
        // The class device's "device" link is the printer interface; its parent folder is the
        // USB device.
        std::error_code linkError;
        // If the link cannot be resolved, usbDevice stays empty and the printer is still listed.
        const fs::path usbDevice = fs::canonical(entry.path() / "device", linkError).parent_path();
        if (!linkError)
            node.usbDevice = usbDevice.string();
        std::ifstream id(entry.path() / "device" / "ieee1284_id");
        // A file that does not open yields no characters, which leaves deviceId empty.
        node.deviceId.assign(std::istreambuf_iterator<char>(id), {});
        // Cuts the line end after the identifier, so that it does not become part of the last
        // item.
        while (!node.deviceId.empty() &&
               (node.deviceId.back() == '\n' || node.deviceId.back() == '\r'))
            node.deviceId.pop_back();
        found.push_back(std::move(node));
    }
    // Directory entries come in no fixed order. Sorting by number and not by name puts lp2 before
    // lp10.
    std::sort(found.begin(), found.end(),
              [](const UsbPrinterNode& a, const UsbPrinterNode& b) { return a.number < b.number; });
    return found;
}

} // namespace platform::devnode
