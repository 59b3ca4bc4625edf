// The port accessor: every call goes to the transport of the port's flags.
#include "velmora/device/port-access.h"

namespace velmora::device {

using namespace model;

std::string DeviceAddress(std::string_view target) {
    return std::string(target.substr(0, 3) == "IP_" ? target.substr(3) : target);
}

CPortAcc::CPortAcc(const ProgramContext& context, DeviceEnvironment& environment)
    : m_direct(context, environment), m_network(context, environment),
      m_local(context, environment) {}

CPortAcc::~CPortAcc() = default;

bool CPortAcc::IsLocal() const {
    return (m_flags & PORT_FLAG_LOCAL) != 0;
}

bool CPortAcc::IsDirectIp() const {
    return (m_flags & PORT_FLAG_NETWORK) == PORT_FLAG_NETWORK && (m_flags & PORT_FLAG_RAW9100);
}

bool CPortAcc::IsSnmp() const {
    return (m_flags & PORT_FLAG_NETWORK) == PORT_FLAG_NETWORK && !(m_flags & PORT_FLAG_RAW9100);
}

void CPortAcc::Setup(const std::string& driverName, const std::string& printerName,
                     const std::string& target, PORT_FLAGS flags, const std::string& portName) {
    m_driverName = driverName;
    m_printerName = printerName;
    m_target = target;
    m_flags = flags;
    const std::string printer = driverName.empty() ? std::string() : printerName;
    if (IsDirectIp()) {
        m_direct.Setup(printer, target, flags, portName);
    } else if (IsLocal()) {
        m_local.Setup(printer, target, flags, portName);
    } else if (IsSnmp()) {
        m_network.SetAddress(DeviceAddress(target));
    }
}

bool CPortAcc::Open() {
    if (IsDirectIp()) {
        return m_direct.Open();
    }
    if (IsSnmp()) {
        if (m_networkOpen) {
            return true;
        }
        m_networkOpen = m_network.Open() != 0;
        return m_networkOpen;
    }
    if (IsLocal()) {
        const int32_t result = m_local.Open(m_driverName, m_target);
        return result == 0 || result == kLocalBusy;
    }
    return false;
}

bool CPortAcc::Write(const void* data, DWORD length, DWORD& written, DWORD timeoutMs) {
    written = 0;
    if (IsDirectIp()) {
        return m_direct.Write(data, length, written);
    }
    if (IsSnmp()) {
        // A job is no SNMP request: it goes out as one set, and the write reports failure.
        m_network.SendText(std::string_view(static_cast<const char*>(data), length));
        return false;
    }
    if (IsLocal()) {
        return m_local.Write(data, length, written, timeoutMs) == 0;
    }
    return false;
}

bool CPortAcc::Read(void* buffer, DWORD size, DWORD& got, DWORD timeoutMs) {
    got = 0;
    if (IsDirectIp()) {
        return m_direct.Read(buffer, size, got);
    }
    if (IsLocal()) {
        return m_local.Read(buffer, size, got, timeoutMs) == 0;
    }
    return false;
}

bool CPortAcc::Close() {
    if (IsDirectIp()) {
        m_direct.Close();
        return true;
    }
    if (IsSnmp()) {
        if (!m_networkOpen) {
            return false;
        }
        if (m_network.Close() != 0) {
            m_networkOpen = false;
        }
        return true;
    }
    if (IsLocal()) {
        const int32_t result = m_local.Close();
        return result == 0;
    }
    return false;
}

std::optional<StatusRecord> CPortAcc::ReportStatus(std::string_view reply) {
    if (IsDirectIp()) {
        return m_direct.ReportStatus(reply);
    }
    if (IsLocal()) {
        return m_local.ReportStatus(reply);
    }
    return std::nullopt;
}

std::string CPortAcc::GetDevicePassword() {
    if (IsDirectIp()) {
        return m_direct.GetDevicePassword();
    }
    if (IsLocal()) {
        return m_local.GetDevicePassword();
    }
    return {};
}

bool CPortAcc::SetDevicePassword(const std::string& password) {
    if (IsDirectIp()) {
        return m_direct.SetDevicePassword(password);
    }
    if (IsLocal()) {
        return m_local.SetDevicePassword(password);
    }
    return false;
}

bool CPortAcc::WriteSettingsNetwork(const std::vector<std::string>& commands,
                                    const std::vector<std::string>& values) {
    return IsSnmp() && m_network.WriteSettings(commands, values);
}

std::string CPortAcc::GetUserCodeNetwork() {
    std::string code;
    if (IsSnmp() && m_network.GetUserCode(code)) {
        return code;
    }
    return {};
}

void CPortAcc::ReloadDirectIpLibrary() {
    if (IsDirectIp()) {
        m_direct.ReloadLibrary();
    }
}

} // namespace velmora::device
