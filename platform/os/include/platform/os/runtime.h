// Where the suite keeps its files: the suite folder (the executables' folder), the per-user
// runtime folder (in place of the temp folder, for locks, mappings, dumps and the device list),
// and the per-user configuration folder (the user's registry store).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::os {

// The suite's short name, used in folder names.
inline constexpr const char* kSuiteName = "veririd";

// The folder that holds the suite's programs, libraries, INI files and language modules: the
// folder of the suite's own platform library, found with dladdr. Always absolute. When the
// environment variable VERIRID_SUITE_DIR names an existing folder, that folder is used instead
// (tests that need INI files of their own point it at a folder of links to the built suite).
PLATFORM_API std::filesystem::path suiteFolder();

// The per-user runtime folder: $XDG_RUNTIME_DIR/veririd, else /tmp/veririd-<uid>. Created with
// mode 0700 when missing; it must be a directory owned by the user and not a link, else the
// result is empty and the last error is kErrorAccessDenied.
PLATFORM_API std::filesystem::path runtimeFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME/veririd, else $HOME/.config/veririd
// (created 0700 when missing); empty on failure.
PLATFORM_API std::filesystem::path configFolder();

// Turns any object name (a lock, a mapping, a port) into a bare file-name component: letters,
// digits, '.', '-' and '_' stand as they are, every other byte becomes %XX. Never empty
// ("%" for an empty name), never "." or "..", at most 200 bytes (longer names are cut and end in
// a hash of the whole name, so two long names stay apart).
PLATFORM_API std::string escapeObjectName(std::string_view name);

// Reverses %XX escapes (as escapeObjectName, the registry store and file:// addresses write
// them; the hex digits in either case). Nothing when a '%' is not followed by two hex digits.
PLATFORM_API std::optional<std::string> decodePercentEscapes(std::string_view text);

// True when name is a bare file name: not empty, no '/', '\\', NUL, and not "." or "..".
PLATFORM_API bool isBareFileName(std::string_view name);

} // namespace platform::os
