// Port typing (DeviceTypeCheck), address checks and the printer-to-address look-up.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "internal.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/spooler/spooler.h"
#include "port-tables.h"
#include "portsupport/portsupport.h"

namespace portsupport::detail {
namespace {

bool startsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
    // The length check comes first because strncasecmp gets no length of the text and could
    // otherwise read past the end of the view.
    if (text.size() < prefix.size())
        return false;
    if (!ignoreCase)
        return text.substr(0, prefix.size()) == prefix;
    return strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool isAddress(std::string_view text) {
    // The length limit leaves room for the terminator when the address is copied to a buffer of
    // PORTSUPPORT_PATH_SIZE bytes.
    return text.size() < PORTSUPPORT_PATH_SIZE && platform::spooler::isDottedIpv4(text);
}

// The address in a port name of the Internet kind: exactly three dots; from the first digit,
// the text through the third dot and the digits after it.
std::optional<std::string> addressInPortName(std::string_view name) {
    // For a name of the form "IP_<address>_1" the start moves past "IP_" to the first digit, the
    // end runs through the third dot and the digits behind it, and the "_1" is left off. isAddress
    // then decides whether the cut text really is an address.
    if (std::count(name.begin(), name.end(), '.') != 3)
        return std::nullopt;
    std::size_t start = 0;
    while (start < name.size() && !std::isdigit(static_cast<unsigned char>(name[start])))
        ++start;
    std::size_t dots = 0, end = start;
    while (end < name.size() && dots < 3) {
        if (name[end] == '.')
            ++dots;
        ++end;
    }
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
        ++end;
    std::string_view address = name.substr(start, end - start);
    if (!isAddress(address))
        return std::nullopt;
    return std::string(address);
}

using GetIPAddressFn = BOOL (*)(const char*, char*, DWORD);

} // namespace

// An empty result stands for a null or empty name, an unknown printer and a queue without a port
// name alike.
std::string printerPortName(const char* printer) {
    if (!printer || !*printer)
        return {};
    auto q = platform::spooler::findPrinterQueue(printer);
    return q ? q->portName : std::string();
}

} // namespace portsupport::detail

using namespace portsupport::detail;

SUITE_API BOOL CheckIPAddress(const char* text) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // The null test must come first, since a string_view cannot be made from a null pointer.
        if (text && isAddress(text))
            return TRUE;
        platform::os::setLastError(platform::os::kErrorInvalidParameter);
        return FALSE;
    });
}

SUITE_API BOOL DeviceTypeCheck(const char* printer, const char* port, DWORD* type, DWORD* subtype) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // Each output is cleared before the check that both are there, so a failed call leaves 0
        // in whichever was given.
        if (type)
            *type = 0;
        if (subtype)
            *subtype = 0;
        if (!type || !subtype) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        std::string portName = port ? port : "";
        if (printer && *printer) {
            auto q = platform::spooler::findPrinterQueue(printer);
            // A share name settles the type before any port is looked at, even when the caller
            // passed a port.
            if (q && !q->shareName.empty()) {
                *type = *subtype = PORT_SHAREPRINTER;
                return TRUE;
            }
            // Only a null port is replaced by the queue's own. An empty string counts as given and
            // ends in the invalid-parameter return below.
            if (!port)
                portName = q ? q->portName : "";
        }
        if (portName.empty()) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        const std::string file = settingsFile();
        // A bare address names no spooler port: the spooler's list is not asked for.
        if (auto ports = platform::spooler::canNameSpoolerPort(portName)
                             ? platform::spooler::ports()
                             : std::nullopt) {
            for (const auto& p : *ports) {
                // Port names are compared without case, but the table prefixes below with case.
                // Only the first port of that name is examined; if no row fits its description,
                // the search goes on with the port name table.
                if (strcasecmp(p.name.c_str(), portName.c_str()) != 0)
                    continue;
                for (const auto& row : monitorTable(file)) {
                    if (startsWith(p.description, row.text, false)) {
                        *type = row.type;
                        *subtype = row.subtype;
                        return TRUE;
                    }
                }
                break;
            }
        }
        // The rows are tried in table order and the first prefix that fits wins. This runs before
        // the network test, so a row can claim a name that would otherwise count as a network
        // port.
        for (const auto& row : portNameTable(file)) {
            if (startsWith(portName, row.text, false)) {
                *type = row.type;
                *subtype = row.subtype;
                return TRUE;
            }
        }
        // A network device's port is its address or "IP_<address>", either with the TCP port of
        // a device that does not listen on 9100.
        if (portName.size() < PORTSUPPORT_PATH_SIZE &&
            platform::spooler::networkEndpointOfPort(portName)) {
            *type = PORT_NETWORK;
            *subtype = PORT_DIRECT_IP;
            return TRUE;
        }
        // Reached when nothing fits; type and subtype are still 0.
        platform::os::setLastError(platform::os::kErrorInvalidParameter);
        return FALSE;
    });
}

