// The support-library binding module of the port libraries.
#include "portsupport/binding.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/os/profile.h"
#include "platform/os/runtime.h"

namespace portsupport {
namespace {

// Binds a support library at run time: the settings file names the library, and the exports listed
// at construction are looked up in it. bindLocked does the work and stores the module and its
// entry table only once every name has resolved, so a binding is either complete or empty. The
// public methods take m_mutex and leave the work to the helpers ending in Locked, which expect it
// to be held. A pointer got from entry must not be used after an unbind or a new bind, since
// either lets go of the module behind it.
constexpr const char* kDefaultLibrary = "PORTSUPPORT.DLL";
constexpr uint32_t kErrorInvalidDll = 1154; // a library lacking an export of the subset

bool opensForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    // Opening a directory with O_RDONLY succeeds too, so the file type needs its own check.
    return std::filesystem::is_regular_file(path);
}

} // namespace

std::string enterpriseArc(const Binding& binding) {
    std::string arc =
        platform::os::profileString(binding.settingsFile(), "SNMP", "ENTERPRISE_ARC", "");
    return arc.empty() ? "1.3.6.1.4.1.99999" : arc;
}

std::string settingsFileFor(std::string_view name) {
    std::string file = name.empty() ? std::string(PORTSUPPORT_SETTINGS_FILE) : std::string(name);
    // A name with a slash is taken as a path of its own: "./a.ini" stays as it is, while "a.ini"
    // is joined to the suite folder.
    if (file.find('/') != std::string::npos)
        return file;
    std::filesystem::path folder = platform::os::suiteFolder();
    if (folder.empty())
        return {};
    return (folder / file).string();
}

Binding::Binding(std::initializer_list<const char*> names) {
    for (const char* n : names)
        m_names.emplace_back(n);
}

Binding::~Binding() {
    std::lock_guard lock(m_mutex);
    unbindLocked();
}

DWORD Binding::setPath(const char* path) {
    std::lock_guard lock(m_mutex);
    std::string text = path ? path : "";
    // Cut to leave room for the terminating NUL in a buffer of PORTSUPPORT_PATH_SIZE bytes.
    if (text.size() >= PORTSUPPORT_PATH_SIZE)
        text.resize(PORTSUPPORT_PATH_SIZE - 1);
    m_path = text;
    // A library that is already bound stays bound; the new path picks a library only at the next
    // bind. entry below locks m_mutex again on this thread, so the mutex has to be recursive.
    if (!m_module && !bindLocked())
        return platform::os::lastError();
    // portsupport reads the same settings file as this library, also right after the binding
    // that this call made.
    if (auto pass = reinterpret_cast<PFN_SetDevIniFileName>(entry("SetDevIniFileName")))
        pass(m_path.c_str());
    platform::os::setLastError(0);
    return 0;
}

bool Binding::ensureBound() {
    std::lock_guard lock(m_mutex);
    if (m_module) {
        platform::os::setLastError(0);
        return true;
    }
    return bindLocked();
}

// Unlike ensureBound, this drops a live binding and reads the settings file afresh.
bool Binding::bind() {
    std::lock_guard lock(m_mutex);
    return bindLocked();
}

bool Binding::bound() const {
    std::lock_guard lock(m_mutex);
    return m_module != nullptr;
}

void Binding::unbind() {
    std::lock_guard lock(m_mutex);
    unbindLocked();
}

void* Binding::entry(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    if (!m_module)
        return nullptr;
    // m_names and m_entries run in parallel; a set m_module guarantees that both have the same
    // length.
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return m_entries[i];
    return nullptr;
}

std::string Binding::path() const {
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::string Binding::settingsFile() const {
    std::lock_guard lock(m_mutex);
    return settingsFileFor(m_path);
}

bool Binding::bindLocked() {
    using namespace platform::os;
    // The old binding goes first, so a failed rebind leaves nothing bound rather than the former
    // library.
    unbindLocked();
    const std::string file = settingsFileFor(m_path);
    if (file.empty() || !opensForReading(file)) {
        logMessage(LogLevel::Warning, "portsupport", "settings file missing: " + file);
        setLastError(kErrorDllNotFound);
        return false;
    }
    std::string name = profileString(file, "DLLFileName", "MODULE_COMLIB_DLL", "");
    if (name.empty())
        name = kDefaultLibrary;
    // The library is a module name of the suite folder; a name that would reach elsewhere is
    // refused by the loader as much as a missing file.
    auto resolved = resolveModuleName(name);
    if (!resolved || !opensForReading(resolved->string())) {
        logMessage(LogLevel::Warning, "portsupport", "support library not found: " + name);
        setLastError(kErrorDllNotFound);
        return false;
    }
    HMODULE module = loadModule(name);
    if (!module) {
        logMessage(LogLevel::Warning, "portsupport",
                   "support library does not load: " + moduleLoadError());
        setLastError(kErrorDllNotFound);
        return false;
    }
    // Collected locally, so a missing export leaves the members in their unbound state.
    std::vector<void*> entries;
    for (const std::string& n : m_names) {
        void* fn = moduleSymbol(module, n.c_str());
        if (!fn) {
            logMessage(LogLevel::Warning, "portsupport", "support library lacks " + n);
            freeModule(module);
            // Set after the logging and unloading, so that neither can replace the code the caller
            // reads.
            setLastError(kErrorInvalidDll);
            return false;
        }
        entries.push_back(fn);
    }
    m_module = module;
    m_entries = std::move(entries);
    setLastError(0);
    return true;
}

void Binding::unbindLocked() {
    if (m_module) {
        platform::os::freeModule(m_module);
        m_module = nullptr;
    }
    m_entries.clear();
}

} // namespace portsupport
