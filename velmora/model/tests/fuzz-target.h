// The fuzz entry point of the menu-setting program's readers of outside text: any bytes as the
// menu definition file and its string file (UTF-16LE files, or the bytes as they come), and as
// the printer's replies to its PJL jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora_fuzz {

// Loads a menu from the bytes on a sample program of its own (valid UTF-8 is written as the
// files' UTF-16LE text, anything else into the files as it is) and reads the bytes as a reply.
// Answers what broke a promise of the readers ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

// The rows the last check's menu showed in its tree (so a test sees that the seeds are read).
int rowsOfLastMenu();

} // namespace velmora_fuzz
