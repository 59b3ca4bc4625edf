// MAC addresses and maker values.
#include "device-info.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/devnode/device-id.h"

namespace dediviza {
namespace {

// Turns raw answers and system text into the values a search reports: a printable MAC address and
// a maker value. The table text is read by one function and parsed by another, so a caller can
// read it once and look up several addresses in it. Both sources of a MAC address, the table and
// the device's own answer, end in formatMac, so they share one format and one rejection of
// unusable addresses.
constexpr const char* kNeighbourTable = "/proc/net/arp";
// ATF_COM: the entry holds a resolved hardware address.
constexpr unsigned long kCompleteEntry = 0x2;

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 0x7F may give.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> formatMac(std::string_view bytes) {
    if (bytes.size() != 6)
        return std::nullopt;
    // An all-zero address names no interface, so it counts as unknown.
    bool zero = true;
    for (char c : bytes)
        zero = zero && c == 0;
    if (zero)
        return std::nullopt;
    // Six pairs of digits and five colons are 17 characters, plus the NUL.
    char text[18];
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    return std::string(text);
}

std::optional<std::string> macFromNeighbourTable(std::string_view table,
                                                 const std::string& address) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // the column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, hwType, flags, mac;
        // The first four columns are enough. Rows that are too short or belong to another address
        // are passed over.
        if (!(fields >> ip >> hwType >> flags >> mac) || ip != address)
            continue;
        // The flags are hexadecimal text such as "0x2"; base 16 accepts the prefix. "0x0" fails
        // the test below, so its row gives no address.
        const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (!(f & kCompleteEntry))
            return std::nullopt;
        unsigned int b[6];
        char tail = 0;
        // The trailing %c catches text after the sixth pair: it would raise the count to 7, so
        // exactly 6 means the field held a whole address and nothing else.
        if (std::sscanf(mac.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                        &b[5], &tail) != 6)
            return std::nullopt;
        std::string bytes;
        for (unsigned int v : b)
            bytes.push_back(static_cast<char>(v));
        return formatMac(bytes);
    }
    return std::nullopt;
}

std::string readNeighbourTable() {
    std::ifstream in(kNeighbourTable);
    if (!in)
        return {};
    // Reads to the end of the stream instead of asking for a size, since files under /proc report
    // a size of zero.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t makerValue(std::string_view manufacturer) {
    return equalsNoCase(trimmed(manufacturer), platform::devnode::kDeviceMaker) ? 0 : -1;
}

} // namespace dediviza
