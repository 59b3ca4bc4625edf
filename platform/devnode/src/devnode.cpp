// Printer device nodes: the node patterns, their prefixes and the one safe way to open them.
#include "platform/devnode/devnode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::devnode {
namespace {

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

std::string g_prefix[3] = {defaultPrefix(NodeKind::UsbPrinter),
                           defaultPrefix(NodeKind::LinePrinter),
                           defaultPrefix(NodeKind::ParallelPort)};

constexpr uint32_t kErrorBadDevice = 1200;

} // namespace

std::string nodePrefix(NodeKind kind) {
    return g_prefix[static_cast<int>(kind)];
}

void setNodePrefix(NodeKind kind, std::string prefix) {
    g_prefix[static_cast<int>(kind)] = std::move(prefix);
}

void setDeviceRoot(const std::string& root) {
    for (NodeKind kind : kKinds) {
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
    uint32_t& err = error ? *error : ignored;
    if (!nodeKindOf(path)) {
        err = kErrorBadDevice;
        return -1;
    }
    int flags = (accessFlags & (O_ACCMODE | O_NONBLOCK)) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        err = win32FromErrno(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        err = kErrorBadDevice;
        return -1;
    }
    err = 0;
    return fd;
}

} // namespace platform::devnode
