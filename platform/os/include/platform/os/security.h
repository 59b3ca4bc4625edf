// The user's rights and the system version as the suite asks for them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/export.h"

namespace platform::os {

// True when the user counts as an administrator of printers: the effective user is root, or the
// user belongs to the group named by platform.ini [Security] AdministratorGroup in the suite
// folder (default "lpadmin").
PLATFORM_API bool isAdministrator();

// The group that counts as administrators (the setting above).
PLATFORM_API std::string administratorGroup();

// The user's login name ("" when unknown).
PLATFORM_API std::string userName();

// The local host's name ("" when unknown).
PLATFORM_API std::string hostName();

} // namespace platform::os
