// The routines the legacy dispatcher (dvlink) calls in the baselib of its series, by import.
// They are the bodies of DeviceTypeCheck, RegOpenPort and UnregOpenPort under names of their own,
// so that the dispatcher always reaches its own baselib, whatever else of the same C names
// (the port support library's) a process has loaded.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace baselib {

// DeviceTypeCheck (baselib.h).
PLATFORM_API BOOL deviceTypeCheck(const char* printer, const char* port, DWORD* portClass);
// RegOpenPort and UnregOpenPort: 0.
PLATFORM_API DWORD regOpenPort(const char* port, DWORD flag);
PLATFORM_API DWORD unregOpenPort(const char* port, DWORD flag);

} // namespace baselib
