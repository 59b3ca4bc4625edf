// The binding module every port library carries (static target portsupport_binding): it keeps the
// library's settings-file path, finds portsupport through that file's [DLLFileName]
// MODULE_COMLIB_DLL (default "PORTSUPPORT.DLL", a module name loaded from the suite folder only),
// loads it and takes the subset of its exports the library needs, all or none.
//
//   static portsupport::Binding g_support({"SetDevIniFileName", "GetPrinterInfo5",
//                                          "DeviceTypeCheck"});
//   SUITE_API DWORD Std_SetDevIniFileName(const char* path) { return g_support.setPath(path); }
//   if (!g_support.ensureBound()) return platform::os::lastError();   // 1157 or 1154
//   auto typeCheck = g_support.get<PFN_DeviceTypeCheck>("DeviceTypeCheck");
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/wintypes.h"
#include "portsupport/portsupport.h"

namespace portsupport {

class Binding {
public:
    // names: the exports of portsupport the library needs; every one is required.
    Binding(std::initializer_list<const char*> names);
    ~Binding(); // frees portsupport when bound (the library is unloading)
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // The path setter (<prefix>_SetDevIniFileName): stores the path, binds when unbound (the
    // binding reads the stored path), and passes the path on to portsupport's SetDevIniFileName
    // when the subset holds it, so both read the same file. 0 when bound afterwards, else the
    // binding's error (1157 or 1154).
    DWORD setPath(const char* path);

    // Binds when unbound. False with the last error 1157 (settings file, folder or library
    // missing or not loadable) or 1154 (an export of the subset missing); true with last error 0.
    bool ensureBound();
    // Binds afresh (clears any binding first).
    bool bind();
    bool bound() const;
    void unbind();

    // An entry point of the subset, or null while unbound.
    void* entry(std::string_view name) const;
    template <typename Fn> Fn get(std::string_view name) const {
        return reinterpret_cast<Fn>(entry(name));
    }

    // The stored path ("" until set) and the settings file it stands for: a name without '/' is
    // a file in the suite folder, "VKDevInf.ini" when the stored path is empty.
    std::string path() const;
    std::string settingsFile() const;

private:
    bool bindLocked();
    void unbindLocked();

    mutable std::recursive_mutex m_mutex;
    std::vector<std::string> m_names;
    std::vector<void*> m_entries;
    HMODULE m_module = nullptr;
    std::string m_path;
};

// The device maker's private-enterprise arc, under which the ready state and the status table
// lie: [SNMP] ENTERPRISE_ARC of the binding's settings file, else "1.3.6.1.4.1.99999".
std::string enterpriseArc(const Binding& binding);

// The file a settings-file name stands for: "VKDevInf.ini" for an empty name, a name without
// '/' joined to the suite folder, any other name as given.
std::string settingsFileFor(std::string_view name);

} // namespace portsupport
