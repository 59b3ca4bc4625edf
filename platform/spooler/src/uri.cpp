// Splitting device URIs.
#include "uri.h"

#include <cctype>

namespace platform::spooler {

UriParts UriParts::parse(std::string_view uri) {
    UriParts u;
    std::size_t colon = uri.find(':');
    std::string_view rest = uri;
    if (colon != std::string_view::npos && colon > 0) {
        u.scheme = std::string(uri.substr(0, colon));
        rest = uri.substr(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        u.hasAuthority = true;
        rest.remove_prefix(2);
        std::size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            u.userInfo = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        std::size_t portColon = authority.rfind(':');
        if (portColon != std::string_view::npos &&
            authority.find(']', portColon) == authority.npos) {
            u.port = std::string(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
        }
        u.host = std::string(authority);
    }
    std::size_t q = rest.find('?');
    u.path = std::string(rest.substr(0, q));
    if (q != std::string_view::npos)
        u.query = std::string(rest.substr(q + 1));
    return u;
}

std::string UriParts::text(bool withUserInfo) const {
    std::string out;
    if (!scheme.empty())
        out = scheme + ":";
    if (hasAuthority) {
        out += "//";
        if (withUserInfo && !userInfo.empty())
            out += userInfo + "@";
        out += host;
        if (!port.empty())
            out += ":" + port;
    }
    out += path;
    if (!query.empty())
        out += "?" + query;
    return out;
}

std::string UriParts::queryValue(std::string_view key) const {
    std::string_view q = query;
    while (!q.empty()) {
        std::size_t amp = q.find('&');
        std::string_view item = q.substr(0, amp);
        std::size_t eq = item.find('=');
        if (item.substr(0, eq) == key)
            return eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        q.remove_prefix(amp + 1);
    }
    return {};
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace platform::spooler
