// Target lists.
#include "targets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace dediviza {
namespace {

// Turns a caller's target list into the distinct IPv4 addresses to ask. splitTargetList cuts the
// text into entries, and targetAddresses parses them, putting the addresses found by
// localBroadcastAddresses in place of the entry below. asksLocalNetworks tells beforehand whether
// that lookup is needed.
constexpr const char* kLocalBroadcast = "255.255.255.255";

// Keeps the order of first appearance; once the list is full, further addresses are dropped
// silently.
void addUnique(std::vector<Ipv4>& list, Ipv4 address) {
    if (std::find(list.begin(), list.end(), address) == list.end() && list.size() < kMaxTargets)
        list.push_back(address);
}

} // namespace

std::vector<std::string> splitTargetList(const char* list) {
    std::vector<std::string> entries;
    if (list == nullptr)
        return entries;
    // The step passes the entry's NUL, so the list must end with two: "a", NUL, "b", NUL, NUL
    // gives two entries.
    for (const char* p = list; *p && entries.size() < kMaxTargets; p += std::strlen(p) + 1) {
        std::string entry(p);
        const auto first = entry.find_first_not_of(" \t");
        const auto last = entry.find_last_not_of(" \t");
        // A blank entry becomes an empty string but does not end the list.
        entries.push_back(first == std::string::npos ? std::string()
                                                     : entry.substr(first, last - first + 1));
    }
    return entries;
}

std::vector<Ipv4> targetAddresses(const std::vector<std::string>& entries,
                                  const std::vector<Ipv4>& localBroadcasts) {
    std::vector<Ipv4> addresses;
    for (const std::string& entry : entries) {
        // Compared as text first, since this entry would also parse as an ordinary address.
        if (entry == kLocalBroadcast) {
            for (Ipv4 b : localBroadcasts)
                addUnique(addresses, b);
            continue;
        }
        Ipv4 address = 0;
        if (parseDotted(entry, address) && address != INADDR_ANY)
            addUnique(addresses, address);
    }
    return addresses;
}

bool asksLocalNetworks(const std::vector<std::string>& entries) {
    return std::find(entries.begin(), entries.end(), kLocalBroadcast) != entries.end();
}

std::vector<Ipv4> localBroadcastAddresses() {
    std::vector<Ipv4> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK) || !i->ifa_broadaddr)
            continue;
        // Two interfaces on one network share a broadcast address, which is listed once.
        addUnique(found, reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return found;
}

std::string dotted(Ipv4 address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool parseDotted(const std::string& text, Ipv4& address) {
    // Parsing into a local leaves the caller's address untouched on failure.
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    address = a.s_addr;
    return true;
}

} // namespace dediviza
