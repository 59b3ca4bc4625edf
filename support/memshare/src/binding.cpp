// Binding the shared-information library by key.
#include "binding.h"

#include <map>
#include <mutex>

#include "platform/os/log.h"
#include "platform/os/profile.h"

namespace memshare {

namespace os = platform::os;

namespace {

constexpr const char* kSettingsFile = "Brisolt.ini";
constexpr const char* kSection = "Memshare_AccInfo";
constexpr std::size_t kValueSize = 256;

struct BindingTable {
    std::mutex lock;
    // Weak pointers, so the table does not keep a library loaded; the handles do. An expired entry
    // stays until its key is asked for again.
    std::map<std::string, std::weak_ptr<const Binding>> bindings;
};

BindingTable& table() {
    // Never destroyed: a handle may still let go of its binding while the process ends.
    static BindingTable* t = new BindingTable;
    return *t;
}

// Fn comes from the type of the field, so name must be the export with that signature. A missing
// export leaves the entry null.
template <typename Fn> void take(const os::Module& module, Fn& entry, const char* name) {
    entry = module.symbol<Fn>(name);
}

// Key "X" reads the setting DLL_X. A missing setting or a library that does not load is logged and
// gives null.
std::shared_ptr<const Binding> loadBinding(std::string_view key) {
    const std::string settingKey = "DLL_" + std::string(key);
    char value[kValueSize] = {};
    os::getPrivateProfileString(kSection, settingKey.c_str(), "", value, sizeof value,
                                kSettingsFile);
    if (value[0] == '\0') {
        os::logMessage(os::LogLevel::Warning, "memshare",
                       "no library under [" + std::string(kSection) + "] " + settingKey);
        return nullptr;
    }
    auto binding = std::make_shared<Binding>();
    binding->key = std::string(key);
    binding->module = os::Module(value);
    // Only a failed load refuses the binding; missing entry points do not.
    if (!binding->module) {
        os::logMessage(os::LogLevel::Error, "memshare",
                       std::string("cannot load ") + value + ": " + os::moduleLoadError());
        return nullptr;
    }
    const os::Module& m = binding->module;
    take(m, binding->getShareInformation, "GetShareInformation");
    take(m, binding->getShareInformationEx, "GetShareInformationEx");
    take(m, binding->freeShareInformation, "FreeShareInformation");
    take(m, binding->getApplicationStatus, "AP_GetApplicationStatus");
    take(m, binding->getApplicationExistNumber, "AP_GetApplicationExistNumber");
    take(m, binding->applicationStatusOn, "AP_ApplicationStatusOn");
    take(m, binding->applicationStatusOff, "AP_ApplicationStatusOff");
    take(m, binding->getMonitorStatus, "LM_GetMonitorStatus");
    take(m, binding->setDevicePassword, "AP_SetDevicePassword");
    take(m, binding->getDevicePassword, "AP_GetDevicePassword");
    return binding;
}

} // namespace

// The lock is held while loading too, so two threads asking for one key share a single binding
// instead of loading it twice.
std::shared_ptr<const Binding> acquireBinding(std::string_view key) {
    BindingTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.bindings.find(std::string(key));
    if (it != t.bindings.end()) {
        // Fails when the last handle has let go of the binding; the library is then loaded again,
        // with the setting read afresh.
        if (std::shared_ptr<const Binding> live = it->second.lock()) {
            return live;
        }
    }
    std::shared_ptr<const Binding> binding = loadBinding(key);
    if (binding) {
        // Replaces an expired entry of the same key. Failures are not stored, so the next call
        // tries again.
        t.bindings[std::string(key)] = binding;
    } else if (it != t.bindings.end()) {
        // The iterator is still valid, because the table has not changed since the search under
        // the same lock.
        t.bindings.erase(it);
    }
    return binding;
}

} // namespace memshare
