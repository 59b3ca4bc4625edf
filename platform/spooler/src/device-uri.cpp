// Port names, descriptions and addresses of device URIs, split by libcups. Text work, apart from
// the sysfs look-up that finds the USB port of a usb://make/model URI and the resolution of a
// network device's host name.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/devnode/device-id.h"
#include "platform/devnode/devnode.h"
#include "platform/spooler/spooler.h"
#include "uri.h"

namespace platform::spooler {
namespace {

namespace devnode = platform::devnode;

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The N of a device path "<prefix>N", N of one to three decimal digits.
std::optional<unsigned> deviceNumber(std::string_view path, std::string_view prefix) {
    if (path.substr(0, prefix.size()) != prefix || path.size() > prefix.size() + 3)
        return std::nullopt;
    return devnode::parseNodeNumber(path.substr(prefix.size()));
}

// The usblp device under sysfsRoot whose identifier names make and model (and serial).
std::optional<unsigned> findUsbPrinter(const std::filesystem::path& sysfsRoot,
                                       const std::string& make, const std::string& model,
                                       const std::string& serial) {
    for (const auto& node : devnode::usbPrinterNodes(sysfsRoot.string())) {
        const devnode::DeviceIdFields id =
            devnode::parseDeviceId(node.deviceId, devnode::DeviceIdKeys::Lenient);
        if (!id.manufacturer || !id.model || !equalsNoCase(*id.manufacturer, make) ||
            !equalsNoCase(*id.model, model))
            continue;
        if (!serial.empty() && id.serial && *id.serial != serial)
            continue;
        return node.number; // the nodes come by number
    }
    return std::nullopt;
}

bool isNetworkScheme(std::string_view scheme) {
    for (const char* s : {"socket", "lpd", "ipp", "ipps", "http", "https"})
        if (equalsNoCase(scheme, s))
            return true;
    return false;
}

} // namespace

bool isDottedIpv4(std::string_view text) {
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = text.find('.', pos);
        std::string_view part =
            text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            return false;
        if (std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    return parts == 4;
}

// Cut from the text, not from the split parts: a URI that does not split (a bad port or host
// name, a blank in it) must lose its password all the same. The user information is the
// authority up to its last '@', the authority ending at the resource's first '/'.
std::string withoutCredentials(std::string_view uri) {
    std::string text(uri);
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.compare(colon, 3, "://") != 0)
        return text;
    const std::size_t start = colon + 3;
    const std::size_t at = text.substr(start, text.find('/', start) - start).rfind('@');
    if (at != std::string::npos)
        text.erase(start, at + 1);
    return text;
}

std::string portNameForDeviceUri(std::string_view uri, const std::filesystem::path& sysfsRoot) {
    const auto u = splitDeviceUri(uri);
    if (!u)
        return withoutCredentials(uri);
    if (equalsNoCase(u->scheme, "socket")) {
        if (auto address = ipv4OfHost(u->host))
            return "IP_" + *address + (u->port == 9100 ? "" : ":" + std::to_string(u->port));
    }
    // A device path as the resource (parallel:/dev/lp0, usb:/dev/usb/lp0, file:/dev/usb/lp0).
    if (u->host.empty()) {
        if (auto n = deviceNumber(u->path, "/dev/usb/lp"))
            return devnode::usbPortName(*n);
        if (auto n = deviceNumber(u->path, "/dev/lp"))
            return "LPT" + std::to_string(*n + 1) + ":";
    }
    if (equalsNoCase(u->scheme, "usb") && !u->host.empty()) {
        std::string model = u->path;
        if (!model.empty() && model.front() == '/')
            model.erase(0, 1);
        if (auto n = findUsbPrinter(sysfsRoot, u->host, model, u->queryValue("serial")))
            return devnode::usbPortName(*n);
    }
    return withoutCredentials(uri);
}

bool canNameSpoolerPort(std::string_view port) {
    const bool namedIp = port.size() > 3 && equalsNoCase(port.substr(0, 3), "IP_");
    return namedIp || !networkEndpointOfPort(port);
}

std::string canonicalPortKey(std::string_view port) {
    if (port.size() > 3 && equalsNoCase(port.substr(0, 3), "IP_"))
        port.remove_prefix(3);
    if (!port.empty() && port.back() == ':')
        port.remove_suffix(1);
    return std::string(port);
}

std::string NetworkEndpoint::connectionAddress() const {
    return port == 9100 ? address : address + ":" + std::to_string(port);
}

std::optional<NetworkEndpoint> networkEndpointOfPort(std::string_view port) {
    if (port.size() > 3 && equalsNoCase(port.substr(0, 3), "IP_"))
        port.remove_prefix(3);
    NetworkEndpoint endpoint;
    if (const std::size_t colon = port.find(':'); colon != std::string_view::npos) {
        const std::string_view digits = port.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        const int value = std::stoi(std::string(digits));
        if (value < 1 || value > 65535)
            return std::nullopt;
        endpoint.port = static_cast<uint16_t>(value);
        port = port.substr(0, colon);
    }
    if (!isDottedIpv4(port))
        return std::nullopt;
    endpoint.address = std::string(port);
    return endpoint;
}

std::string portDescriptionForDeviceUri(std::string_view uri) {
    const auto parts = splitDeviceUri(uri);
    const std::string scheme = parts ? parts->scheme : std::string();
    if (equalsNoCase(scheme, "socket"))
        return "Standard TCP/IP Port";
    if (equalsNoCase(scheme, "lpd"))
        return "LPR Port";
    if (equalsNoCase(scheme, "ipp") || equalsNoCase(scheme, "ipps") ||
        equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https"))
        return "Internet Port";
    if (equalsNoCase(scheme, "usb"))
        return "Virtual printer port for USB";
    return "Local Port";
}

std::optional<std::string> deviceUriAddress(std::string_view uri) {
    const auto u = splitDeviceUri(uri);
    if (!u || !isNetworkScheme(u->scheme))
        return std::nullopt;
    return ipv4OfHost(u->host);
}

} // namespace platform::spooler
