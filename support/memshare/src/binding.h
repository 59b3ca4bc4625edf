// The shared-information library bound for one library key. One binding per key lives while any
// handle of that key holds it (a shared reference each), so a handle's entry points stay valid
// for as long as the handle, whatever other keys are opened and closed meanwhile.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lmshare/lmshare.h"
#include "platform/os/loader.h"

namespace memshare {

struct Binding {
    std::string key;
    platform::os::Module module;
    // Entries taken by name; a missing one stays null.
    LMSHARE_OPEN_BY_PRINTER getShareInformation = nullptr;
    LMSHARE_OPEN_BY_PORT getShareInformationEx = nullptr;
    LMSHARE_FREE freeShareInformation = nullptr;
    LMSHARE_GET_STATUS getApplicationStatus = nullptr;
    LMSHARE_GET_EXIST_NUMBER getApplicationExistNumber = nullptr;
    LMSHARE_STATUS_CHANGE applicationStatusOn = nullptr;
    LMSHARE_STATUS_CHANGE applicationStatusOff = nullptr;
    LMSHARE_GET_STATUS getMonitorStatus = nullptr;
    LMSHARE_SET_PASSWORD setDevicePassword = nullptr;
    LMSHARE_GET_PASSWORD getDevicePassword = nullptr;
};

// The binding of a key: the one already in use, or a new one from the library that Brisolt.ini
// [Memshare_AccInfo] DLL_<key> names in the suite folder. Null when that name is empty or the
// library does not load.
std::shared_ptr<const Binding> acquireBinding(std::string_view key);

} // namespace memshare
