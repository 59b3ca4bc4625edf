// Printer device nodes: where the port stack's device files live, and how one is opened.
// A device file is opened only when its path is one of the printer node patterns below and it
// is a character device; nothing is ever created, truncated or followed through a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/ioctl.h>

#include "platform/os/export.h"

namespace platform::devnode {

// The requests of the Linux USB printer-class driver (usblp), as its interface documents them:
// 'P' request 1 reads the IEEE-1284 device ID (the request carries the buffer size; the reply is
// a two-byte big-endian length that counts itself, then the text), 'P' request 7 soft-resets
// the printer, and LPGETSTATUS (0x060b) answers the port status byte as an int.
namespace usblp {
constexpr unsigned long getDeviceId(size_t length) {
    return _IOC(_IOC_READ, 'P', 1, length);
}
inline constexpr unsigned long kSoftReset = _IOC(_IOC_NONE, 'P', 7, 0);
inline constexpr unsigned long kGetStatus = 0x060b;
// The largest request size the ioctl encoding carries.
inline constexpr size_t kMaxRequest = (1u << _IOC_SIZEBITS) - 1;
} // namespace usblp

// The node families a port can map to. Each is a prefix followed by a decimal number.
enum class NodeKind {
    UsbPrinter,   // <dev>/usb/lp<N>: the USB printer-class driver
    LinePrinter,  // <dev>/lp<N>: the parallel line-printer driver
    ParallelPort, // <dev>/parport<N>: the raw parallel port (ppdev)
};

// The path prefix of a node family ("/dev/usb/lp", "/dev/lp", "/dev/parport").
PLATFORM_API std::string nodePrefix(NodeKind kind);

// Replaces the prefix of one family, or all with setDeviceRoot (tests point them at a pty
// folder such as "/dev/pts/" or at a temp folder). Not thread-safe; set before use.
PLATFORM_API void setNodePrefix(NodeKind kind, std::string prefix);
PLATFORM_API void setDeviceRoot(const std::string& root);
PLATFORM_API void resetNodePrefixes();

// <prefix><number> of a family.
PLATFORM_API std::string nodePath(NodeKind kind, unsigned number);

// The family a path belongs to: its prefix followed by 1 to 9 decimal digits and nothing else.
PLATFORM_API std::optional<NodeKind> nodeKindOf(std::string_view path);

// The number of a text made only of 1 to 9 decimal digits.
PLATFORM_API std::optional<unsigned> parseNodeNumber(std::string_view digits);

// Opens a printer node with the given access flags (O_RDONLY, O_WRONLY or O_RDWR, plus
// O_NONBLOCK when wanted). The path must match a node pattern; the open never creates, never
// follows a final link, never makes the node a controlling terminal, and the result must be a
// character device. Returns the descriptor, or -1 with *error set to a Win32-style code
// (2 no such node, 5 no access, 1200 not a printer device node, or the mapped errno).
PLATFORM_API int openPrinterNode(const std::string& path, int accessFlags, uint32_t* error);

// The Win32-style code the suite reports for an errno value.
PLATFORM_API uint32_t win32FromErrno(int err);

} // namespace platform::devnode
