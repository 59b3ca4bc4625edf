// The addresses a search asks: the caller's target list, with the local-networks broadcast
// address expanded into the broadcast address of each local network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dediviza {

// IPv4 addresses in network byte order.
using Ipv4 = uint32_t;

// Each address asked takes a socket of its own.
inline constexpr std::size_t kMaxTargets = 256;

// The entries of a NUL-separated list ending with an empty entry, at most kMaxTargets of them,
// blanks around each entry trimmed.
std::vector<std::string> splitTargetList(const char* list);

// The addresses of the entries: dotted IPv4 addresses as they are, "255.255.255.255" replaced
// by localBroadcasts (nothing when there are none); other entries skipped, repeats dropped.
std::vector<Ipv4> targetAddresses(const std::vector<std::string>& entries,
                                  const std::vector<Ipv4>& localBroadcasts);

// The broadcast addresses of the local IPv4 networks that are up.
std::vector<Ipv4> localBroadcastAddresses();

// Whether the entries ask the local networks' broadcast addresses (only then are the local
// networks looked up, which takes a walk of the system's interfaces).
bool asksLocalNetworks(const std::vector<std::string>& entries);

// Dotted text of an address, and the address of a strict dotted text.
std::string dotted(Ipv4 address);
bool parseDotted(const std::string& text, Ipv4& address);

} // namespace dediviza
