// Registry settings of the menu-setting program.
#include "velmora/model/registry.h"

#include "platform/os/lasterror.h"

namespace velmora::model {

namespace os = platform::os;

uint32_t RegistryKey::setString(std::string_view name, std::string_view text) const {
    if (!os::registry::setValue(m_root, m_path, name, os::RegistryValue::string(text))) {
        // A failed write whose last error reads 0 becomes "access denied", because callers take 0
        // as success.
        const uint32_t error = os::lastError();
        return error == 0 ? os::kErrorAccessDenied : error;
    }
    return 0;
}

// Changes text only on success; on an error the caller's earlier content stays, which
// getPrinterName() and readWindowPos() rely on for their defaults.
uint32_t RegistryKey::getString(std::string_view name, std::string& text) const {
    // An empty path means the root itself, which needs no existence check.
    if (!m_path.empty() && !os::registry::keyExists(m_root, m_path)) {
        return os::kErrorFileNotFound;
    }
    const std::optional<os::RegistryValue> value = os::registry::getValue(m_root, m_path, name);
    if (!value) {
        return os::kErrorFileNotFound;
    }
    if (value->bytes.size() > kMaxValueBytes) {
        return os::kErrorMoreData;
    }
    // Cuts the value at its first NUL, which drops a stored terminator; without one, find() gives
    // npos and substr() keeps all the bytes.
    const size_t nul = value->bytes.find('\0');
    text = value->bytes.substr(0, nul);
    return 0;
}

void SettingsKey::openKey(std::string_view model, std::string_view program) {
    setKeyName("SOFTWARE\\Veririd\\" + std::string(model) + "\\" + std::string(program));
    m_registryMode = true;
}

std::string SettingsKey::getPrinterName() const {
    std::string name;
    getString("PrinterName", name);
    return name;
}

uint32_t SettingsKey::setPrinterName(std::string_view name) const {
    return setString("PrinterName", name);
}

// Stops at the first failure without undoing earlier writes: if "B" fails, "X" and "Y" are already
// new while "R" is still old.
uint32_t SettingsKey::saveWindowPos(int left, int top, int right, int bottom) const {
    for (const auto& [name, value] :
         {std::pair{"X", left}, {"Y", top}, {"B", bottom}, {"R", right}}) {
        if (const uint32_t error = setString(name, std::to_string(value))) {
            return error;
        }
    }
    return 0;
}

// Errors are ignored on purpose of the defaults: a value that cannot be read leaves its field as
// WindowRect set it up.
WindowRect SettingsKey::readWindowPos() const {
    WindowRect rect;
    getString("X", rect.x);
    getString("Y", rect.y);
    getString("B", rect.b);
    getString("R", rect.r);
    return rect;
}

} // namespace velmora::model
