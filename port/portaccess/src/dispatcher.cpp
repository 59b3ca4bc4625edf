// The dispatcher's process-wide state and its kind registry.
#include "dispatcher.h"

#include <map>
#include <mutex>

#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "port-kind.h"
#include "portsupport/portsupport.h"

namespace portaccess {
namespace {

// The mutex guards both the library map and the USB cache, while the registry in kinds() lies
// outside it. The destructor frees the modules without taking it.
struct State {
    std::mutex mutex;
    std::map<DWORD, HMODULE> libraries; // kept until the dispatcher unloads
    UsbStatusCache usb{0xD8, true};
    ~State() {
        for (auto& [kind, module] : libraries)
            platform::os::freeModule(module);
    }
};

State& state() {
    static State s;
    return s;
}

// Built at first use, so a kind that registers during static initialisation finds the table
// constructed, whatever the order of the source files.
std::map<DWORD, const PortKind*>& kinds() {
    static std::map<DWORD, const PortKind*> table;
    return table;
}

} // namespace

portsupport::Binding& supportBinding() {
    static portsupport::Binding binding({"SetDevIniFileName", "RegOpenPort", "UnregOpenPort",
                                         "DeviceTypeCheck", "bIsWindowsVersionOK",
                                         "GetSelectInformation"});
    return binding;
}

std::string kindSettingsPath() {
    std::string path = supportBinding().path();
    return path.empty() ? std::string(PORTSUPPORT_SETTINGS_FILE) : path;
}

DWORD loadKindLibrary(DWORD kind, DWORD selectCode, const char* defaultName, HMODULE* module) {
    using namespace platform::os;
    State& s = state();
    // Held across the load as well, so two first opens of one kind cannot both load the library
    // and add it.
    std::lock_guard lock(s.mutex);
    if (auto it = s.libraries.find(kind); it != s.libraries.end()) {
        *module = it->second;
        return 0;
    }
    char name[PORTSUPPORT_PATH_SIZE] = {};
    auto select = supportBinding().get<PFN_GetSelectInformation>("GetSelectInformation");
    // Also falls back when GetSelectInformation is not bound; snprintf cuts an overlong default
    // name to fit.
    if (!select || !select(selectCode, name, sizeof name))
        std::snprintf(name, sizeof name, "%s", defaultName);
    HMODULE loaded = loadModule(name);
    if (!loaded) {
        logMessage(LogLevel::Warning, "portaccess",
                   std::string("port library ") + name + " does not load: " + moduleLoadError());
        return kErrorDllNotFound;
    }
    // Only a successful load is stored, so after a failure the next open tries again.
    s.libraries.emplace(kind, loaded);
    *module = loaded;
    return 0;
}

UsbStatusCache usbStatusCache() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.usb;
}

void setUsbStatusCache(UsbStatusCache cache) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.usb = cache;
}

void registerPortKind(const PortKind& kind) {
    // Keeps the address, so the kind must outlive the registry; a second registration under the
    // same number replaces the first.
    kinds()[kind.kind()] = &kind;
}

const PortKind* findPortKind(DWORD kind) {
    auto it = kinds().find(kind);
    return it == kinds().end() ? nullptr : it->second;
}

} // namespace portaccess
