// The port kind of the printer and the binding of the accessor.
#include "platform/os/loader.h"
#include "velmora/device/print-port.h"
#include "velmora/model/ini.h"

namespace velmora::device {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool isLptPort(std::string_view port) {
    return port.find("LPT") != std::string_view::npos;
}

// Kind 1 is a name that begins with "USB", such as "USB001"; kind 2 has it further on. On false
// the kind is left alone.
bool getUsbPortKind(std::string_view port, int& kind) {
    if (port.substr(0, 3).find("USB") != std::string_view::npos) {
        kind = 1;
        return true;
    }
    if (port.find("USB") != std::string_view::npos) {
        kind = 2;
        return true;
    }
    return false;
}

// Counts only within the leading run of permitted characters, so a suffix such as "_1" does not
// matter. Three dots among digits give kind 1, with neither the range nor the presence of the
// numbers checked: "..." passes. One colon among letters and digits gives kind 2, as in
// "host:9100".
bool checkIpPortName(std::string_view port, int& kind) {
    if (port.substr(0, 3).find("IP_") != std::string_view::npos) {
        port.remove_prefix(3);
    }
    int dots = 0;
    for (char c : port) {
        if (c == '.') {
            ++dots;
        } else if (!isDigit(c)) {
            break;
        }
    }
    if (dots == 3) {
        kind = 1;
        return true;
    }
    int colons = 0;
    for (char c : port) {
        if (c == ':') {
            ++colons;
        } else if (!isDigit(c) && !isLetter(c)) {
            break;
        }
    }
    if (colons == 1) {
        kind = 2;
        return true;
    }
    return false;
}

// The tests run in order and the first match wins, so a name holding "LPT" never reaches the
// network test. On false the flags are 0, which PortAccess treats as no transport.
bool PrintPort::resolvePortType(const std::string& printer, const std::string& port,
                                PortFlags& flags) {
    flags = 0;
    if (isLptPort(port)) {
        flags = model::kPortFlagLocal | model::kPortFlagLpt;
        return true;
    }
    int kind = 0;
    if (getUsbPortKind(port, kind)) {
        flags = model::kPortFlagLocal | (kind == 1 ? model::kPortFlagUsb1 : model::kPortFlagUsb2);
        return true;
    }
    bool network = false;
    const std::string folder = getDriverFolder(printer);
    if (folder.empty()) {
        // The kind is not used after this, because both name forms lead to the same flags.
        network = checkIpPortName(port, kind);
    } else {
        // The driver's own port test; the driver folder is always empty here, so the suite
        // folder's plug-in would be the one asked.
        using IsValidPortFn = BOOL (*)(const char*);
        platform::os::Module plugIn("VIZUDADE.DLL");
        auto isValid = plugIn.symbol<IsValidPortFn>("IsValidPort");
        // A plug-in without the function counts as a refusal.
        network = isValid && isValid(port.c_str());
    }
    if (!network) {
        return false;
    }
    flags = model::kPortFlagNetwork;
    // This one flag decides whether PortAccess talks to the port directly or over SNMP.
    if (model::ModelFile(m_program).isRaw9100Allowed()) {
        flags |= model::kPortFlagRaw9100;
    }
    return true;
}

// Empty whenever there is no driver folder, no lookup function or no result; setPrinter then keeps
// the port name as the target.
std::string PrintPort::getIpAddress(const std::string& printer) {
    if (getDriverFolder(printer).empty()) {
        return {};
    }
    using GetIpAddressFn = BOOL (*)(const char*, char*, DWORD);
    platform::os::Module plugIn("VIZUDADE.DLL");
    auto lookup = plugIn.symbol<GetIpAddressFn>("GetIPAddress");
    char buffer[260] = {};
    if (!lookup || !lookup(getPortName(printer).c_str(), buffer, sizeof buffer)) {
        return {};
    }
    return buffer;
}

// The port comes from the program's current info, not from the printer argument, which serves the
// driver and address lookups. A failed resolve needs no check here, since its flags of 0 make the
// accessor refuse to open. The port name is passed on separately even when an address replaces it
// as the target.
void PrintPort::setPrinter(const std::string& printer) {
    const std::string port = m_program.info().getPortName();
    std::string target = port;
    PortFlags flags = 0;
    resolvePortType(printer, port, flags);
    if ((flags & model::kPortFlagNetwork) == model::kPortFlagNetwork) {
        const std::string address = getIpAddress(printer);
        if (!address.empty()) {
            target = address;
        }
    }
    m_port.setup(getDriverName(printer), printer, target, flags, port);
}

} // namespace velmora::device
