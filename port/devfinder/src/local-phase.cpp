// The local phase: every USB or parallel port of the spooler, and every USB printer that sysfs
// lists but no queue serves yet, is opened through the port dispatcher and asked for its device
// ID.
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "finder.h"
#include "platform/devnode/device-id.h"
#include "platform/devnode/devnode.h"
#include "platform/os/loader.h"
#include "platform/spooler/spooler.h"
#include "portsupport/portsupport.h"

namespace devfinder {
namespace {

constexpr const char* kDefaultDispatcher = "PORTACCESS.DLL";
constexpr DWORD kOpenAutomatic = 1;
constexpr DWORD kDeviceIdSize = 1024;
constexpr DWORD kDeviceIdTimeoutMs = 5000;
// Each device-ID value is taken into a 260-byte field.
constexpr std::size_t kFieldLimit = 259;

// The six dispatcher exports the phase takes, all required.
struct Dispatcher {
    platform::os::Module module;
    DWORD (*setIniFile)(const char*) = nullptr;
    DWORD (*open)(DWORD, const char*, const char*, HANDLE*) = nullptr;
    DWORD (*close)(HANDLE) = nullptr;
    DWORD (*write)(HANDLE, const void*, DWORD, DWORD*, DWORD) = nullptr;
    DWORD (*read)(HANDLE, void*, DWORD, DWORD*, DWORD) = nullptr;
    DWORD (*deviceId)(HANDLE, char*, DWORD, DWORD*, DWORD) = nullptr;
};

std::optional<Dispatcher> bindDispatcher() {
    Dispatcher d;
    d.module = loadNamedLibrary(SELECT_INFO_DEVACC_DLL, kDefaultDispatcher);
    if (!d.module)
        return std::nullopt;
    d.setIniFile = d.module.symbol<decltype(d.setIniFile)>("DevIO_SetDevIniFileName");
    d.open = d.module.symbol<decltype(d.open)>("DevIO_OpenDevice");
    d.close = d.module.symbol<decltype(d.close)>("DevIO_CloseDevice");
    d.write = d.module.symbol<decltype(d.write)>("DevIO_WriteData");
    d.read = d.module.symbol<decltype(d.read)>("DevIO_ReadData");
    d.deviceId = d.module.symbol<decltype(d.deviceId)>("DevIO_GetDeviceID");
    if (!d.setIniFile || !d.open || !d.close || !d.write || !d.read || !d.deviceId)
        return std::nullopt;
    const std::string stored = supportBinding().path();
    d.setIniFile(stored.empty() ? PORTSUPPORT_SETTINGS_FILE : stored.c_str());
    return d;
}

bool wanted(const Run& run, DWORD type) {
    return (type == PORT_USB && (run.flags & DISCOVERY_LOCAL_USB)) ||
           (type == PORT_LPT && (run.flags & DISCOVERY_LOCAL_LPT));
}

// Asks one port for its device ID and reports it when it names a model.
void askPort(Run& run, Dispatcher& d, const std::string& port, DWORD type, DWORD subtype) {
    HANDLE handle = nullptr;
    if (d.open(kOpenAutomatic, nullptr, port.c_str(), &handle) != 0 || !handle)
        return;
    char id[kDeviceIdSize] = {};
    DWORD length = 0;
    if (d.deviceId(handle, id, kDeviceIdSize, &length, kDeviceIdTimeoutMs) == 0 && length > 0) {
        // Keys count only as written: "mdl:" names no model here.
        const platform::devnode::DeviceIdFields t = platform::devnode::parseDeviceId(
            std::string_view(id, std::min<DWORD>(length, kDeviceIdSize)),
            platform::devnode::DeviceIdKeys::Exact, kFieldLimit);
        const std::string model = t.model.value_or("");
        const std::string manufacturer = t.manufacturer.value_or("");
        if (!model.empty()) {
            if (DISCOVERY_RECORD* r =
                    makeRecord(type, subtype, localMakerFlag(manufacturer), port, "", model,
                               t.description.value_or(""), manufacturer)) {
                deliver(run, r);
                freeRecord(r);
            }
        }
    }
    d.close(handle);
}

// The ports to ask, each printer once: the spooler's ports, then the USB printers of sysfs that
// no queue's port names (a printer plugged in before any queue was made for it).
std::vector<std::string> localPorts() {
    using platform::spooler::canonicalPortKey;
    std::vector<std::string> names;
    std::set<std::string> keys;
    if (const auto ports = platform::spooler::ports())
        for (const auto& port : *ports)
            if (keys.insert(canonicalPortKey(port.name)).second)
                names.push_back(port.name);
    for (const auto& node : platform::devnode::usbPrinterNodes())
        if (keys.insert(canonicalPortKey(node.portName)).second)
            names.push_back(node.portName);
    return names;
}

} // namespace

void runLocalPhase(Run& run) {
    auto typeCheck = supportBinding().get<PFN_DeviceTypeCheck>("DeviceTypeCheck");
    if (!typeCheck)
        return;
    auto dispatcher = bindDispatcher();
    if (!dispatcher)
        return;
    for (const std::string& port : localPorts()) {
        if (stopRequested(run))
            break;
        DWORD type = 0, subtype = 0;
        if (!typeCheck(nullptr, port.c_str(), &type, &subtype) || !wanted(run, type))
            continue;
        askPort(run, *dispatcher, port, type, subtype);
    }
}

} // namespace devfinder
