// Helpers shared by the sources of portsupport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/wintypes.h"
#include "portsupport/portsupport.h"

namespace portsupport::detail {

// Win32 codes the library reports beyond those named by platform/os.
inline constexpr uint32_t kErrorInvalidDll = 1154;
inline constexpr uint32_t kErrorNetworkAccessDenied = 65;
inline constexpr uint32_t kErrorResourceTypeNotFound = 1813;

// The settings file portsupport reads now (the name SetDevIniFileName stored, else
// "VKDevInf.ini", located as the binding module locates it).
std::string settingsFile();

// True when the file opens for reading and is a regular file.
bool fileReadable(const std::string& path);

// Copies text with its NUL into out (size bytes); false, leaving out empty, when it does not fit.
bool copyText(char* out, std::size_t size, std::string_view text);

// A settings value of GetSelectInformation, or nothing when unset or empty.
std::optional<std::string> selectInformation(DWORD code);

// The printer's port name from the spooler ("" when none).
std::string printerPortName(const char* printer);

// Every export runs its body behind the suite's export guard.
using platform::os::guarded;

} // namespace portsupport::detail
