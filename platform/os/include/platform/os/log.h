// Levelled diagnostics on standard error, switched by the environment variable
// VERIRID_LOG_LEVEL (0 off, 1 errors, 2 warnings, 3 info, 4 debug; default 1). Messages must not
// carry secrets: callers mask passwords and PINs before logging.
#pragma once

#include <string_view>

#include "platform/os/export.h"

namespace platform::os {

enum class LogLevel { Error = 1, Warning = 2, Info = 3, Debug = 4 };

PLATFORM_API bool logEnabled(LogLevel level);
// Writes "<module>: <message>" as one line when the level is enabled.
PLATFORM_API void logMessage(LogLevel level, std::string_view module, std::string_view message);

} // namespace platform::os