SUITE_API BOOL GetIPAddressFromPrinterName(const char* printer, char* address) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        using namespace platform::os;
        if (!printer || !*printer || !address) {
            setLastError(kErrorInvalidParameter);
            return FALSE;
        }
        // The whole size is cleared, so the caller's buffer must hold at least
        // PORTSUPPORT_PATH_SIZE bytes.
        std::memset(address, 0, PORTSUPPORT_PATH_SIZE);
        const std::string port = printerPortName(printer);
        DWORD type = 0, subtype = 0;
        // The printer is passed as null so that the port alone decides the type; with the name, a
        // shared printer would come back as PORT_SHAREPRINTER and never reach the PORT_IPP test.
        if (!port.empty() && DeviceTypeCheck(nullptr, port.c_str(), &type, &subtype) &&
            subtype == PORT_IPP) {
            // A port name without a usable address is no failure yet; the plug-in is asked next.
            if (auto found = addressInPortName(port)) {
                copyText(address, PORTSUPPORT_PATH_SIZE, *found);
                setLastError(0);
                return TRUE;
            }
        }
        // The IP look-up plug-in: the suite's own, else the driver's.
        char path[PORTSUPPORT_PATH_SIZE] = {};
        std::string name = selectInformation(SELECT_INFO_GETIPA_DLL).value_or("DAZIREDO.DLL");
        if (!ExistCheckApplicationModule(name.c_str(), path)) {
            name = selectInformation(SELECT_INFO_GETIPA_DRV).value_or("VIZUDADE.DLL");
            if (!ExistCheckDriverModule(printer, name.c_str(), path)) {
                setLastError(kErrorDllNotFound);
                return FALSE;
            }
        }
        Module plugin(name);
        if (!plugin) {
            logMessage(LogLevel::Warning, "portsupport",
                       "IP look-up library does not load: " + moduleLoadError());
            setLastError(kErrorDllNotFound);
            return FALSE;
        }
        // The function belongs to the loaded library, so it is called only while plugin is in
        // scope.
        auto lookup = plugin.symbol<GetIPAddressFn>("GetIPAddress");
        if (!lookup)
            return FALSE;
        // The plug-in writes to a local buffer, so a failed look-up leaves the caller's address
        // empty.
        char buffer[PORTSUPPORT_PATH_SIZE] = {};
        if (!lookup(printer, buffer, sizeof buffer)) {
            setLastError(kErrorNotSupported);
            return FALSE;
        }
        // Ends the text even if the plug-in filled the buffer to its last byte.
        buffer[sizeof buffer - 1] = '\0';
        copyText(address, PORTSUPPORT_PATH_SIZE, buffer);
        setLastError(0);
        return TRUE;
    });
}

namespace {

// The system counts as the NT family, version 10.0 without a service pack.
constexpr DWORD kNtMajor = 10;
constexpr DWORD kNtMinor = 0;
constexpr DWORD kNtServicePack = 0;

} // namespace

// The parts are compared from major to service pack, and the first that differs decides. A
// required 6.1 gives TRUE because 10 > 6, 10.1 gives FALSE, and 10.0 passes only with service pack
// 0. The two 9x arguments have no effect.
SUITE_API BOOL bIsWindowsVersionOK(DWORD /*major9x*/, DWORD /*minor9x*/, DWORD majorNt,
                                   DWORD minorNt, DWORD servicePackNt) {
    // Without this test a required version of 0.0 would pass, since 10 > 0.
    if (majorNt == 0 && minorNt == 0)
        return FALSE;
    if (kNtMajor != majorNt)
        return kNtMajor > majorNt;
    if (kNtMinor != minorNt)
        return kNtMinor > minorNt;
    return kNtServicePack >= servicePackNt;
}
