// What a search makes of a device's answers besides its IEEE-1284 device ID (read with
// platform/devnode's reader): its MAC address from the neighbour table or from its interface
// address, and its maker value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dediviza {

// The MAC address of a complete entry for address (dotted) in the text of /proc/net/arp.
std::optional<std::string> macFromNeighbourTable(std::string_view table,
                                                 const std::string& address);

// The text of the neighbour table, /proc/net/arp (empty when it cannot be read).
std::string readNeighbourTable();

// Six bytes as "00:80:92:4A:1C:2E"; nothing for another length or an all-zero address.
std::optional<std::string> formatMac(std::string_view bytes);

// The maker value of a hit: 0 for the suite's device maker, else -1.
int32_t makerValue(std::string_view manufacturer);

} // namespace dediviza
