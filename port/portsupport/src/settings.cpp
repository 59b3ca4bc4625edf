// The settings file VKDevInf.ini: its location and the values GetSelectInformation reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "internal.h"
#include "platform/os/locks.h"
#include "platform/os/profile.h"
#include "portsupport/binding.h"
#include "portsupport/portsupport.h"

namespace portsupport::detail {
namespace {

// The settings-file name of this process and the desktop-wide mutex around its update.
std::mutex g_nameMutex;
// Guarded by g_nameMutex. It stays empty until SetDevIniFileName stores a name, and
// settingsFileFor turns it into the path that is used.
std::string g_name;

constexpr uint32_t kSettingsMutexWaitMs = 30000;

// The mutex is opened once, on the first call, and kept for the life of the process. If opening
// fails, the null result is kept as well, so callers have to test the pointer.
platform::os::NamedMutex* settingsMutex() {
    static std::unique_ptr<platform::os::NamedMutex> mutex =
        platform::os::NamedMutex::open("PORTSUPPORT_MUTEX");
    return mutex.get();
}

// Created with the library, as the name update expects it to exist.
[[maybe_unused]] const bool g_mutexReady = settingsMutex() != nullptr;

struct SelectKey {
    DWORD code;
    const char* section;
    const char* key;
};

// Maps the codes callers pass to a section and key of the settings file. findSelectKey compares
// entry by entry, so the codes may have gaps and need no order, but each must occur once, as the
// first match wins.
constexpr SelectKey kSelectKeys[] = {
    {1, "VERSION", "Version"},
    {100, "PRODUCT", "CORP_NAME"},
    {101, "PRODUCT", "COPYRIGHT"},
    {102, "PRODUCT", "PRODUCTNAME"},
    {120, "REGISTRY", "COMPANY_NAME"},
    {200, "DLLFileName", "MODULE_DEVACC_DLL"},
    {201, "DLLFileName", "MODULE_STDACC_DLL"},
    {202, "DLLFileName", "MODULE_USBACC_DLL"},
    {203, "DLLFileName", "MODULE_LPTACC_DLL"},
    {204, "DLLFileName", "MODULE_9100AC_DLL"},
    {205, "DLLFileName", "MODULE_SNMPAC_DLL"},
    {220, "DLLFileName", "MODULE_GETIPA_DLL"},
    {221, "DLLFileName", "MODULE_QORSNMP_DLL"},
    {222, "DLLFileName", "MODULE_PT9100_DLL"},
    {223, "DLLFileName", "MODULE_DISCVR_DLL"},
    {224, "DLLFileName", "MODULE_GETIPA_DRV"},
    {225, "DLLFileName", "MODULE_QORSNMP_DRV"},
    {230, "DLLFileName", "MODULE_PRSUPL_DLL"},
    {240, "DLLFileName", "FILE_QORPAR_DAT"},
    {241, "DLLFileName", "FILE_STATUS_DAT"},
    {1000, "QORPAR_SERVICE", "QORPAR_SERVICENAME"},
    {1001, "QORPAR_SERVICE", "QORPAR_DEVICENAME"},
    {1002, "QORPAR_SERVICE", "QORPAR_PORTNAME"},
    {1003, "QORPAR_SERVICE", "QORPAR_PORTNAME_BASE"},
    {1004, "QORPAR_SERVICE", "QORPAR_START_WAIT_TO"},
};

// The pointer leads into the constant table, so it stays valid and must not be freed; null means
// an unknown code.
const SelectKey* findSelectKey(DWORD code) {
    for (const auto& k : kSelectKeys)
        if (k.code == code)
            return &k;
    return nullptr;
}

} // namespace

// The lock covers the whole use of g_name, so a concurrent SetDevIniFileName cannot change the
// string while the path is formed from it.
std::string settingsFile() {
    std::lock_guard lock(g_nameMutex);
    return settingsFileFor(g_name);
}

bool fileReadable(const std::string& path) {
    if (path.empty())
        return false;
    // Opening the file tests the access rights of this process, which a mere existence check would
    // not.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    std::error_code ec;
    // A directory can also be opened read-only, so the file type is checked separately. The
    // overload with ec reports a failed query as false instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

// Copies the text whole or not at all: size counts the NUL, so 4 characters need a size of at
// least 5. A text that does not fit leaves an empty string rather than a shortened one.
bool copyText(char* out, std::size_t size, std::string_view text) {
    if (!out || size == 0)
        return false;
    if (text.size() >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// Meant for the codes with text values. Nothing is returned when the file is not readable, the
// code is unknown or the value is missing or empty.
std::optional<std::string> selectInformation(DWORD code) {
    char buffer[PORTSUPPORT_PATH_SIZE];
    if (!GetSelectInformation(code, buffer, sizeof buffer))
        return std::nullopt;
    return std::string(buffer);
}

} // namespace portsupport::detail

using namespace portsupport::detail;

// The new name is stored even when the named mutex was not obtained; TRUE additionally means that
// the mutex was held and released again.
SUITE_API BOOL SetDevIniFileName(const char* path) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto* mutex = settingsMutex();
        // A null mutex skips the wait and counts as not held. An abandoned mutex, whose owner
        // ended without releasing it, does pass to the waiter, so it counts as held and must be
        // released below.
        const bool held = mutex && [&] {
            auto r = mutex->wait(kSettingsMutexWaitMs);
            return r == platform::os::WaitResult::Acquired ||
                   r == platform::os::WaitResult::Abandoned;
        }();
        {
            std::lock_guard lock(g_nameMutex);
            g_name = path ? path : "";
            // The name is cut so that it fits a buffer of PORTSUPPORT_PATH_SIZE together with its
            // NUL.
            if (g_name.size() >= PORTSUPPORT_PATH_SIZE)
                g_name.resize(PORTSUPPORT_PATH_SIZE - 1);
        }
        return held && mutex->release() ? TRUE : FALSE;
    });
}

