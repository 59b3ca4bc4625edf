// The fuzz entry points of the setup tool's lists: the device-list file it leaves for the device
// manager, and the discovery address setting turned into the discovery library's targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/temp-suite.h"

namespace setup_fuzz {

// The suite folder with a private runtime folder, where the device-list file lies.
std::unique_ptr<testsupport::TempSuite> makeSuite();

// The bytes as the device-list file, read as the device manager's engines read it: the lines
// before the first empty one (none for a file past 16,384 bytes), each shown as model "("
// address ")"; those printers written again by the setup engine read back as the writer keeps them
// (the printers a command line cannot carry left out, each field at most 259 characters). Answers
// what broke ("" when nothing did).
std::string checkDeviceList(const uint8_t* data, size_t size);

// The first byte chooses the local-subnet and USB switches, the bytes after it (up to a NUL, as
// a setting holds them) are the address setting: the targets name every address of it in order
// and the broadcast address last when the subnet is searched; the discovery library's list names
// each non-empty address, NUL-ended, in order, within its size, the ones left out counted.
// Answers what broke ("" when nothing did).
std::string checkTargets(const uint8_t* data, size_t size);

} // namespace setup_fuzz
