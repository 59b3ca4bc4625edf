// The fuzz entry point of Tools' INI parser: any bytes as an INI file, read and written through
// the exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools_ini_fuzz {

// Writes the bytes as a file, reads values, key lists and numbers from the sections it names
// into buffers of several sizes, writes a key into it and reads the key back. Answers what broke
// a promise of the exports ("" when nothing did); a write past a buffer is left to the sanitizers.
std::string check(const uint8_t* data, size_t size);

} // namespace tools_ini_fuzz
