// The fuzz entry point of the conversions: any bytes through every export, with the
// caller-buffer contract checked on each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tabrix_fuzz {

// Runs the bytes through every export: asked for the size with no buffer, then into a buffer of
// exactly that size, then into one byte less. Answers what broke the contract ("" when nothing
// did); a read or write past a buffer is left to the sanitizers.
std::string check(const uint8_t* data, size_t size);

} // namespace tabrix_fuzz
