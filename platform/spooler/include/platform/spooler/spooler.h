// Printer queues, their ports and drivers, and raw jobs, on the CUPS server that the normal CUPS
// environment names (CUPS_SERVER, the client configuration, else the local scheduler). A queue's
// device URI gives its port name by the suite's port-name rules and its make-and-model its driver.
// Every call opens its own connection and waits at most kRequestTimeoutMs for the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/export.h"

namespace platform::spooler {

inline constexpr uint32_t kRequestTimeoutMs = 30000;

// Last-error codes of the spooler calls.
inline constexpr uint32_t kErrorServerUnavailable = 1722; // the CUPS server did not answer
inline constexpr uint32_t kErrorInvalidPrinterName = 1801;

// Printer attribute bits, as the suite's callers test them.
inline constexpr uint32_t kAttributeDefault = 0x0004;
inline constexpr uint32_t kAttributeShared = 0x0008;
inline constexpr uint32_t kAttributeNetwork = 0x0010;
inline constexpr uint32_t kAttributeLocal = 0x0040;
// Printer status bits.
inline constexpr uint32_t kStatusPaused = 0x0001;
inline constexpr uint32_t kStatusPrinting = 0x0400;

struct PrinterQueue {
    std::string name;       // the queue name
    std::string portName;   // portNameForDeviceUri(deviceUri)
    std::string driverName; // printer-make-and-model ("Local Raw Printer" for a raw queue)
    std::string deviceUri;  // without any user name or password
    std::string shareName;  // the queue name for a queue that forwards to another server, else ""
    std::string comment;    // printer-info
    std::string location;   // printer-location
    uint32_t attributes = 0;
    uint32_t status = 0;
    uint32_t jobs = 0; // queued-job-count
};

struct PortInfo {
    std::string name;        // as PrinterQueue::portName
    std::string monitorName; // the CUPS back end serving it ("socket", "usb", ...)
    std::string description; // portDescriptionForDeviceUri
};

struct DriverInfo {
    uint32_t version = 3;
    std::string name;        // the make-and-model
    std::string environment; // "Linux x86-64"
    // A file named after the driver in the suite folder: driver plug-ins and capability files
    // of the suite are looked for in that folder, never elsewhere.
    std::string driverPath;
    std::string dataFile;
    std::string configFile;
    std::string helpFile;
    std::string monitorName;
    std::string defaultDataType; // "RAW"
};

// The queues of the server in its order (classes are left out). Nothing, with the last error
// kErrorServerUnavailable, when the server cannot be asked.
PLATFORM_API std::optional<std::vector<PrinterQueue>> printerQueues();

// One queue by name (compared without case, as CUPS does). Nothing with the last error
// kErrorInvalidPrinterName when there is none, kErrorServerUnavailable when the server fails.
PLATFORM_API std::optional<PrinterQueue> findPrinterQueue(std::string_view name);

// The distinct ports of the queues.
PLATFORM_API std::optional<std::vector<PortInfo>> ports();

// The driver of a queue.
PLATFORM_API std::optional<DriverInfo> driverInfo(std::string_view printer);

// The port name of a device URI: socket://host[:9100] is "IP_a.b.c.d" and socket://host:N
// "IP_a.b.c.d:N" (the TCP port stays part of the address the connection uses), host being a
// dotted IPv4 address or a name resolved to one; a URI whose device is /dev/usb/lpN is
// "USB<N+1, three digits>", /dev/lpN is "LPT<N+1>:"; usb://make/model[?serial=s] is the USB port
// of the printer-class device under sysfsRoot whose IEEE-1284 identifier names that make, model
// (and serial); anything else is the URI itself without user name or password.
PLATFORM_API std::string portNameForDeviceUri(std::string_view uri,
                                              const std::filesystem::path& sysfsRoot = "/sys");

// Whether a port name can name one of the spooler's ports. Those are named from their queues'
// device URIs by portNameForDeviceUri ("IP_" and an address, a device's port name, or the URI
// with its scheme); a bare dotted address, with or without ":N", names none of them, so a port
// of that name is typed without asking the spooler.
PLATFORM_API bool canNameSpoolerPort(std::string_view port);

// The key that every spelling of one port shares: the port name without a leading "IP_" (in any
// case) and without a trailing ":", so "IP_10.0.0.5" and "10.0.0.5", or "LPT1:" and "LPT1", are
// one key. Port claims, shared blocks and their mutexes are named by it; callers keep the names
// they were given. "" for an empty name.
PLATFORM_API std::string canonicalPortKey(std::string_view port);

// Where a network device's port name says the device listens: an IPv4 address and the TCP port
// of its raw connection.
struct PLATFORM_API NetworkEndpoint {
    std::string address; // dotted IPv4
    uint16_t port = 9100;
    // The address the connection uses: "a.b.c.d", or "a.b.c.d:N" for another port than 9100.
    std::string connectionAddress() const;
};

// The endpoint of a network port name: "a.b.c.d" or "a.b.c.d:N" (N a TCP port 1..65535), with or
// without "IP_" in front; nothing for any other name.
PLATFORM_API std::optional<NetworkEndpoint> networkEndpointOfPort(std::string_view port);

// The port description by the URI's scheme, as the port typing tables know them:
// socket "Standard TCP/IP Port", lpd "LPR Port", ipp/ipps/http/https "Internet Port",
// usb "Virtual printer port for USB", anything else "Local Port".
PLATFORM_API std::string portDescriptionForDeviceUri(std::string_view uri);

// The dotted IPv4 address of the host a network device URI (socket, lpd, ipp, ipps, http, https)
// names: a dotted address as it stands, a host name resolved; nothing for another scheme or a
// host that gives no IPv4 address.
PLATFORM_API std::optional<std::string> deviceUriAddress(std::string_view uri);

// The dotted IPv4 address the queue prints to (deviceUriAddress of its device URI); nothing with
// the last error set when the queue is unknown or its device is not a network address.
PLATFORM_API std::optional<std::string> printerAddress(std::string_view printer);

// The body of the IP look-up plug-ins' GetIPAddress: writes printerAddress(printer) with its NUL
// into out (outSize bytes). False, with the last error set, for bad arguments, an unknown queue,
// a device that is not a network address, or an output too small.
PLATFORM_API bool copyPrinterAddress(const char* printer, char* out, uint32_t outSize);

// The device URI without user name and password.
PLATFORM_API std::string withoutCredentials(std::string_view uri);

// True when text is a dotted IPv4 address of four decimal parts 0..255 of one to three digits.
PLATFORM_API bool isDottedIpv4(std::string_view text);

// Whether a job of the server is still to be done (pending, held, processing or stopped): true,
// false once it is completed, cancelled or aborted, or no longer known to the server; nothing
// when the server cannot be asked (last error set).
PLATFORM_API std::optional<bool> jobIsActive(int id);

// Cancels one job by its id, whatever queue it is in; false when the server refuses.
PLATFORM_API bool cancelJob(int id);

// A raw job: the bytes go to the queue's device unchanged.
class PLATFORM_API RawJob {
public:
    // Creates the job. Null with the last error set when the queue or the server refuses.
    static std::unique_ptr<RawJob> start(std::string_view printer, std::string_view title);
    ~RawJob(); // cancels a job that was not finished
    RawJob(const RawJob&) = delete;
    RawJob& operator=(const RawJob&) = delete;

    int id() const;
    // Sends bytes of the document; false on a failure (the job is then cancelled).
    bool write(const void* data, std::size_t length);
    // Ends the document and submits the job; false when the server refuses it.
    bool finish();

private:
    struct State;
    explicit RawJob(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace platform::spooler
