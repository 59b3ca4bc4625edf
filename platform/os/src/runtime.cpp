// The suite folder, the per-user runtime and configuration folders, where settings files are
// read and written, and object-name escaping.
#include "platform/os/runtime.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/lasterror.h"
#include "posix-util.h"

namespace platform::os {

namespace fs = std::filesystem;

namespace {

// An object of this library with internal linkage, so that its address always lies inside it.
const char kLibraryAnchor = 0;

// The folder of this library, found once: every suite library lives beside it.
const fs::path& libraryFolder() {
    static const fs::path folder = [] {
        Dl_info info = {};
        if (::dladdr(&kLibraryAnchor, &info) == 0 || !info.dli_fname) {
            return fs::path();
        }
        std::error_code ec;
        fs::path file = fs::weakly_canonical(fs::absolute(info.dli_fname, ec), ec);
        return file.parent_path();
    }();
    return folder;
}

bool isAbsoluteEnv(const char* value) {
    return value && value[0] == '/';
}

// Creates folder (mode 0700) when missing and checks that it is a real folder of the effective
// user, tightening its mode to 0700. False with the last error set otherwise.
bool ensurePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        detail::setLastErrorFromErrno();
        return false;
    }
    struct stat st = {};
    if (::lstat(folder.c_str(), &st) != 0) {
        detail::setLastErrorFromErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        setLastError(kErrorAccessDenied);
        return false;
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        setLastError(kErrorAccessDenied);
        return false;
    }
    return true;
}

bool isDirectory(const char* path) {
    struct stat st = {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsoluteEnv(home)) {
        return home;
    }
    struct passwd pw = {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found &&
        isAbsoluteEnv(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

uint64_t fnv1a64(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool isPlainNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// The folder VERIRID_SUITE_DIR names, when it names an existing one.
// Every settings read resolves its file, so a folder the variable named is kept for as long as
// the variable's text stays the same: a folder once found is not looked for again.
std::optional<fs::path> namedSuiteFolder() {
    const char* named = std::getenv("VERIRID_SUITE_DIR");
    if (!named || !*named) {
        return std::nullopt;
    }
    static std::mutex lock;
    static std::string keptText;
    static fs::path keptFolder;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (keptText == named) {
            return keptFolder;
        }
    }
    if (!isDirectory(named)) {
        return std::nullopt;
    }
    std::error_code ec;
    fs::path folder = fs::absolute(named, ec);
    if (ec) {
        return std::nullopt;
    }
    folder = folder.lexically_normal();
    std::lock_guard<std::mutex> guard(lock);
    keptText = named;
    keptFolder = folder;
    return folder;
}

// The configuration folder as the environment names it, neither made nor checked; empty when
// there is neither XDG_CONFIG_HOME nor a home folder.
fs::path configFolderPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (isAbsoluteEnv(xdg)) {
        return fs::path(xdg) / kSuiteName;
    }
    std::string home = homeFolder();
    return home.empty() ? fs::path() : fs::path(home) / ".config" / kSuiteName;
}

// A folder path without a trailing separator, for comparing folders.
fs::path folderKey(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

} // namespace

fs::path suiteFolder() {
    try {
        if (std::optional<fs::path> named = namedSuiteFolder()) {
            return *named;
        }
        return libraryFolder();
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

fs::path runtimeFolder() {
    try {
        const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        fs::path folder;
        if (isAbsoluteEnv(xdg) && isDirectory(xdg)) {
            folder = fs::path(xdg) / kSuiteName;
        } else {
            folder =
                fs::path("/tmp") / (std::string(kSuiteName) + "-" + std::to_string(::geteuid()));
        }
        if (!ensurePrivateFolder(folder)) {
            setLastError(kErrorAccessDenied);
            return {};
        }
        return folder;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

fs::path configFolder() {
    try {
        fs::path folder = configFolderPath();
        if (folder.empty()) {
            setLastError(kErrorPathNotFound);
            return {};
        }
        std::error_code ec;
        fs::create_directories(folder.parent_path(), ec);
        if (ec) {
            detail::setLastErrorFromErrno(ec.value());
            return {};
        }
        if (!ensurePrivateFolder(folder)) {
            return {};
        }
        return folder;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

SettingsFolders settingsFolders() {
    try {
        if (std::optional<fs::path> named = namedSuiteFolder()) {
            return {{}, {}, *named, true};
        }
        return {configFolderPath(), kMachineSettingsFolder, libraryFolder(), false};
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

SettingsFile resolveSettingsFile(const fs::path& file, const SettingsFolders& folders) {
    fs::path name;
    if (!folders.suite.empty() && isBareFileName(file.native())) {
        name = file;
    } else if (!folders.suite.empty() && file.is_absolute() &&
               folderKey(file.parent_path()) == folderKey(folders.suite) &&
               isBareFileName(file.filename().native())) {
        name = file.filename();
    } else {
        return {file, file};
    }
    const fs::path shipped = folders.suite / name;
    if (folders.inPlace) {
        return {shipped, shipped};
    }
    SettingsFile result{shipped, folders.user.empty() ? fs::path() : folders.user / name};
    for (const fs::path& layer : {folders.user, folders.machine}) {
        struct stat st = {};
        if (!layer.empty() && ::stat((layer / name).c_str(), &st) == 0) {
            result.read = layer / name;
            break;
        }
    }
    return result;
}

fs::path settingsReadPath(const fs::path& file) {
    try {
        return resolveSettingsFile(file, settingsFolders()).read;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

fs::path settingsWritePath(const fs::path& file) {
    try {
        const SettingsFolders folders = settingsFolders();
        SettingsFile resolved = resolveSettingsFile(file, folders);
        if (resolved.write.empty()) {
            setLastError(kErrorPathNotFound);
            return {};
        }
        if (!folders.user.empty() && resolved.write.parent_path() == folders.user &&
            configFolder().empty()) {
            return {};
        }
        return resolved.write;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

std::string escapeObjectName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr size_t kMaxLength = 200;
    constexpr size_t kHashLength = 17; // '~' and 16 hex digits

    if (name.empty()) {
        return "%";
    }
    std::string out;
    out.reserve(name.size());
    const bool dotsOnly = name == "." || name == "..";
    for (unsigned char c : name) {
        if (isPlainNameChar(c) && !dotsOnly) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    if (out.size() > kMaxLength) {
        // Cut on a whole character (never inside a %XX triple) and add a hash of the whole name;
        // '~' never appears in an uncut name, so a cut name cannot equal an uncut one.
        size_t cut = kMaxLength - kHashLength;
        if (cut >= 1 && out[cut - 1] == '%') {
            cut -= 1;
        } else if (cut >= 2 && out[cut - 2] == '%') {
            cut -= 2;
        }
        out.resize(cut);
        uint64_t hash = fnv1a64(name);
        out.push_back('~');
        for (int shift = 60; shift >= 0; shift -= 4) {
            out.push_back(kHex[(hash >> shift) & 15]);
        }
    }
    return out;
}

std::optional<std::string> decodePercentEscapes(std::string_view text) {
    try {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                out.push_back(text[i]);
                continue;
            }
            int hi = i + 2 < text.size() ? detail::hexDigit(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? detail::hexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        }
        return out;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
}

bool isBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

} // namespace platform::os