SUITE_API BOOL GetInifileName(char* buffer, DWORD size, const char* name) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!buffer || size == 0) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        // Clears all size bytes, so size must not exceed the real buffer; the failures below then
        // leave an empty string.
        std::memset(buffer, 0, size);
        // A given name is resolved for this call alone and does not replace the one
        // SetDevIniFileName stored.
        const std::string file = name ? portsupport::settingsFileFor(name) : settingsFile();
        if (!fileReadable(file)) {
            platform::os::setLastError(platform::os::kErrorFileNotFound);
            return FALSE;
        }
        if (!copyText(buffer, size, file)) {
            platform::os::setLastError(platform::os::kErrorInsufficientBuffer);
            return FALSE;
        }
        return TRUE;
    });
}

SUITE_API BOOL GetSelectInformation(DWORD code, void* buffer, DWORD size) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!buffer || size == 0) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        std::memset(buffer, 0, size);
        const std::string file = settingsFile();
        if (!fileReadable(file)) {
            platform::os::setLastError(platform::os::kErrorFileNotFound);
            return FALSE;
        }
        // The code is looked up after the file check, so an unknown code with an unreadable file
        // reports kErrorFileNotFound.
        const SelectKey* key = findSelectKey(code);
        if (!key) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        if (code == SELECT_INFO_QORPAR_START_WAIT_TO) {
            const UINT value =
                platform::os::getPrivateProfileInt(key->section, key->key, 0, file.c_str());
            // 0 is also the default for a missing key, so a configured 0 cannot be told from none
            // and both fail. The buffer must be exactly 4 bytes, since the value is delivered in
            // binary and not as text.
            if (value == 0 || size != 4)
                return FALSE;
            std::memcpy(buffer, &value, 4);
            return TRUE;
        }
        platform::os::getPrivateProfileString(key->section, key->key, "",
                                              static_cast<char*>(buffer), size, file.c_str());
        // The default is an empty text, so a missing key and an empty value both return FALSE.
        return static_cast<char*>(buffer)[0] != '\0' ? TRUE : FALSE;
    });
}
