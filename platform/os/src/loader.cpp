// Loading suite modules by name from the suite folder.
#include "platform/os/loader.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"

namespace platform::os {

namespace fs = std::filesystem;

namespace {
// Turns a module name into the path of a shared object in the suite folder, loads it, looks up its
// symbols, and finds the file that holds a given address. Loading goes through resolveModuleName
// first, so the path given to dlopen is built here and not taken from the caller. A refused name
// or a failed dlopen leaves a code in the thread's last error and a readable text in this string.
thread_local std::string t_loadError;
} // namespace

// Drops the last extension, lowers ASCII letters and adds the prefix and suffix: "Print.Core.DLL"
// becomes "print.core", then libprint.core.so in the suite folder. A name such as ".dll" leaves no
// stem and is refused.
std::optional<fs::path> resolveModuleName(std::string_view name) {
    try {
        if (!isBareFileName(name) || name.find("..") != std::string_view::npos) {
            return std::nullopt;
        }
        std::string stem(name);
        size_t dot = stem.rfind('.');
        if (dot != std::string::npos) {
            stem.resize(dot);
        }
        if (stem.empty()) {
            return std::nullopt;
        }
        for (char& c : stem) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        fs::path folder = suiteFolder();
        // Without a folder the result would be a bare file name, which dlopen looks up along the
        // system's library search path.
        if (folder.empty()) {
            return std::nullopt;
        }
        return folder / ("lib" + stem + ".so");
    } catch (...) {
        return std::nullopt;
    }
}

HMODULE loadModule(std::string_view name) {
    try {
        std::optional<fs::path> file = resolveModuleName(name);
        if (!file) {
            t_loadError = "refused module name \"" + std::string(name) + "\"";
            setLastError(kErrorInvalidName);
            return nullptr;
        }
        // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL
        // keeps the module's symbols out of the lookups of modules loaded later.
        void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* message = ::dlerror();
            t_loadError = message ? message : ("cannot load " + file->string());
            setLastError(kErrorModNotFound);
            return nullptr;
        }
        return handle;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
}

std::string moduleLoadError() {
    return t_loadError;
}

void* moduleSymbol(HMODULE module, const char* symbol) {
    if (!module) {
        // A null handle would mean "search every loaded object" to dlsym: never wanted here.
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    if (!symbol) {
        setLastError(kErrorProcNotFound);
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(module, symbol);
    if (!address) {
        setLastError(kErrorProcNotFound);
    }
    return address;
}

bool freeModule(HMODULE module) {
    if (!module) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    return ::dlclose(module) == 0;
}

fs::path moduleFileOf(const void* address) {
    try {
        Dl_info info = {};
        struct link_map* map = nullptr;
        if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
            return {};
        }
        std::error_code ec;
        // The main program's link map carries no name; the kernel knows its file.
        if (map && (!map->l_name || !*map->l_name)) {
            return fs::read_symlink("/proc/self/exe", ec);
        }
        if (!info.dli_fname || !*info.dli_fname) {
            return {};
        }
        fs::path file = fs::weakly_canonical(fs::absolute(info.dli_fname, ec), ec);
        return ec ? fs::path() : file;
    } catch (...) {
        return {};
    }
}

Module& Module::operator=(Module&& other) noexcept {
    // Moving a module onto itself must skip reset, which would unload the handle it is meant to
    // keep.
    if (this != &other) {
        reset();
        m_handle = other.release();
    }
    return *this;
}

void Module::reset() {
    if (m_handle) {
        freeModule(m_handle);
        // Clearing the handle makes a second reset do nothing, so the reference is given back
        // once.
        m_handle = nullptr;
    }
}

} // namespace platform::os
