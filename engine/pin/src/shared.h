// What the PIN engine takes from the address-book engines' code: the device's country query, the
// engine's own small form until the address-book shared library provides it.
#pragma once

#include <optional>
#include <string>

#include "engine/framework.h"

namespace pin {

// Asks the device for its country ("@PJL DINQUIRE QORCOUNTRYCODE", 5000 ms, one retry); true
// when it answered. The answer up to its first CR goes into country.
bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country);

} // namespace pin
