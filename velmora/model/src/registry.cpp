// Registry settings of the menu-setting program.
#include "velmora/model/registry.h"

#include "platform/os/lasterror.h"

namespace velmora::model {

namespace os = platform::os;

uint32_t CRegKeyAcc::SetString(std::string_view name, std::string_view text) const {
    if (!os::registry::setValue(m_root, m_path, name, os::RegistryValue::string(text))) {
        const uint32_t error = os::lastError();
        return error == 0 ? os::kErrorAccessDenied : error;
    }
    return 0;
}

uint32_t CRegKeyAcc::GetString(std::string_view name, std::string& text) const {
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
    const size_t nul = value->bytes.find('\0');
    text = value->bytes.substr(0, nul);
    return 0;
}

void CVQRegKeyAcc::OpenKey(std::string_view model, std::string_view program) {
    SetKeyName("SOFTWARE\\Veririd\\" + std::string(model) + "\\" + std::string(program));
    m_registryMode = true;
}

std::string CVQRegKeyAcc::GetPrinterName() const {
    std::string name;
    GetString("PrinterName", name);
    return name;
}

void CVQRegKeyAcc::SetPrinterName(std::string_view name) const {
    SetString("PrinterName", name);
}

void CVQRegKeyAcc::SaveWindowPos(int left, int top, int right, int bottom) const {
    SetString("X", std::to_string(left));
    SetString("Y", std::to_string(top));
    SetString("B", std::to_string(bottom));
    SetString("R", std::to_string(right));
}

WindowRect CVQRegKeyAcc::ReadWindowPos() const {
    WindowRect rect;
    GetString("X", rect.x);
    GetString("Y", rect.y);
    GetString("B", rect.b);
    GetString("R", rect.r);
    return rect;
}

} // namespace velmora::model
