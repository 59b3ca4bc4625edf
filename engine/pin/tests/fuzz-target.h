// The fuzz entry point of the PIN engine's list reader: any bytes as the device's list and as a
// CSV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pin_fuzz {

// Parses the bytes as the device's list into the working store and as a CSV file into the import
// store, on a framework of its own with the model's limits, and checks what the parser promises:
// every entry it stored is valid and holds its own number once, and a refused file names its
// line. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

// The entries the last check's device list put into the working store.
int entriesOfLastDeviceList();

} // namespace pin_fuzz
