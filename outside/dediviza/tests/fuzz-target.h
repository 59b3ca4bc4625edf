// The fuzz entry point of the network discovery library's target list: any bytes as the list of
// addresses a search is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dediviza_fuzz {

// Reads the bytes, ended by an empty entry, as a NUL-separated target list: the entries are the
// list's own up to its empty entry, at most 256, blanks around each trimmed; the addresses asked
// are those of the dotted entries (0.0.0.0 never) and the local broadcast addresses for the
// broadcast entry, each once, at most 256, none of another entry; each address written dotted
// reads back as itself. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace dediviza_fuzz
