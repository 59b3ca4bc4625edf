// The fuzz entry point of the address-book engines' list reader (one per build): any bytes as the
// device's address book and as a CSV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/temp-suite.h"

namespace addrbook_fuzz {

// The suite folder the entry point runs in: the built suite's files and the model's limits,
// without the conversion library (a file is read as it is).
std::unique_ptr<testsupport::TempSuite> makeSuite();

// Parses the bytes as the device's list into the working store and as a CSV file into the import
// store, on a framework of its own with the model's limits, and checks what a user relies on:
// every item stored is valid, holds its own number once and holds the fields of its line; a book
// read whole exported imports again with the same items; a file taken stored every row with its
// fields, a file refused leaves the import store empty, with a message, and neither changes the
// working store. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

// The items the last check's device list put into the working store (so a test sees that the
// seeds are read at all).
int itemsOfLastDeviceList();

} // namespace addrbook_fuzz
