// Splitting device URIs with libcups, and resolving their hosts.
#include "uri.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include <cups/cups.h>

#include "platform/spooler/spooler.h"

namespace platform::spooler {

// The first match wins. For serial=AB12&interface=1 the key serial gives AB12. A missing key, a
// key without '=' and an empty value all give an empty string.
std::string DeviceUriParts::queryValue(std::string_view key) const {
    std::string_view q = query;
    while (!q.empty()) {
        const std::size_t amp = q.find('&');
        const std::string_view item = q.substr(0, amp);
        const std::size_t eq = item.find('=');
        if (item.substr(0, eq) == key)
            return eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        q.remove_prefix(amp + 1);
    }
    return {};
}

// Negative statuses are errors, among them a part too long for its buffer; positive ones are mere
// warnings and are accepted. The user information is split off but not passed on.
std::optional<DeviceUriParts> splitDeviceUri(std::string_view uri) {
    const std::string text(uri);
    char scheme[64], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, text.c_str(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return std::nullopt;
    DeviceUriParts parts;
    parts.scheme = scheme;
    parts.host = host;
    parts.port = port;
    const std::string_view r = resource;
    // The resource /LaserJet?serial=X1 becomes the path /LaserJet and the query serial=X1.
    const std::size_t q = r.find('?');
    parts.path = std::string(r.substr(0, q));
    if (q != std::string_view::npos)
        parts.query = std::string(r.substr(q + 1));
    return parts;
}

std::optional<std::string> ipv4OfHost(const std::string& host) {
    if (host.empty())
        return std::nullopt;
    if (isDottedIpv4(host))
        return host;
    // Digits and dots that are no address are not looked up as a name.
    if (std::all_of(host.begin(), host.end(),
                    [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    addrinfo hints{};
    // Only IPv4 is asked for, so a host with IPv6 addresses alone gives nothing.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<std::string> address;
    char text[INET_ADDRSTRLEN];
    // Only the first address found is used. It is copied into text before the list that holds it
    // is freed.
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (found->ai_family == AF_INET && ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
        address = text;
    ::freeaddrinfo(found);
    return address;
}

} // namespace platform::spooler
