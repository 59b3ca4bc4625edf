// A device URI split into its parts: scheme:[//[user@]host[:port]]path[?query].
#pragma once

#include <string>
#include <string_view>

namespace platform::spooler {

struct UriParts {
    std::string scheme;
    bool hasAuthority = false;
    std::string userInfo;
    std::string host;
    std::string port;
    std::string path;  // from the '/' after the authority (or after the scheme) up to '?'
    std::string query; // after '?', without it

    static UriParts parse(std::string_view uri);
    // The URI again, with or without the user information.
    std::string text(bool withUserInfo) const;
    // The raw value of key=value in the query ("" when absent).
    std::string queryValue(std::string_view key) const;
};

// %XX sequences decoded; a malformed one is kept as it stands.
std::string percentDecode(std::string_view text);

} // namespace platform::spooler
