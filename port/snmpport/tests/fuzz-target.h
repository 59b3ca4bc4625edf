// The fuzz entry point of the SNMP access library's reply handling: any bytes as the replies a
// device's agent sends to the library's requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "porttest/temp-suite.h"

namespace snmpport_fuzz {

// The suite folder the entry point runs in: the port stack's settings naming the scripted client
// (tests/fuzz/fuzz-client.cpp) as the SNMP client.
std::unique_ptr<porttest::TempSuite> makeSuite();

// Runs the library's reading and writing steps on one handle, each request answered by the next
// reply of the bytes (tests/fuzz/snmp-script.h), and checks that each step asked for its object
// and answered what the device's reply holds: the value of the binding that names the object
// read (nothing of another object), 122 and nothing for a value its buffer cannot hold with room
// for a NUL, a status only from a whole decimal entry, and the error of a refused, failed or
// missing reply. Answers what broke ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace snmpport_fuzz
