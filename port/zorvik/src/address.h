// Reading a device address text as the connect does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvik {

inline constexpr uint16_t kDevicePort = 9100;

// Where a connection goes: an IPv4 address (host byte order) and a TCP port.
struct DeviceEndpoint {
    uint32_t address = 0;
    uint16_t port = kDevicePort;
};

// The endpoint of a text of exactly four "."-separated parts, each of at most 15 digits 0-9 (an
// empty part reads as 0) with a value 0..255, optionally followed by ":" and a TCP port 1..65535
// (a device whose queue names another port than 9100); nothing otherwise.
std::optional<DeviceEndpoint> parseDeviceAddress(std::string_view text);

} // namespace zorvik
