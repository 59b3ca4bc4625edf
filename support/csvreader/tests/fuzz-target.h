// The CSV reader's fuzz entry point: any bytes through the reader, with what the reader promises
// checked on each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace csvreader_fuzz {

// Reads the bytes (as a file, with page ends kept, line by line, for its first record and without
// fields) and checks the result: records in line order inside the text, a fault after the last
// record, and every record written again read back with the same fields whatever the line ends.
// Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace csvreader_fuzz
