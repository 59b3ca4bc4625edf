// Where the suite keeps its files: the suite folder (the executables' folder), the per-user
// runtime folder (in place of the temp folder, for locks, mappings, dumps and the device list),
// the per-user configuration folder (the user's registry store, settings and data files), and
// where a settings or data file of the suite folder is read and written.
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

// The folder in which an administrator puts machine-wide defaults of settings files.
inline constexpr const char* kMachineSettingsFolder = "/etc/veririd";

// The folders a settings or data file of the suite folder is looked up in, first to last: the
// user's own (the configuration folder), the machine's defaults, and the suite folder (the files
// as shipped). inPlace: the suite folder's files are read and written where they are.
struct SettingsFolders {
    std::filesystem::path user; // empty when the user has no configuration folder
    std::filesystem::path machine;
    std::filesystem::path suite;
    bool inPlace = false;
};

// The process's folders. For the suite folder found from the libraries (an installed or a built
// suite): the configuration folder (not created here), kMachineSettingsFolder and the suite
// folder. A suite folder named by VERIRID_SUITE_DIR (a test's or a run's own folder) holds its
// files itself (inPlace).
PLATFORM_API SettingsFolders settingsFolders();

// Where one file is read and where a write of it goes.
struct SettingsFile {
    std::filesystem::path read;  // the file a read opens
    std::filesystem::path write; // the file a write replaces
};

// The rule for a file given as a bare name or as a path directly in the suite folder: it is read
// from the first of the folders that holds it (the suite folder's name when none does), and
// written into the user's folder (write is empty when the user has none); a writer makes the
// user's copy from the file it read, so the suite folder is never written and a file the user
// never changed keeps following the one shipped (or the machine's default). Any other path is
// read and written as it stands.
PLATFORM_API SettingsFile resolveSettingsFile(const std::filesystem::path& file,
                                              const SettingsFolders& folders);

// resolveSettingsFile with the process's folders: the file a read opens.
PLATFORM_API std::filesystem::path settingsReadPath(const std::filesystem::path& file);

// The file a write replaces, its folder made when it is the user's (as configFolder makes it);
// empty, with the last error set, when that folder cannot be made.
PLATFORM_API std::filesystem::path settingsWritePath(const std::filesystem::path& file);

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
