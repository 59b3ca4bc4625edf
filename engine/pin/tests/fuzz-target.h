// The fuzz entry point of the PIN engine's list reader: any bytes as the device's list and as a
// CSV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/temp-suite.h"

namespace pin_fuzz {

// The suite folder the entry point runs in: the built suite's files and the model's limits,
// without the conversion library (a file is read as it is).
std::unique_ptr<testsupport::TempSuite> makeSuite();

// Parses the bytes as the device's list into the working store and as a CSV file into the import
// store, on a framework of its own with the model's limits, and checks what a user relies on:
// every entry stored is valid, holds its own number once and holds the fields of its line; the
// device's list exported imports again with the same entries; a file taken stored every row
// with its fields, a file refused leaves the import store empty, with a message, and neither
// changes the device's list. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

// The entries the last check's device list put into the working store.
int entriesOfLastDeviceList();

} // namespace pin_fuzz
