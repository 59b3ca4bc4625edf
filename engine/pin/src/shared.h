// What the PIN engine takes from the code the list engines share: the model conversion of CSV
// texts through Tabrix and the device's country query. Both are the engine's own small forms
// until the list engines' shared library provides them.
#pragma once

#include <optional>
#include <string>

#include "engine/framework.h"

namespace pin {

// The text converted by Tabrix ("ConvertTo" and the command-line model's target name) into the
// layout of the managed model; nothing when the library or its export is missing or it does not
// convert the text. Loads and unloads Tabrix around the call.
std::optional<std::string> convertCsvForTarget(engine::Framework& fw, const std::string& text);

// Asks the device for its country ("@PJL DINQUIRE QORCOUNTRYCODE", 5000 ms, one retry); true
// when it answered. The answer up to its first CR goes into country.
bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country);

} // namespace pin
