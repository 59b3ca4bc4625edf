// The fuzz entry point of the address-book engines' list reader (one per build): any bytes as the
// device's address book and as a CSV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace addrbook_fuzz {

// Parses the bytes as the device's list into the working store and as a CSV file into the import
// store, on a framework of its own with the model's limits, and checks what the parser promises:
// every item it stored is valid and holds its own number once, and a refused file names its
// line. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

// The items the last check's device list put into the working store (so a test sees that the
// seeds are read at all).
int itemsOfLastDeviceList();

} // namespace addrbook_fuzz
