// The device's country, as the list engines ask it before they show a device's list (the
// address-book engines also take the fax-number characters from it).
//
// Runs on the user-interface thread, inside the engine's EngineDllAcc.
#pragma once

#include <string>

#include "engine/framework.h"

namespace engine::lists {

// Asks the device for its country ("@PJL DINQUIRE QORCOUNTRYCODE", 5000 ms, one retry, no
// interval) through Devora_DataSendReceive, loading the device library for this call only.
// country becomes the reply up to its first CR (cleared first; empty without a reply). True when
// the exchange succeeded and at least one reply byte came; false for an empty address or a
// device library that cannot be loaded.
bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country);

} // namespace engine::lists
