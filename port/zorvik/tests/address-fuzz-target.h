// The fuzz entry point of the device address reader of the connect: any bytes as an address
// text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvik_fuzz {

// Reads the bytes as an address: an address taken is exactly four "."-separated parts of at most
// 15 digits (an empty part 0) of 0 to 255, with ":" and a port 1 to 65535 or none (9100), and
// reads the same written back in its plain form; anything else is refused. Answers what broke
// ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace zorvik_fuzz
