// The fuzz entry point of langpack's inputs: any bytes as a string table and as a dialog template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace langpack_fuzz {

// Reads the bytes as a string table and as a dialog template. A source refused names its file
// (and, for a table, the line); a table taken written again reads back with the same ids, names
// and texts; a template taken holds controls of unique ids, each with its class; every text, as
// the generated module's source writes it, reads back as itself. Answers what broke ("" when
// nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace langpack_fuzz
