// The fuzz entry point of the scan-profile engine's readers: any bytes as the device's profile
// list, as a CSV file and as a range choice list of the model's definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/temp-suite.h"

namespace profile_fuzz {

// The suite folder the entry point runs in: the built suite's files, the model's definitions and
// the password scrambler, without the conversion library (a file is read as it is).
std::unique_ptr<testsupport::TempSuite> makeSuite();

// Parses the bytes as the device's list into the working store and as a CSV file into the import
// store, and their first line as a range, and checks what a user relies on: every profile stored
// is valid, holds its own number once and holds the fields of its line (settings in their
// definition wording, the password unscrambled); a list read whole exported imports again with
// the same profiles; a file taken stored every line with its fields, a file refused leaves the
// import store empty, with a message, and neither changes the working store; a range reads back
// as its numbers write it, and its choices are its whole numbers. Answers what broke ("" when
// nothing did).
std::string check(const uint8_t* data, size_t size);

// The profiles the last check's device list put into the working store.
int profilesOfLastDeviceList();

} // namespace profile_fuzz
