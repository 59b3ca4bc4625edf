// Reading a device address text as the connect does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvik {

// The IPv4 address (host byte order) of a text of exactly four "."-separated parts, each of at
// most 15 digits 0-9 (an empty part reads as 0) with a value 0..255; nothing otherwise.
std::optional<uint32_t> parseDeviceAddress(std::string_view text);

} // namespace zorvik
