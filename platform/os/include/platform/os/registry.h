// A file-backed key store in place of the registry: the same key paths ("Software\Veririd\..."),
// names compared without case, values typed as the callers need. The user's store lives in the
// configuration folder, the machine's in the suite folder (or where VERIRID_MACHINE_REGISTRY
// names, for tests); changes to the machine's store of the suite folder go to the user's copy of
// it, as for every settings file of the suite folder (runtime.h). Every change is written at once,
// atomically, under a lock, so processes see each other's changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/export.h"

namespace platform::os {

enum class Hive { CurrentUser, LocalMachine };

enum class ValueType : uint32_t { String = 1, Binary = 3, Dword = 4, MultiString = 7 };

struct PLATFORM_API RegistryValue {
    ValueType type = ValueType::String;
    std::string bytes; // String/MultiString: UTF-8 text (MultiString: NUL-separated);
                       // Dword: 4 bytes little-endian; Binary: raw bytes
    static RegistryValue string(std::string_view text);
    static RegistryValue dword(uint32_t value);
    static RegistryValue binary(std::string_view data);
    std::optional<uint32_t> asDword() const;
    std::optional<std::string> asString() const;
};

namespace registry {

PLATFORM_API bool keyExists(Hive hive, std::string_view key);
// Creates the key and its parents; true when it exists afterwards.
PLATFORM_API bool createKey(Hive hive, std::string_view key);
// Deletes the key with its subkeys and values; true when it is gone afterwards.
PLATFORM_API bool deleteKey(Hive hive, std::string_view key);
// A value of the key ("" names the key's default value); nothing when the key or value is missing.
PLATFORM_API std::optional<RegistryValue> getValue(Hive hive, std::string_view key,
                                                   std::string_view name);
// Sets a value, creating the key; false when the store cannot be written.
PLATFORM_API bool setValue(Hive hive, std::string_view key, std::string_view name,
                           const RegistryValue& value);
PLATFORM_API bool deleteValue(Hive hive, std::string_view key, std::string_view name);
// Direct subkey names and value names, in the order they were created.
PLATFORM_API std::vector<std::string> subkeys(Hive hive, std::string_view key);
PLATFORM_API std::vector<std::string> valueNames(Hive hive, std::string_view key);

} // namespace registry
} // namespace platform::os
