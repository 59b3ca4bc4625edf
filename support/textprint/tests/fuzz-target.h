// The fuzz entry point of the address-list printer: any bytes as the list text the engines hand
// over, laid out as pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace textprint_fuzz {

// Reads the bytes as a list text and lays out both documents with fixed font metrics. The list
// written again as the engines write it reads back the same; the entry pages print every number
// from 0 to 99 and each higher one the list holds once, in order, each entry's name and address
// whole on its number's row (a long address on two lines, never split inside a character), at
// most 50 row slots a page and no page ended early; the group pages print five groups a page,
// each with its members sorted in at most five lines; every title names its page and the page
// count. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace textprint_fuzz
