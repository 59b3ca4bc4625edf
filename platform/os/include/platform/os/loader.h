// Loading suite modules by the names the INI files and defaults give them. "Devora.dll",
// "PORTACCESS.DLL" or "MainProc_Faldor" resolve to lib<stem in lower case>.so in the suite
// folder; a name holding '/', '\\' or ".." is refused. Libraries open RTLD_NOW | RTLD_LOCAL.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace platform::os {

// The file a module name stands for ("Devora.dll" -> <suite>/libdevora.so), or nothing for an
// empty name or one that holds a separator or "..". A final extension is dropped.
PLATFORM_API std::optional<std::filesystem::path> resolveModuleName(std::string_view name);

// Loads a module by name from the suite folder. Null on failure with the last error set
// (kErrorInvalidName for a refused name, kErrorModNotFound when it cannot be loaded; the
// loader's own message is kept for moduleLoadError()). Each successful load must be paired with
// one freeModule.
PLATFORM_API HMODULE loadModule(std::string_view name);

// The loader's message for the thread's last failed loadModule ("" when none).
PLATFORM_API std::string moduleLoadError();

// A symbol of a loaded module, or null with the last error kErrorProcNotFound
// (kErrorInvalidHandle for a null module, which is never searched as "every loaded object").
PLATFORM_API void* moduleSymbol(HMODULE module, const char* symbol);

// Releases one load of a module; false for a null handle.
PLATFORM_API bool freeModule(HMODULE module);

// The absolute file of the module that contains the given address (empty when unknown).
PLATFORM_API std::filesystem::path moduleFileOf(const void* address);

// Owns one load of a module.
class PLATFORM_API Module {
public:
    Module() = default;
    explicit Module(std::string_view name) : m_handle(loadModule(name)) {}
    ~Module() { reset(); }
    Module(Module&& other) noexcept : m_handle(other.release()) {}
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    HMODULE handle() const { return m_handle; }
    HMODULE release() {
        HMODULE h = m_handle;
        m_handle = nullptr;
        return h;
    }
    void reset();

    template <typename Fn> Fn symbol(const char* name) const {
        return reinterpret_cast<Fn>(moduleSymbol(m_handle, name));
    }

private:
    HMODULE m_handle = nullptr;
};

} // namespace platform::os
