// Per-user settings of the menu-setting program in the registry store: the printer last chosen
// and the main window's rectangle, under SOFTWARE\Veririd\<model>\<program> of the current user,
// used in registry mode (the model file's [OPT] PRINTERMODEL is not empty).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/registry.h"

namespace velmora::model {

class RegistryKey {
public:
    // The longest value a read accepts (bytes); a larger value is not read.
    static constexpr size_t kMaxValueBytes = 32 * 1024;

    explicit RegistryKey(platform::os::Hive root) : m_root(root) {}
    virtual ~RegistryKey() = default;

    virtual void setKeyName(std::string path) { m_path = std::move(path); }
    const std::string& getKeyName() const { return m_path; }

    // Writes a text value, creating the key; 0 or a system error code.
    uint32_t setString(std::string_view name, std::string_view text) const;
    // Reads a value of any type as text (up to its first NUL); 0 or a system error code, the
    // output unchanged on failure. A value larger than kMaxValueBytes is refused with
    // ERROR_MORE_DATA.
    uint32_t getString(std::string_view name, std::string& text) const;

private:
    platform::os::Hive m_root;
    std::string m_path;
};

struct WindowRect {
    std::string x, y, b, r; // left, top, bottom, right as stored (texts)
};

class SettingsKey : public RegistryKey {
public:
    SettingsKey() : RegistryKey(platform::os::Hive::CurrentUser) {}

    // Sets the key path SOFTWARE\Veririd\<model>\<program> and switches registry mode on.
    void openKey(std::string_view model, std::string_view program);
    bool isRegistryMode() const { return m_registryMode; }

    std::string getPrinterName() const;
    // 0, or the system error code of the write that failed (the store stays as it was).
    uint32_t setPrinterName(std::string_view name) const;
    uint32_t saveWindowPos(int left, int top, int right, int bottom) const;
    WindowRect readWindowPos() const;

private:
    bool m_registryMode = false;
};

} // namespace velmora::model
