// Device URIs as libcups splits them (httpSeparateURI), and the IPv4 address of a URI's host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::spooler {

struct DeviceUriParts {
    std::string scheme;
    std::string host;  // decoded; "" for a URI without a host ("parallel:/dev/lp0")
    int port = 0;      // the URI's TCP port, else the scheme's default (socket 9100, ipp 631)
    std::string path;  // the decoded resource up to its query
    std::string query; // the decoded query, without its "?"

    // The value of key=value in the query ("" when absent).
    std::string queryValue(std::string_view key) const;
};

// The parts of a URI; nothing for a text that libcups does not read as a URI.
std::optional<DeviceUriParts> splitDeviceUri(std::string_view uri);

// The IPv4 address of a URI's host: a dotted IPv4 address as it stands; a host name (as CUPS
// auto-setup and network queues carry) resolved to its first IPv4 address. Nothing for an
// empty host, a text of digits and dots that is no address, or a name that does not resolve.
std::optional<std::string> ipv4OfHost(const std::string& host);

} // namespace platform::spooler
