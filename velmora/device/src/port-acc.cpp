// The port accessor: every call goes to the transport of the port's flags.
#include "velmora/device/port-access.h"

namespace velmora::device {

using namespace model;

// "IP_printer1" gives "printer1"; a target without that exact prefix is returned unchanged.
std::string deviceAddress(std::string_view target) {
    return std::string(target.substr(0, 3) == "IP_" ? target.substr(3) : target);
}

// All three transports exist from the start, whatever the port. The flags given to setup decide at
// each call which one is used.
PortAccess::PortAccess(const ProgramContext& context, DeviceEnvironment& environment)
    : m_direct(context, environment), m_network(context, environment),
      m_local(context, environment) {}

PortAccess::~PortAccess() = default;

bool PortAccess::isLocal() const {
    return (m_flags & kPortFlagLocal) != 0;
}

// The network constant is compared whole rather than tested for any bit, so a partial match does
// not count. The raw 9100 flag then splits network ports between this test and isSnmp, which can
// never both hold. With flags of 0 no transport matches, and open, write and read fail.
bool PortAccess::isDirectIp() const {
    return (m_flags & kPortFlagNetwork) == kPortFlagNetwork && (m_flags & kPortFlagRaw9100);
}

bool PortAccess::isSnmp() const {
    return (m_flags & kPortFlagNetwork) == kPortFlagNetwork && !(m_flags & kPortFlagRaw9100);
}

void PortAccess::setup(const std::string& driverName, const std::string& printerName,
                       const std::string& target, PortFlags flags, const std::string& portName) {
    m_driverName = driverName;
    m_printerName = printerName;
    m_target = target;
    // The flags must be stored before the tests below, because those read m_flags.
    m_flags = flags;
    // Without a driver name the transports get an empty printer name, though m_printerName keeps
    // the real one.
    const std::string printer = driverName.empty() ? std::string() : printerName;
    if (isDirectIp()) {
        m_direct.setup(printer, target, flags, portName);
    } else if (isLocal()) {
        m_local.setup(printer, target, flags, portName);
    } else if (isSnmp()) {
        // Only here is the "IP_" prefix taken off; the other two transports get the target as it
        // stands.
        m_network.setAddress(deviceAddress(target));
    }
}

bool PortAccess::open() {
    if (isDirectIp()) {
        return m_direct.open();
    }
    if (isSnmp()) {
        // A repeated open reuses the session, so the one flag stands for any number of opens and
        // the first successful close ends it.
        if (m_networkOpen) {
            return true;
        }
        m_networkOpen = m_network.open() != 0;
        return m_networkOpen;
    }
    if (isLocal()) {
        const int32_t result = m_local.open(m_driverName, m_target);
        // A busy local port counts as open.
        return result == 0 || result == kLocalBusy;
    }
    return false;
}

bool PortAccess::write(const void* data, DWORD length, DWORD& written, DWORD timeoutMs) {
    // Cleared first so that a path which sends nothing reports no bytes.
    written = 0;
    if (isDirectIp()) {
        return m_direct.write(data, length, written);
    }
    if (isSnmp()) {
        // A job is no SNMP request: it goes out as one set, and the write reports failure.
        m_network.sendText(std::string_view(static_cast<const char*>(data), length));
        return false;
    }
    if (isLocal()) {
        return m_local.write(data, length, written, timeoutMs) == 0;
    }
    return false;
}

// SNMP ports have no byte stream to read: they fail with got at 0, as do ports without flags.
bool PortAccess::read(void* buffer, DWORD size, DWORD& got, DWORD timeoutMs) {
    got = 0;
    if (isDirectIp()) {
        return m_direct.read(buffer, size, got);
    }
    if (isLocal()) {
        return m_local.read(buffer, size, got, timeoutMs) == 0;
    }
    return false;
}

bool PortAccess::close() {
    if (isDirectIp()) {
        m_direct.close();
        return true;
    }
    // Closing a session that is not open reports false. If the transport's close returns 0, the
    // session stays marked open and the next open reuses it, yet this call still returns true.
    if (isSnmp()) {
        if (!m_networkOpen) {
            return false;
        }
        if (m_network.close() != 0) {
            m_networkOpen = false;
        }
        return true;
    }
    if (isLocal()) {
        const int32_t result = m_local.close();
        return result == 0;
    }
    return false;
}

// Only the two transports that can read a reply take its status; other ports give no record.
std::optional<StatusRecord> PortAccess::reportStatus(std::string_view reply) {
    if (isDirectIp()) {
        return m_direct.reportStatus(reply);
    }
    if (isLocal()) {
        return m_local.reportStatus(reply);
    }
    return std::nullopt;
}

std::string PortAccess::getDevicePassword() {
    if (isDirectIp()) {
        return m_direct.getDevicePassword();
    }
    if (isLocal()) {
        return m_local.getDevicePassword();
    }
    return {};
}

bool PortAccess::setDevicePassword(const std::string& password) {
    if (isDirectIp()) {
        return m_direct.setDevicePassword(password);
    }
    if (isLocal()) {
        return m_local.setDevicePassword(password);
    }
    return false;
}

bool PortAccess::writeSettingsNetwork(const std::vector<std::string>& commands,
                                      const std::vector<std::string>& values) {
    return isSnmp() && m_network.writeSettings(commands, values);
}

std::string PortAccess::getUserCodeNetwork() {
    std::string code;
    // The code is returned only on success, so text left behind by a failed lookup does not get
    // out.
    if (isSnmp() && m_network.getUserCode(code)) {
        return code;
    }
    return {};
}

void PortAccess::reloadDirectIpLibrary() {
    if (isDirectIp()) {
        m_direct.reloadLibrary();
    }
}

} // namespace velmora::device
