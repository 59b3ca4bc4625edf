// Printer device nodes: where the port stack's device files live, how one is opened and closed,
// and which USB printers sysfs lists. A device file is opened only when its path is one of the
// printer node patterns below and it is a character device; nothing is ever created, truncated
// or followed through a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The three requests on an open usblp node, each 0 or a Win32-style code. The device ID reply
// is raw (its length word first); *arrived is the bytes the driver copied, at most size.
PLATFORM_API uint32_t readDeviceId(int fd, void* out, size_t size, size_t* arrived);
PLATFORM_API uint32_t softReset(int fd);
PLATFORM_API uint32_t readPortStatus(int fd, uint8_t* status);

// The same requests as a table, which a test replaces to play a printer (null: the driver's).
// Returns the table installed before.
struct Requests {
    uint32_t (*readDeviceId)(int fd, void* out, size_t size, size_t* arrived);
    uint32_t (*softReset)(int fd);
    uint32_t (*readPortStatus)(int fd, uint8_t* status);
};
PLATFORM_API const Requests* installRequestsForTesting(const Requests* requests);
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

// How long a close waits for a printer to take what is still in its driver.
inline constexpr uint32_t kDrainLimitMs = 30000;

// Waits, at most limitMs, until what was written to an open printer node has left the driver
// (the node answers "writable" again; the usblp driver does so once its write in flight has
// completed, and kills one still in flight when the node is closed). Blocks; false when the
// limit passed or the device went away first.
PLATFORM_API bool drainPrinterNode(int fd, uint32_t limitMs);

// Moves an IEEE-1284 device ID reply (a two-byte big-endian length that counts itself, then the
// text) to the start of buffer as NUL-terminated text. The length word is trusted only as far as
// `arrived` bytes came and the buffer holds. Returns the text's length.
PLATFORM_API size_t unpackDeviceId(char* buffer, size_t size, size_t arrived);

// The sysfs root the USB printer list is read from ("/sys"); tests point it at a folder of their
// own. Not thread-safe; set before use.
PLATFORM_API std::string sysfsRoot();
PLATFORM_API void setSysfsRoot(std::string root);

// The port name of the n-th USB printer-class device: "USB<n+1, three digits>".
PLATFORM_API std::string usbPortName(unsigned number);

// A USB printer-class device as sysfs lists it (<root>/class/usbmisc/lp<N>).
struct UsbPrinterNode {
    unsigned number = 0;   // N
    std::string portName;  // usbPortName(N)
    std::string nodePath;  // nodePath(UsbPrinter, N)
    std::string usbDevice; // the sysfs folder of the USB device it belongs to ("" when unknown)
    std::string deviceId;  // its IEEE-1284 identifier as sysfs shows it ("" when none)
};

// The USB printer-class devices present, by number (N below 999).
PLATFORM_API std::vector<UsbPrinterNode> usbPrinterNodes(const std::string& root = sysfsRoot());

} // namespace platform::devnode
