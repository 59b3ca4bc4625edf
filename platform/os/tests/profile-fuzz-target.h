// The fuzz entry point of the platform's profile files (the system's profile-string semantics,
// UTF-8 or UTF-16LE files): any bytes as a profile file, read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace profile_fuzz {

// Writes the bytes as a file; every section it lists must list its keys, every listed key must
// read with its line, a value written must read back, and the C forms must keep within their
// buffers. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace profile_fuzz
