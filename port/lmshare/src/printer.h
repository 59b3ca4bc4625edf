// The port of a printer queue, as the spooler reports it.
#pragma once

#include <cstdint>
#include <string>

namespace lmshare {

// Sets port to the queue's port name; returns 0, or the spooler's error (1801 for no such
// queue, 87 for an empty name).
uint32_t portOfPrinter(const char* printer, std::string& port);

} // namespace lmshare
